// The threat search's limits and refusals: a stopped or refused run proves nothing and
// leaves no proof to write, an earlier run's included; a run is deterministic.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>

#include "cells.h"
#include "check.h"
#include "geometry.h"
#include "maker_proof.h"
#include "maker_search.h"

namespace {

board::Geometry geometry(int rows, int cols, int k) {
    board::Geometry g;
    std::string error;
    EXPECT_TRUE(board::makeGeometry(rows, cols, k, g, error)) << error;
    return g;
}

TEST(ThreatSearch, LimitsStopItAndNothingIsLeftToWrite) {
    const board::Geometry g = geometry(7, 7, 4);
    const std::unique_ptr<threat::MakerSearch> search = threat::MakerSearch::create(g, 1 << 20);
    ASSERT_NE(search, nullptr);
    const board::Position empty;
    std::string error;
    threat::Outcome won;
    ASSERT_TRUE(search->run(empty, threat::Limits{}, won, error)) << error;
    ASSERT_TRUE(won.makerWins);
    VectorSink first;
    ProofStats stats;
    ASSERT_TRUE(search->writeProof(first, -1, -1, stats, error)) << error;

    std::atomic<bool> stop{true};
    struct Case {
        const char* what;
        threat::Limits limits;
        threat::Stop stopped;
    };
    Case cases[] = {{"calls", {}, threat::Stop::calls},
                    {"deadline", {}, threat::Stop::deadline},
                    {"flag", {}, threat::Stop::flag},
                    {"depth", {}, threat::Stop::depth},
                    {"memory", {}, threat::Stop::memory}};
    cases[0].limits.callBudget = 100;
    cases[1].limits.deadline = 0;
    cases[2].limits.stop = &stop;
    cases[3].limits.maxDepth = 3;  // the win needs five of Maker's moves
    cases[4].limits.treeBytes = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        threat::Outcome out;
        ASSERT_TRUE(search->run(empty, c.limits, out, error)) << error;
        EXPECT_FALSE(out.makerWins);
        EXPECT_FALSE(out.breakerWins);
        EXPECT_EQ(out.stopped, c.stopped);
        VectorSink sink;
        EXPECT_FALSE(search->writeProof(sink, -1, -1, stats, error));
        EXPECT_EQ(error, "the last run proved no Maker win");
    }

    // The same run again gives the same proof, byte for byte; a refused position after it
    // leaves none.
    ASSERT_TRUE(search->run(empty, threat::Limits{}, won, error)) << error;
    VectorSink again;
    ASSERT_TRUE(search->writeProof(again, -1, -1, stats, error)) << error;
    EXPECT_EQ(again.bytes, first.bytes);
    board::Position both;
    both.maker = both.breaker = board::Cells{1} << 3;
    threat::Outcome out;
    EXPECT_FALSE(search->run(both, threat::Limits{}, out, error));
    EXPECT_EQ(error, "the position's cells must lie on the board, each on one side");
    VectorSink none;
    EXPECT_FALSE(search->writeProof(none, -1, -1, stats, error));
}

// The threat-space search on 9x9 with lines of five: from positions with a few Maker
// cells, with Q quiet moves, its proofs hold for the checker and for the tests' own
// reading of the format; where it finds none it claims no Breaker win, whatever depth
// it reached (it is not complete).
TEST(ThreatSpace, ItsProofsAreCertificatesAndItsFailuresClaimNothing) {
    const board::Geometry g = geometry(9, 9, 5);
    const std::unique_ptr<threat::MakerSearch> search = threat::MakerSearch::create(g, 1 << 22);
    ASSERT_NE(search, nullptr);
    struct Case {
        const char* position;
        int quiet;
        int threatDepth;
        bool everyReply;
        bool proved;
    };
    const Case cases[] = {
        // An open three, Maker to move: fours and threats alone win.
        {"maker=d4,e5,f6 breaker=a1,i9,a9 tomove=maker", 0, 0, false, true},
        // Breaker to move blocks the three: threats alone do not win, one quiet move does.
        {"maker=d4,e5,f6 breaker=a1,i9 tomove=breaker", 0, 0, false, false},
        {"maker=d4,e5,f6 breaker=a1,i9 tomove=breaker", 1, 0, false, true},
        // The threats with a depth of their own: four moves after the quiet one are too
        // few, six enough.
        {"maker=d4,e5,f6 breaker=a1,i9 tomove=breaker", 1, 4, false, false},
        {"maker=d4,e5,f6 breaker=a1,i9 tomove=breaker", 1, 6, false, true},
        // Every Breaker reply at the root, no pass there.
        {"maker=d4,e5,f6 breaker=a1,i9 tomove=breaker", 1, 6, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.position) + " Q=" + std::to_string(c.quiet) +
                     " D=" + std::to_string(c.threatDepth) + (c.everyReply ? " every reply" : ""));
        board::Position p;
        std::string error;
        ASSERT_TRUE(board::parsePosition(g, c.position, p, error)) << error;
        threat::Limits limits;
        limits.quietMoves = c.quiet;
        limits.threatDepth = c.threatDepth;
        limits.everyReply = c.everyReply;
        limits.callBudget = 2000000;
        threat::Outcome out;
        ASSERT_TRUE(search->run(p, limits, out, error)) << error;
        EXPECT_EQ(out.makerWins, c.proved);
        EXPECT_FALSE(out.breakerWins);
        if (!out.makerWins) continue;
        VectorSink sink;
        ProofStats stats;
        ASSERT_TRUE(search->writeProof(sink, -1, -1, stats, error)) << error;
        EXPECT_EQ(engine_test::makerProofFault(g, p, sink.bytes), "");
        const CheckResult check = checkProof(sink.bytes.data(), sink.bytes.size());
        EXPECT_EQ(check.verdict, Verdict::valid) << resultJson(check);
        EXPECT_TRUE(check.makerWins);
        EXPECT_EQ(check.nodesChecked, stats.nodes);
    }
}

}  // namespace
