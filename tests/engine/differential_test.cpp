// The general engine against the plain exhaustive solver: on every board of at most 16
// cells with every line length, from the empty board and from every first cell, and on
// random positions with at most 14 empty cells of larger boards. A finished search is a
// verdict either way and must be the solver's; every Breaker win must come with a proof
// that the checker accepts. Both searches are tested: answers in fixed order, and answers
// by cost with first rounds of a single call, so that even these small proofs race their
// answers and retry cut ones. The search by cost in bounded memory (stream_prover.h) is
// tested the same way with a table of four buckets, so that entries are replaced all the
// time and its proofs come from spills full of records the root does not reach; with a
// table that never replaces an entry it must make the search by cost's calls exactly.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "cells.h"
#include "check.h"
#include "engine.h"
#include "exhaustive.h"
#include "geometry.h"
#include "stream_prover.h"

namespace {

board::Geometry geometry(int rows, int cols, int k) {
    board::Geometry g;
    std::string error;
    EXPECT_TRUE(board::makeGeometry(rows, cols, k, g, error)) << error;
    return g;
}

// What a sample found: its verdicts.
struct Tally {
    int breakerWins = 0, makerWins = 0;
};

// Runs the engine on `p` and compares its verdict with the solver's; a Breaker win's proof
// goes through the checker. Returns the run's outcome.
engine::Outcome expectSameVerdict(engine::Prover& prover, engine_test::Exhaustive& solver,
                                  const board::Position& p, Tally& tally) {
    const board::Geometry& g = prover.geometry();
    SCOPED_TRACE(g.name() + " k=" + std::to_string(g.k) + " " + board::positionText(g, p));
    engine::Outcome out;
    std::string error;
    engine::Limits limits;
    limits.firstAnswerBudget = 1;
    EXPECT_TRUE(prover.run(p, limits, engine::Reuse::none, out, error)) << error;
    EXPECT_TRUE(out.finished());
    const bool makerWinsTruly = solver.makerWins(p);
    EXPECT_EQ(out.breakerWins, !makerWinsTruly);
    if (!out.breakerWins) {
        ++tally.makerWins;
        return out;
    }
    ++tally.breakerWins;
    VectorSink sink;
    ProofStats stats;
    EXPECT_TRUE(prover.writeProof(sink, -1, -1, stats, error)) << error;
    EXPECT_EQ(stats.bytes, sink.bytes.size());
    const CheckResult check = checkProof(sink.bytes.data(), sink.bytes.size());
    EXPECT_EQ(check.verdict, Verdict::valid) << resultJson(check);
    EXPECT_EQ(check.nodesChecked, stats.nodes);
    return out;
}

// The search by cost in bounded memory with a table of `tableBytes`, its spill in the
// tests' temporary directory.
std::unique_ptr<engine::StreamProver> streamProver(const board::Geometry& g,
                                                   std::uint64_t tableBytes) {
    engine::StreamSettings settings;
    settings.tableBytes = tableBytes;
    settings.spillDir = testing::TempDir();
    std::string error;
    engine::StreamRefusal why;
    std::unique_ptr<engine::StreamProver> p = engine::createStreamProver(g, settings, error, why);
    EXPECT_NE(p, nullptr) << error;
    return p;
}
constexpr std::uint64_t TINY_TABLE = 1;  // one bucket of four entries

struct Board {
    int rows, cols;
};

std::vector<Board> smallBoards() {
    std::vector<Board> boards;
    for (int rows = 1; rows <= 16; ++rows) {
        for (int cols = 1; rows * cols <= 16; ++cols) {
            if (std::max(rows, cols) >= 2) boards.push_back({rows, cols});
        }
    }
    return boards;
}

enum class Variant { fixed, byCost, streamed };
const Variant VARIANTS[] = {Variant::fixed, Variant::byCost, Variant::streamed};
const char* variantName(Variant v) {
    return v == Variant::fixed ? "fixed order" : v == Variant::byCost ? "by cost" : "streamed";
}
std::unique_ptr<engine::Prover> makeProver(const board::Geometry& g, Variant v) {
    if (v == Variant::streamed) return streamProver(g, TINY_TABLE);
    return engine::Prover::create(
        g, engine::ZoneRule::withDominators,
        v == Variant::fixed ? engine::AnswerOrder::fixed : engine::AnswerOrder::byCost);
}

class SmallBoard : public testing::TestWithParam<Board> {};

// Every k, the empty board (Maker to move) and every first cell of Maker's (Breaker to
// move). Both verdicts occur: small k are Maker's, long lines Breaker's.
TEST_P(SmallBoard, EveryLineLengthFromTheEmptyBoardAndEveryFirstCell) {
    const Board b = GetParam();
    Tally tally;
    for (int k = 2; k <= std::max(b.rows, b.cols); ++k) {
        for (const Variant variant : VARIANTS) {
            SCOPED_TRACE(variantName(variant));
            const board::Geometry g = geometry(b.rows, b.cols, k);
            const std::unique_ptr<engine::Prover> prover = makeProver(g, variant);
            ASSERT_NE(prover, nullptr);
            const board::Position empty;
            engine_test::Exhaustive solver(g, empty);
            expectSameVerdict(*prover, solver, empty, tally);
            for (int f = 0; f < g.cells(); ++f) {
                board::Position p;
                p.maker = board::Cells{1} << f;
                p.breakerToMove = true;
                expectSameVerdict(*prover, solver, p, tally);
            }
        }
    }
}

std::string boardName(const testing::TestParamInfo<Board>& info) {
    return std::to_string(info.param.rows) + "x" + std::to_string(info.param.cols);
}
INSTANTIATE_TEST_SUITE_P(Engine, SmallBoard, testing::ValuesIn(smallBoards()), boardName);

// A position with `emptyCells` empty cells reached by random play from the empty board
// (Maker first), none where Maker has completed a line. Every fourth position hands the
// move to the other side where the counts allow it (Breaker to move with equal counts:
// the game where Breaker began).
board::Position randomPosition(const board::Geometry& g, int emptyCells, std::mt19937_64& rng) {
    for (;;) {
        board::Position p;
        bool makerLine = false;
        for (int placed = 0; placed < g.cells() - emptyCells && !makerLine; ++placed) {
            std::vector<int> empty;
            for (int c = 0; c < g.cells(); ++c) {
                if (!((p.maker | p.breaker) >> c & 1)) empty.push_back(c);
            }
            const int c =
                empty[std::uniform_int_distribution<std::size_t>(0, empty.size() - 1)(rng)];
            if (placed % 2 == 0) {
                p.maker |= board::Cells{1} << c;
            } else {
                p.breaker |= board::Cells{1} << c;
            }
            for (const board::Cells line : g.lines) makerLine = makerLine || (line & ~p.maker) == 0;
        }
        if (makerLine) continue;
        const int m = bits::memberCount(p.maker), b = bits::memberCount(p.breaker);
        p.breakerToMove = m > b;
        if (m == b && rng() % 4 == 0) p.breakerToMove = true;
        return p;
    }
}

struct RandomCase {
    int rows, cols, k, positions;
};

class RandomPositions : public testing::TestWithParam<RandomCase> {};

TEST_P(RandomPositions, AgreeWithTheExhaustiveSolver) {
    const RandomCase rc = GetParam();
    const board::Geometry g = geometry(rc.rows, rc.cols, rc.k);
    const std::unique_ptr<engine::Prover> fixed = engine::Prover::create(g);
    const std::unique_ptr<engine::Prover> byCost =
        engine::Prover::create(g, engine::ZoneRule::withDominators, engine::AnswerOrder::byCost);
    const std::unique_ptr<engine::StreamProver> tiny = streamProver(g, TINY_TABLE);
    const std::unique_ptr<engine::StreamProver> ample = streamProver(g, 1 << 20);
    ASSERT_NE(fixed, nullptr);
    ASSERT_NE(byCost, nullptr);
    ASSERT_TRUE(tiny && ample);
    std::int64_t replaced = 0, tinyCalls = 0;
    std::mt19937_64 rng(static_cast<std::uint64_t>(rc.rows * 1000 + rc.cols * 10 + rc.k));
    Tally tally;
    for (int i = 0; i < rc.positions; ++i) {
        const int emptyCells = 6 + i % 9;  // 6..14
        const board::Position p = randomPosition(g, emptyCells, rng);
        engine_test::Exhaustive solver(g, p);
        expectSameVerdict(*fixed, solver, p, tally);
        const engine::Outcome cost = expectSameVerdict(*byCost, solver, p, tally);
        tinyCalls += expectSameVerdict(*tiny, solver, p, tally).counters.calls;
        replaced += tiny->streamStats().replacements;
        const engine::Outcome streamed = expectSameVerdict(*ample, solver, p, tally);
        ASSERT_EQ(ample->streamStats().replacements, 0);
        for (const engine::CounterField& c : engine::COUNTER_FIELDS) {
            EXPECT_EQ(streamed.counters.*c.member, cost.counters.*c.member) << c.name;
        }
        EXPECT_EQ(streamed.counters.ttHits, cost.counters.ttHits);
    }
    // The tiny table replaces entries wherever the sample needs more than a few calls (on
    // 5x5 with lines of five nearly every position is decided at once).
    if (tinyCalls > 20 * rc.positions) {
        EXPECT_GT(replaced, 0) << tinyCalls;
    }
    // The sample decides both ways, so it tests the engine's Maker wins and its proofs.
    EXPECT_GT(tally.breakerWins, 0);
    EXPECT_GT(tally.makerWins, 0);
    RecordProperty("breakerWins", tally.breakerWins);
    RecordProperty("makerWins", tally.makerWins);
}

std::string randomName(const testing::TestParamInfo<RandomCase>& info) {
    return std::to_string(info.param.rows) + "x" + std::to_string(info.param.cols) + "k" +
           std::to_string(info.param.k);
}
INSTANTIATE_TEST_SUITE_P(Engine, RandomPositions,
                         testing::Values(RandomCase{5, 5, 4, 200}, RandomCase{5, 5, 5, 200},
                                         RandomCase{6, 6, 4, 200}, RandomCase{6, 6, 5, 200},
                                         RandomCase{8, 8, 4, 200}, RandomCase{8, 8, 5, 200}),
                         randomName);

}  // namespace
