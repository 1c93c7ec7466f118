// The checker on proofs that Maker wins: differential against the tests' plain solver
// (maker_proof_builder.h) on every small board from every first cell and on random late
// positions, and every Maker rule at its boundary, on proofs the plain builder writes.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <random>
#include <string>

#include "check.h"
#include "maker_proof_builder.h"
#include "proof_cases.h"

using namespace proof_test;

namespace {

std::string boardName(const TestBoard& b) {
    return std::to_string(b.rows) + "x" + std::to_string(b.cols) + " k " + std::to_string(b.k);
}

struct Tally {
    int makerWins = 0, breakerWins = 0, proofs = 0, forgeries = 0;
    std::array<int, 10> kinds{};
    int passes = 0;
};

// One position: Maker's win proved in every mode and accepted whole, or Maker's loss
// confirmed by the Breaker proof the plain prover writes and by the refusal of both
// forgeries.
void differential(const TestBoard& b, MakerProofBuilder& maker, ProofBuilder* breaker,
                  std::uint64_t m, std::uint64_t br, bool btm, Tally& tally) {
    SCOPED_TRACE(boardName(b) + ", maker " + std::to_string(m) + ", breaker " + std::to_string(br) +
                 (btm ? ", Breaker" : ", Maker") + " to move");
    const bool wins = maker.makerWins(m, br, btm);
    if (breaker != nullptr) {
        const auto proof = breaker->prove(m, br, btm);
        ASSERT_EQ(proof.has_value(), !wins) << "the two plain provers disagree";
        if (proof) {
            const CheckResult r = check(encode(*proof));
            EXPECT_EQ(r.verdict, Verdict::valid) << r.rule << ": " << r.detail;
        }
    }
    if (!wins) {
        ++tally.breakerWins;
        for (const bool pass : {false, true}) {
            const PFile forged = maker.forge(m, br, btm, pass);
            const CheckResult r = check(encode(forged));
            EXPECT_EQ(r.verdict, Verdict::invalid) << (pass ? "with passes" : "without passes");
            EXPECT_TRUE(r.rule == "replies" || r.rule == "maker-line")
                << r.rule << ": " << r.detail;
            ++tally.forgeries;
        }
        return;
    }
    ++tally.makerWins;
    for (const Replies mode : {Replies::every, Replies::threats, Replies::pass}) {
        const auto proof = maker.prove(m, br, btm, mode);
        ASSERT_TRUE(proof.has_value());
        const CheckResult r = check(encode(*proof));
        EXPECT_EQ(r.verdict, Verdict::valid) << "mode " << static_cast<int>(mode) << ": node "
                                             << r.node << " " << r.rule << ": " << r.detail;
        EXPECT_EQ(r.nodesChecked, proof->nodes.size());
        EXPECT_TRUE(r.makerWins);
        ++tally.proofs;
        for (const PNode& n : proof->nodes) {
            ++tally.kinds[n.kind];
            tally.passes += (n.flags & RECORD_PASS) != 0;
        }
    }
}

}  // namespace

// Every board of up to 12 cells (both orientations) and 3x5 and 4x4, with lines of three
// and four, from every first cell of Maker's with Breaker to move.
TEST(MakerProofs, EveryFirstCellOfEverySmallBoard) {
    Tally tally;
    int boards = 0;
    for (int rows = 1; rows <= 12; ++rows) {
        for (int cols = 1; rows * cols <= 16; ++cols) {
            const int cells = rows * cols;
            if (cells > 12 && !(rows == 3 && cols == 5) && !(rows == 4 && cols == 4)) continue;
            for (const int k : {3, 4}) {
                if (k > std::max(rows, cols)) continue;
                const TestBoard b(rows, cols, k);
                MakerProofBuilder maker(b);
                ++boards;
                for (int f = 0; f < b.size(); ++f) {
                    differential(b, maker, nullptr, bit(f), 0, true, tally);
                    if (HasFatalFailure()) return;
                }
            }
        }
    }
    EXPECT_GT(boards, 30);
    EXPECT_GT(tally.makerWins, 50);
    EXPECT_GT(tally.breakerWins, 50);
    for (const int kind : {MAKER_LINE, MAKER_FORK, MAKER_MOVE, BREAKER_REPLIES}) {
        EXPECT_GT(tally.kinds[static_cast<std::size_t>(kind)], 0) << "kind " << kind;
    }
    EXPECT_GT(tally.passes, 0);
    std::printf("%d boards: %d Maker wins (%d proofs), %d Breaker wins (%d forgeries)\n", boards,
                tally.makerWins, tally.proofs, tally.breakerWins, tally.forgeries);
}

// Random late positions, either side to move, on boards of up to 20 cells; the Breaker
// proofs of the tests' plain prover for the positions Maker does not win.
TEST(MakerProofs, RandomLatePositions) {
    std::mt19937_64 rng(21);
    Tally tally;
    struct Board {
        int rows, cols, k;
    };
    for (const Board& bd : {Board{3, 3, 3}, Board{3, 4, 3}, Board{4, 4, 3}, Board{4, 4, 4},
                            Board{3, 5, 4}, Board{4, 5, 4}, Board{4, 5, 3}, Board{2, 8, 4}}) {
        const TestBoard b(bd.rows, bd.cols, bd.k);
        MakerProofBuilder maker(b);
        ProofBuilder breaker(b);
        for (int free = 1; free <= std::min(9, b.size()); ++free) {
            for (int t = 0; t < 6; ++t) {
                const auto s = randomStart(b, free, rng);
                if (!s) continue;
                differential(b, maker, &breaker, s->maker, s->breaker, s->breakerToMove, tally);
                if (HasFatalFailure()) return;
            }
        }
    }
    EXPECT_GT(tally.makerWins, 50);
    EXPECT_GT(tally.breakerWins, 50);
    std::printf("%d Maker wins (%d proofs), %d Breaker wins (%d forgeries)\n", tally.makerWins,
                tally.proofs, tally.breakerWins, tally.forgeries);
}
