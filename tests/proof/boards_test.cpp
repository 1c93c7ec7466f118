// The checker on boards other than 7x7: version 2 proofs written by the tests' own plain
// prover (proof_builder.h, from the documented rules alone) on every board of up to 16
// cells and on wide boards whose line sets take 2, 3 and 4 words, read back by the shared
// reader and accepted by the checker.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <random>
#include <string>

#include "check.h"
#include "proof_builder.h"
#include "reader.h"

using namespace proof_test;

namespace {

// The shared reader gives back every field the tests' own encoder wrote.
void expectDecodedAsWritten(const Bytes& bytes, const PFile& p) {
    proof_format::ProofFile f;
    proof_format::ProofError error;
    ASSERT_TRUE(proof_format::decodeProof(bytes.data(), bytes.size(), f, error)) << error.detail;
    EXPECT_EQ(f.version, p.version);
    EXPECT_EQ(f.rows * 1000 + f.cols * 10 + f.k, p.rows * 1000 + p.cols * 10 + p.k);
    EXPECT_EQ(f.lineWords, lineWords(p));
    EXPECT_EQ(f.f, p.f);
    EXPECT_EQ(f.g, p.g);
    EXPECT_EQ(f.cellWords, cellWords(p));
    EXPECT_TRUE(f.startMaker == joined(p.maker, p.makerHigh));
    EXPECT_TRUE(f.startBreaker == joined(p.breaker, p.breakerHigh));
    EXPECT_EQ(f.startBreakerToMove, p.startFlags == 1);
    EXPECT_EQ(f.root, p.root);
    ASSERT_EQ(f.nodes.size(), p.nodes.size());
    for (std::size_t i = 0; i < p.nodes.size(); ++i) {
        const proof_format::ProofNode& got = f.nodes[i];
        const PNode& want = p.nodes[i];
        proof_format::LineWords live{};
        std::copy(want.live.begin(), want.live.end(), live.begin());
        EXPECT_TRUE(got.kind == want.kind && got.flags == want.flags && got.move == want.move &&
                    got.free == joined(want.free, want.freeHigh) && got.live == live &&
                    got.maker == joined(want.maker, want.makerHigh) &&
                    got.zone == joined(want.zone, want.zoneHigh) &&
                    got.removed == joined(want.removed, want.removedHigh))
            << "node " << i;
        ASSERT_EQ(got.count, want.children.size() + want.blocks.size()) << "node " << i;
        for (std::size_t e = 0; e < want.children.size(); ++e) {
            const proof_format::ProofChild& c = f.children[got.entries + e];
            EXPECT_EQ(std::make_pair(static_cast<std::uint8_t>(c.move), c.node), want.children[e])
                << "node " << i;
        }
        for (std::size_t e = 0; e < want.blocks.size(); ++e) {
            const proof_format::ProofBlock& bl = f.blocks[got.entries + e];
            EXPECT_EQ(std::make_pair(bl.a, bl.b), want.blocks[e]) << "node " << i;
        }
    }
}

CheckResult checkBytes(const Bytes& bytes) {
    return checkProof(bytes.data(), bytes.size());
}

// Proves positions of the board with `free` cells left, up to `tries` of them; every
// Breaker win gives a proof the checker accepts whole. Returns the number of proofs.
int proveAndCheck(int rows, int cols, int k, int free, int tries, std::mt19937_64& rng,
                  std::array<int, 6>* kinds = nullptr) {
    const TestBoard b(rows, cols, k);
    ProofBuilder builder(b);
    int proofs = 0;
    for (int t = 0; t < tries; ++t) {
        const auto s = randomStart(b, free, rng);
        if (!s) continue;
        const auto p = builder.prove(s->maker, s->breaker, s->breakerToMove);
        if (!p) continue;
        ++proofs;
        for (const PNode& n : p->nodes) {
            if (kinds) ++(*kinds)[n.kind];
        }
        const Bytes bytes = encode(*p);
        expectDecodedAsWritten(bytes, *p);
        const CheckResult r = checkBytes(bytes);
        EXPECT_EQ(r.verdict, Verdict::valid)
            << rows << "x" << cols << " k " << k << ", maker " << s->maker << ", breaker "
            << s->breaker << (s->breakerToMove ? ", Breaker" : ", Maker") << " to move: " << r.rule
            << ": " << r.detail;
        EXPECT_EQ(r.nodesChecked, p->nodes.size());
        EXPECT_EQ(r.rows, rows);
        EXPECT_EQ(r.k, k);
        if (r.verdict != Verdict::valid) break;
    }
    return proofs;
}

}  // namespace

// Every board of 2 to 16 cells with every line length it allows, from positions with up
// to 9 free cells (the whole board on the smallest).
TEST(ProofBoards, EverySmallBoardsProofsAreAccepted) {
    std::mt19937_64 rng(11);
    int boards = 0, proofs = 0;
    std::array<int, 6> kinds{};
    for (int rows = 1; rows <= 16; ++rows) {
        for (int cols = 1; rows * cols <= 16; ++cols) {
            if (rows * cols < 2) continue;
            for (int k = 2; k <= std::max(rows, cols); ++k) {
                SCOPED_TRACE(std::to_string(rows) + "x" + std::to_string(cols) + " k " +
                             std::to_string(k));
                ++boards;
                for (int free = 1; free <= std::min(9, rows * cols); ++free) {
                    proofs += proveAndCheck(rows, cols, k, free, 3, rng, &kinds);
                }
            }
        }
    }
    for (const int kind : {PAIRING, POTENTIAL, BREAKER_OR, MAKER_AND}) EXPECT_GT(kinds[kind], 0);
    EXPECT_GT(boards, 40);
    EXPECT_GT(proofs, 300);
}

// Boards whose line sets take several words: 8x8 with k = 5 (96 lines, 2 words) and k = 4
// (130, 3 words), 7x9 with k = 5 (92 lines). (Lines of two, which need 4 words on 8x8,
// leave Breaker no win in any position a game reaches with few cells free.)
TEST(ProofBoards, WideLineSetsAreAccepted) {
    std::mt19937_64 rng(5);
    struct Board {
        int rows, cols, k, words;
    };
    for (const Board& b :
         {Board{8, 8, 5, 2}, Board{8, 8, 4, 3}, Board{7, 9, 5, 2}, Board{4, 4, 3, 1}}) {
        SCOPED_TRACE(std::to_string(b.rows) + "x" + std::to_string(b.cols) + " k " +
                     std::to_string(b.k));
        EXPECT_EQ(lineWords(b.rows, b.cols, b.k), b.words);
        int proofs = 0;
        std::array<int, 6> kinds{};
        for (int free = 4; free <= 14; ++free) {
            proofs += proveAndCheck(b.rows, b.cols, b.k, free, 12, rng, &kinds);
        }
        EXPECT_GT(proofs, 5);
        if (b.words > 1) {
            for (const int kind : {PAIRING, POTENTIAL, BREAKER_OR, MAKER_AND}) {
                EXPECT_GT(kinds[kind], 0) << "kind " << kind;
            }
        }
    }
}
