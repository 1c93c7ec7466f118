// Proof files for the store's tests: real ones proved by mbprove on small starts, and
// synthetic ones (records the reader accepts, not proofs the checker accepts) of any size
// for any position, where only the store's handling of bytes is under test.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "byte_sink.h"
#include "cells.h"
#include "encoder.h"
#include "reader.h"
#include "support/run_program.h"

namespace store_test {

inline board::Geometry makeBoard(int rows, int cols, int k) {
    board::Geometry g;
    std::string error;
    EXPECT_TRUE(board::makeGeometry(rows, cols, k, g, error)) << error;
    return g;
}

// A readable file for position p with `nodes` all_blocked records of random cells.
inline std::vector<std::uint8_t> syntheticProof(const board::Geometry& g, const board::Position& p,
                                                int nodes, std::uint32_t seed) {
    proof_format::ProofFile file;
    file.version = proof_format::versionFor(g.cells(), proof_format::VERSION_2);
    file.board = g;
    file.rows = g.rows;
    file.cols = g.cols;
    file.k = g.k;
    file.f = file.g = -1;
    file.startMaker = p.maker;
    file.startBreaker = p.breaker;
    file.startBreakerToMove = p.breakerToMove;
    std::mt19937_64 random(seed);
    for (int i = 0; i < nodes; ++i) {
        proof_format::ProofNode n;
        n.kind = proof_format::KIND_ALL_BLOCKED;
        n.flags = proof_format::FLAG_BREAKER_TO_MOVE;
        for (int w = 0; w < g.cellWords(); ++w) n.free.w[w] = random();
        n.free &= g.boardMask();
        n.zone = n.free;
        file.nodes.push_back(n);
    }
    file.root = static_cast<std::uint32_t>(nodes - 1);
    VectorSink sink;
    proof_encoding::writeFile(sink, file);
    return sink.bytes;
}

// The proof mbprove writes for `args` (which name the start), read back.
inline std::vector<std::uint8_t> provedProof(const std::vector<std::string>& args,
                                             const std::string& path) {
    std::vector<std::string> all = args;
    all.insert(all.end(), {"--limit", "60", "--quiet", "--out", path});
    const test_support::ProgramRun run = test_support::runProgram(MBPROVE_BIN, all);
    EXPECT_EQ(run.status, 0) << run.err;
    const std::string bytes = test_support::readFile(path);
    return std::vector<std::uint8_t>(bytes.begin(), bytes.end());
}

}  // namespace store_test
