// Writing proof files of version 2 from decoded records (proof/reader.h's ProofNode), for
// the tools that assemble proofs out of other proofs rather than out of a search: the
// stitcher and the sub-proof extractor. The layout is docs/proof-format.md's; the bytes
// are written as they come, the checksum kept running, so a file of any size needs only
// a small buffer.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "cells.h"
#include "geometry.h"
#include "reader.h"

namespace split {

// The header of a version 2 file: the board, the start (f and g, or -1 and -1 for a
// start given as a position) and the root position, the node count and the root index.
struct Header {
    const board::Geometry* board = nullptr;
    std::int32_t f = -1, g = -1;
    board::Position start;
    std::uint32_t count = 0;
    std::uint32_t root = 0;
};

// Streams a file: header(), then exactly `count` node() calls, then finish(). Into a
// FILE* (not owned) or, with no file, into `bytes`.
class Encoder {
  public:
    explicit Encoder(std::FILE* out = nullptr) : out_(out) {}

    bool header(const Header& h);
    // One record and its entries: `children` for breaker_or and maker_and nodes, `blocks`
    // for pairing terminals, as many as node.count says.
    bool node(const proof_format::ProofNode& node, const proof_format::ProofChild* children,
              const proof_format::ProofBlock* blocks);
    // The checksum; false when any write failed (the reason in error()).
    bool finish();

    const std::string& error() const { return error_; }
    std::uint64_t written() const { return written_; }
    std::vector<std::uint8_t> bytes;  // the file, when written to memory

  private:
    void put(std::uint64_t v, int width);
    bool flush();

    std::FILE* out_;
    std::vector<std::uint8_t> buffer_;
    std::uint64_t hash_ = proof_format::FNV_OFFSET;
    std::uint64_t written_ = 0;
    int lineWords_ = 1;
    std::string error_;
};

}  // namespace split
