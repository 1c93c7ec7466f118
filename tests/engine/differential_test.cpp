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
// Boards past 64 cells (cell sets of two and four words, line sets up to twelve words,
// lines of up to 70 cells) are tested on late positions, few empty cells around a window
// of the board, with every search; and every board of up to 256 cells gets a search.
// The Maker-win search (threat/) runs on every position too: every Maker win must come with
// its certificate (accepted by the checker and by the tests' own reading of the format,
// maker_proof.h, which names the node and rule a fault breaks), and on
// every Breaker win its complete search must find nothing.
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
#include "maker_proof.h"
#include "maker_search.h"
#include "shapes.h"
#include "stream_prover.h"

namespace {

board::Geometry geometry(int rows, int cols, int k) {
    board::Geometry g;
    std::string error;
    EXPECT_TRUE(board::makeGeometry(rows, cols, k, g, error)) << error;
    return g;
}

// Whether a game reaches `p`: Maker holds as many cells as Breaker (either side to move)
// or one more (Breaker to move). The checker refuses any other root.
bool reachable(const board::Position& p) {
    const int m = bits::memberCount(p.maker), b = bits::memberCount(p.breaker);
    return m == b || (m == b + 1 && p.breakerToMove);
}

// What a sample found: its verdicts.
struct Tally {
    int breakerWins = 0, makerWins = 0;
    int unwritten = 0;  // Breaker wins whose proof the writer could not hold
    int makerCertificates = 0;
};

// Runs the engine on `p` (the search by cost and the streamed search with forcing tests of
// `forcingBudget` positions) and compares its verdict with the solver's; a Breaker win's
// proof goes through the checker. Returns the run's outcome.
engine::Outcome expectSameVerdict(engine::Prover& prover, engine_test::Exhaustive& solver,
                                  const board::Position& p, Tally& tally, int forcingBudget = 0) {
    const board::Geometry& g = prover.geometry();
    SCOPED_TRACE(g.name() + " k=" + std::to_string(g.k) + " " + board::positionText(g, p));
    engine::Outcome out;
    std::string error;
    engine::Limits limits;
    limits.firstAnswerBudget = 1;
    limits.forcingBudget = forcingBudget;
    EXPECT_TRUE(prover.run(p, limits, engine::Reuse::none, out, error)) << error;
    EXPECT_TRUE(out.finished());
    const bool makerWinsTruly = solver.makerWins(p);
    EXPECT_EQ(out.breakerWins, !makerWinsTruly);
    if (!out.breakerWins) {
        ++tally.makerWins;
        return out;
    }
    ++tally.breakerWins;
    if (!reachable(p)) {
        // No game reaches the position, so no proof file can state it as its root; the
        // verdict is all there is to compare.
        ++tally.unwritten;
        return out;
    }
    VectorSink sink;
    ProofStats stats;
    const bool written = prover.writeProof(sink, -1, -1, stats, error);
    if (!written && g.cells() > 64 &&
        error == "the proof writer holds boards of at most 64 cells, got " + g.name()) {
        // A proof file of a board past 64 cells needs the writer's wider format; until it
        // has one, the verdict is all there is to compare.
        ++tally.unwritten;
        return out;
    }
    EXPECT_TRUE(written) << error;
    EXPECT_EQ(stats.bytes, sink.bytes.size());
    const CheckResult check = checkProof(sink.bytes.data(), sink.bytes.size());
    EXPECT_EQ(check.verdict, Verdict::valid) << resultJson(check);
    EXPECT_EQ(check.nodesChecked, stats.nodes);
    return out;
}

// Runs the Maker-win search on `p`: a Maker win must be proved, by the search to its
// complete depth, with a certificate that holds (where a game reaches `p`, so that a file
// can state it); on a Breaker win a few thousand calls must claim nothing, and a search
// that ends within them must find Breaker's win.
void expectThreatVerdict(threat::MakerSearch& search, engine_test::Exhaustive& solver,
                         const board::Position& p, Tally& tally) {
    const board::Geometry& g = search.geometry();
    SCOPED_TRACE("threat search, " + g.name() + " k=" + std::to_string(g.k) + " " +
                 board::positionText(g, p));
    threat::Outcome out;
    std::string error;
    const bool makerWinsTruly = solver.makerWins(p);
    threat::Limits limits;
    if (!makerWinsTruly) limits.callBudget = 5000;
    ASSERT_TRUE(search.run(p, limits, out, error)) << error;
    EXPECT_EQ(out.makerWins, makerWinsTruly);
    EXPECT_EQ(out.breakerWins, !makerWinsTruly && out.stopped == threat::Stop::none);
    if (!out.makerWins || !reachable(p)) return;
    VectorSink sink;
    ProofStats stats;
    ASSERT_TRUE(search.writeProof(sink, -1, -1, stats, error)) << error;
    EXPECT_EQ(stats.bytes, sink.bytes.size());
    EXPECT_EQ(engine_test::makerProofFault(g, p, sink.bytes), "");
    const CheckResult check = checkProof(sink.bytes.data(), sink.bytes.size());
    EXPECT_EQ(check.verdict, Verdict::valid) << resultJson(check);
    EXPECT_TRUE(check.makerWins);
    EXPECT_EQ(check.nodesChecked, stats.nodes);
    ++tally.makerCertificates;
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

// What the forcing tests of a sample did.
struct ForcingTally {
    std::int64_t wins = 0, dropped = 0;
    void add(const engine::ForcingStats& s) {
        wins += s.wins;
        dropped += s.dropped;
    }
};

// The search by cost and the streamed searches (a tiny table and one that replaces nothing)
// with forcing tests on `p`: each verdict the solver's, each Breaker proof valid, and the
// streamed search with the ample table making the calls of the search by cost. Returns
// what the search by cost's forcing tests did.
engine::ForcingStats expectForcingAgrees(engine::Prover& byCost, engine::StreamProver& tiny,
                                         engine::StreamProver& ample,
                                         engine_test::Exhaustive& solver, const board::Position& p,
                                         Tally& tally) {
    SCOPED_TRACE("forcing");
    constexpr int budget = engine::FORCING_NODE_BUDGET;
    const engine::Outcome cost = expectSameVerdict(byCost, solver, p, tally, budget);
    expectSameVerdict(tiny, solver, p, tally, budget);
    const engine::Outcome streamed = expectSameVerdict(ample, solver, p, tally, budget);
    EXPECT_EQ(ample.streamStats().replacements, 0);
    for (const engine::CounterField& c : engine::COUNTER_FIELDS) {
        EXPECT_EQ(streamed.counters.*c.member, cost.counters.*c.member) << c.name;
    }
    EXPECT_EQ(streamed.forcing.wins, cost.forcing.wins);
    return cost.forcing;
}

class SmallBoard : public testing::TestWithParam<Board> {};

// Every k, the empty board (Maker to move) and every first cell of Maker's (Breaker to
// move). Both verdicts occur: small k are Maker's, long lines Breaker's.
TEST_P(SmallBoard, EveryLineLengthFromTheEmptyBoardAndEveryFirstCell) {
    const Board b = GetParam();
    Tally tally;
    for (int k = 2; k <= std::max(b.rows, b.cols); ++k) {
        const board::Geometry g = geometry(b.rows, b.cols, k);
        // One exhaustive solution per board and k, its memo shared by every search below.
        const board::Position empty;
        engine_test::Exhaustive solver(g, empty);
        {
            const std::unique_ptr<threat::MakerSearch> search =
                threat::MakerSearch::create(g, 1 << 17);
            ASSERT_NE(search, nullptr);
            expectThreatVerdict(*search, solver, empty, tally);
            for (int f = 0; f < g.cells(); ++f) {
                board::Position p;
                p.maker = board::Cells{1} << f;
                p.breakerToMove = true;
                expectThreatVerdict(*search, solver, p, tally);
            }
        }
        for (const Variant variant : VARIANTS) {
            // The fixed order never tests for forcing wins; the others run with and without.
            for (const int forcing : {0, engine::FORCING_NODE_BUDGET}) {
                if (variant == Variant::fixed && forcing != 0) continue;
                SCOPED_TRACE(std::string(variantName(variant)) + (forcing ? ", forcing" : ""));
                const std::unique_ptr<engine::Prover> prover = makeProver(g, variant);
                ASSERT_NE(prover, nullptr);
                expectSameVerdict(*prover, solver, empty, tally, forcing);
                for (int f = 0; f < g.cells(); ++f) {
                    board::Position p;
                    p.maker = board::Cells{1} << f;
                    p.breakerToMove = true;
                    expectSameVerdict(*prover, solver, p, tally, forcing);
                }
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
    const std::unique_ptr<threat::MakerSearch> threats = threat::MakerSearch::create(g, 1 << 19);
    ASSERT_NE(threats, nullptr);
    std::int64_t replaced = 0, tinyCalls = 0;
    std::mt19937_64 rng(static_cast<std::uint64_t>(rc.rows * 1000 + rc.cols * 10 + rc.k));
    Tally tally;
    ForcingTally forcing;
    for (int i = 0; i < rc.positions; ++i) {
        const int emptyCells = 6 + i % 9;  // 6..14
        const board::Position p = randomPosition(g, emptyCells, rng);
        engine_test::Exhaustive solver(g, p);
        expectThreatVerdict(*threats, solver, p, tally);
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
        forcing.add(expectForcingAgrees(*byCost, *tiny, *ample, solver, p, tally));
    }
    // The forcing tests narrowed answers in the sample, so their soundness was exercised.
    EXPECT_GT(forcing.wins, 0);
    EXPECT_GT(forcing.dropped, 0);
    // The tiny table replaces entries wherever the sample needs more than a few calls (on
    // 5x5 with lines of five nearly every position is decided at once).
    if (tinyCalls > 20 * rc.positions) {
        EXPECT_GT(replaced, 0) << tinyCalls;
    }
    // The sample decides both ways, so it tests the engine's Maker wins and its proofs.
    EXPECT_GT(tally.breakerWins, 0);
    EXPECT_GT(tally.makerWins, 0);
    EXPECT_GT(tally.makerCertificates, 0);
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

// A late position of a board past 64 cells: `emptyCells` empty cells in a random window
// of `window` (rows, columns) cells, every other cell taken, in random order, by Maker with
// probability `makerShare` unless that would complete a line of Maker's, else by
// Breaker; with `walled`, every cell outside the window is Breaker's, so that the lines
// inside the window make a small game of their own that takes a search. The side to move is
// drawn; then cells that take no part in the game change sides until a game reaches the
// position where that can be done (balanceCounts), so that its proofs can be checked.
struct LateCase {
    int rows, cols, k, positions;
    int windowRows, windowCols, minEmpty, maxEmpty;
    double makerShare;
};

// Moves taken cells from one side to the other, without changing the game, until a game
// reaches the position (or no such move is left): a Maker cell on no live line may become
// Breaker's (its lines are out of play already), and a Breaker cell whose every line holds
// another Breaker cell may become Maker's (no line comes back into play, and a line that
// stays out of play cannot be completed). Free cells, live lines and Maker's cells on
// live lines stay as they were, so the verdict does too.
void balanceCounts(const board::Geometry& g, board::Position& p) {
    const auto onLiveLine = [&](int c) {
        for (const int j : g.linesThrough[static_cast<std::size_t>(c)]) {
            if (!bits::any(g.lines[static_cast<std::size_t>(j)] & p.breaker)) return true;
        }
        return false;
    };
    const auto blockedWithout = [&](int c) {
        const board::Cells rest = p.breaker & ~(board::Cells{1} << c);
        for (const int j : g.linesThrough[static_cast<std::size_t>(c)]) {
            if (!bits::any(g.lines[static_cast<std::size_t>(j)] & rest)) return false;
        }
        return true;
    };
    for (int c = 0; c < g.cells() && !reachable(p); ++c) {
        const board::Cells bit = board::Cells{1} << c;
        const int m = bits::memberCount(p.maker), b = bits::memberCount(p.breaker);
        if (m < b && bits::any(p.breaker & bit) && blockedWithout(c)) {
            p.breaker &= ~bit;
            p.maker |= bit;
        } else if (m > b + 1 && bits::any(p.maker & bit) && !onLiveLine(c)) {
            p.maker &= ~bit;
            p.breaker |= bit;
        }
    }
    // One Maker cell more: it is Breaker's turn.
    if (bits::memberCount(p.maker) == bits::memberCount(p.breaker) + 1) p.breakerToMove = true;
}

board::Position latePosition(const board::Geometry& g, const LateCase& lc, int emptyCells,
                             bool walled, std::mt19937_64& rng) {
    const int wr = std::min(lc.windowRows, g.rows), wc = std::min(lc.windowCols, g.cols);
    const int r0 = std::uniform_int_distribution<int>(0, g.rows - wr)(rng);
    const int c0 = std::uniform_int_distribution<int>(0, g.cols - wc)(rng);
    std::vector<int> window;
    board::Cells inside = 0;
    for (int r = r0; r < r0 + wr; ++r) {
        for (int c = c0; c < c0 + wc; ++c) {
            window.push_back(r * g.cols + c);
            inside |= board::Cells{1} << (r * g.cols + c);
        }
    }
    std::shuffle(window.begin(), window.end(), rng);
    board::Cells empty = 0;
    for (int i = 0; i < emptyCells; ++i) empty |= board::Cells{1} << window[i];
    std::vector<int> order;
    for (int c = 0; c < g.cells(); ++c) {
        if (!bits::has(empty, c)) order.push_back(c);
    }
    std::shuffle(order.begin(), order.end(), rng);
    board::Position p;
    std::uniform_real_distribution<double> share(0, 1);
    for (const int c : order) {
        const board::Cells bit = board::Cells{1} << c;
        bool completes = false;
        for (const board::Cells& line : g.lines) {
            completes = completes || (bits::any(line & bit) && !bits::any(line & ~(p.maker | bit)));
        }
        if (!completes && share(rng) < lc.makerShare && (!walled || bits::any(inside & bit))) {
            p.maker |= bit;
        } else {
            p.breaker |= bit;
        }
    }
    p.breakerToMove = rng() % 2 == 0;
    balanceCounts(g, p);
    return p;
}

class LatePositions : public testing::TestWithParam<LateCase> {};

TEST_P(LatePositions, AgreeWithTheExhaustiveSolverPast64Cells) {
    const LateCase lc = GetParam();
    const board::Geometry g = geometry(lc.rows, lc.cols, lc.k);
    ASSERT_GT(g.cells(), 64);
    const std::unique_ptr<engine::Prover> fixed = engine::Prover::create(g);
    const std::unique_ptr<engine::Prover> byCost =
        engine::Prover::create(g, engine::ZoneRule::withDominators, engine::AnswerOrder::byCost);
    const std::unique_ptr<engine::StreamProver> tiny = streamProver(g, TINY_TABLE);
    const std::unique_ptr<engine::StreamProver> ample = streamProver(g, 4 << 20);
    ASSERT_TRUE(fixed && byCost && tiny && ample);
    const std::unique_ptr<threat::MakerSearch> threats = threat::MakerSearch::create(g, 1 << 19);
    ASSERT_NE(threats, nullptr);
    std::mt19937_64 rng(static_cast<std::uint64_t>(lc.rows * 1000 + lc.cols * 10 + lc.k));
    Tally tally;
    ForcingTally forcing;
    std::int64_t calls = 0;  // of the search in fixed order
    for (int i = 0; i < lc.positions; ++i) {
        const int emptyCells = lc.minEmpty + i % (lc.maxEmpty - lc.minEmpty + 1);
        const board::Position p = latePosition(g, lc, emptyCells, i % 2 == 1, rng);
        engine_test::Exhaustive solver(g, p);
        expectThreatVerdict(*threats, solver, p, tally);
        calls += expectSameVerdict(*fixed, solver, p, tally).counters.calls;
        const engine::Outcome cost = expectSameVerdict(*byCost, solver, p, tally);
        expectSameVerdict(*tiny, solver, p, tally);
        const engine::Outcome streamed = expectSameVerdict(*ample, solver, p, tally);
        ASSERT_EQ(ample->streamStats().replacements, 0);
        for (const engine::CounterField& c : engine::COUNTER_FIELDS) {
            EXPECT_EQ(streamed.counters.*c.member, cost.counters.*c.member) << c.name;
        }
        forcing.add(expectForcingAgrees(*byCost, *tiny, *ample, solver, p, tally));
    }
    EXPECT_GT(forcing.wins, 0);
    EXPECT_GT(tally.breakerWins, 0);
    EXPECT_GT(tally.makerWins, 0);
    RecordProperty("breakerWins", tally.breakerWins);
    RecordProperty("makerWins", tally.makerWins);
    RecordProperty("unwritten", tally.unwritten);
    RecordProperty("calls", static_cast<int>(calls));
}

std::string lateName(const testing::TestParamInfo<LateCase>& info) {
    return std::to_string(info.param.rows) + "x" + std::to_string(info.param.cols) + "k" +
           std::to_string(info.param.k);
}
// Cell words 2 (9x9, 10x10, 3x30, 1x100) and 4 (15x15, 12x12, 16x16, 2x100); lines of
// five and less, of six to eight, and of more than eight.
INSTANTIATE_TEST_SUITE_P(Engine, LatePositions,
                         testing::Values(LateCase{9, 9, 4, 40, 4, 5, 9, 12, 0.4},
                                         LateCase{9, 9, 5, 40, 4, 5, 9, 12, 0.45},
                                         LateCase{10, 10, 5, 40, 5, 4, 9, 12, 0.45},
                                         LateCase{10, 10, 6, 30, 5, 6, 9, 12, 0.5},
                                         LateCase{3, 30, 4, 40, 3, 6, 9, 12, 0.4},
                                         LateCase{1, 100, 70, 30, 1, 16, 4, 12, 1.0},
                                         LateCase{15, 15, 5, 30, 4, 5, 9, 12, 0.45},
                                         LateCase{12, 12, 6, 30, 5, 6, 9, 12, 0.5},
                                         LateCase{16, 16, 4, 20, 4, 5, 9, 12, 0.4},
                                         LateCase{2, 100, 66, 20, 2, 70, 8, 12, 1.0}),
                         lateName);

// An 8x8 position embedded in the top left corner of a larger board whose other cells are
// all Breaker's is the same game: the larger board's live lines are the 8x8 board's (the
// lines through a Breaker cell are out of play), in the same order. So its search in fixed
// order, with cell sets of two words (9x9) or four (16x16) and line sets of three or
// twelve, makes the 8x8 search's calls, counter for counter, on positions that take
// thousands of calls, a Breaker win and a Maker win. The search by cost gets the same
// verdicts; its counters differ by a few in ten thousand (it takes the pairing-existence
// decision's pairings, and that decision's memos are hashed on the wider sets, which
// changes what they keep when full).
TEST(Embedded, An8x8GameInALargerBoardIsSearchedCallForCall) {
    const board::Geometry small = geometry(8, 8, 5);
    struct Case {
        const char* position;
        int size;
        engine::AnswerOrder order;
    };
    const Case cases[] = {
        {"maker=f1,c3,e3,d4,c5 breaker=f2,d3,e4,e5 tomove=breaker", 9, engine::AnswerOrder::fixed},
        {"maker=b2,e2,d4,c5 breaker=e3,e4,d5,h8 tomove=maker", 16, engine::AnswerOrder::fixed},
        {"maker=d4,a5,b5,c5 breaker=e3,e4,d5 tomove=breaker", 9, engine::AnswerOrder::byCost},
        {"maker=b2,e2,d4,c5 breaker=e3,e4,d5 tomove=breaker", 16, engine::AnswerOrder::byCost},
        {"maker=b2,e2,d4,c5 breaker=e3,e4,d5,h8 tomove=maker", 16, engine::AnswerOrder::byCost},
    };
    for (const Case& k : cases) {
        const board::Geometry large = geometry(k.size, k.size, 5);
        SCOPED_TRACE(std::string(k.position) + " on " + large.name() +
                     (k.order == engine::AnswerOrder::fixed ? " fixed" : " by cost"));
        const std::unique_ptr<engine::Prover> a =
            engine::Prover::create(small, engine::ZoneRule::withDominators, k.order);
        const std::unique_ptr<engine::Prover> b =
            engine::Prover::create(large, engine::ZoneRule::withDominators, k.order);
        ASSERT_TRUE(a && b);
        board::Position p, q;
        std::string error;
        ASSERT_TRUE(board::parsePosition(small, k.position, p, error)) << error;
        q.breakerToMove = p.breakerToMove;
        for (int c = 0; c < large.cells(); ++c) {
            const int r = c / k.size, col = c % k.size;
            const board::Cells bit = board::Cells{1} << c;
            if (r >= 8 || col >= 8 || bits::has(p.breaker, r * 8 + col)) {
                q.breaker |= bit;
            } else if (bits::has(p.maker, r * 8 + col)) {
                q.maker |= bit;
            }
        }
        engine::Outcome x, y;
        ASSERT_TRUE(a->run(p, engine::Limits{}, engine::Reuse::none, x, error)) << error;
        ASSERT_TRUE(b->run(q, engine::Limits{}, engine::Reuse::none, y, error)) << error;
        EXPECT_TRUE(x.finished() && y.finished());
        EXPECT_EQ(x.breakerWins, y.breakerWins);
        if (k.order == engine::AnswerOrder::byCost) continue;
        for (const engine::CounterField& c : engine::COUNTER_FIELDS) {
            EXPECT_EQ(y.counters.*c.member, x.counters.*c.member) << c.name;
        }
        EXPECT_EQ(y.nodes, x.nodes);
    }
}

// Every board of up to 256 cells with every line length has a search shape that holds it
// (for the boards of up to 64 cells the one it always had: one cell word, exactly its
// line words), and a prover of each shape decides a position.
TEST(Shapes, EveryBoardOfUpTo256CellsHasOne) {
    std::vector<engine::Shape> seen;
    for (int rows = 1; rows <= 256; ++rows) {
        for (int cols = 1; rows * cols <= 256; ++cols) {
            if (std::max(rows, cols) < 2) continue;
            // Within a line class (up to 5, 6 to 8, 9 and more) the lines grow fewer as k
            // grows, so its first k needs the widest line set: every k up to 10 and the
            // longest lines.
            for (int k = 2; k <= std::max(rows, cols);
                 k = k < 10 ? k + 1 : std::max(k + 1, std::max(rows, cols))) {
                board::Geometry g;
                std::string error;
                ASSERT_TRUE(board::makeGeometry(rows, cols, k, g, error)) << error;
                engine::Shape s;
                ASSERT_TRUE(engine::shapeFor(g, s)) << g.name() << " k=" << k;
                EXPECT_GE(64 * s.w, g.lineCount()) << g.name() << " k=" << k;
                EXPECT_GE(64 * s.cw, g.cells()) << g.name();
                EXPECT_GE(s.kt, k);
                if (g.cells() <= 64) {
                    EXPECT_EQ(s.cw, 1);
                    EXPECT_EQ(s.w, g.lineWords()) << g.name() << " k=" << k;
                    EXPECT_EQ(s.kt, k <= 5 ? 5 : k <= 8 ? 8 : 64);
                }
                const bool known =
                    std::any_of(seen.begin(), seen.end(), [&](const engine::Shape& t) {
                        return t.w == s.w && t.kt == s.kt && t.cw == s.cw;
                    });
                if (known) continue;
                seen.push_back(s);
                // The last two cells empty, the first Maker's, every other Breaker's.
                SCOPED_TRACE(g.name() + " k=" + std::to_string(k));
                const std::unique_ptr<engine::Prover> prover = engine::Prover::create(g);
                ASSERT_NE(prover, nullptr);
                board::Position p;
                p.maker = board::Cells{1};
                p.breaker = g.boardMask() & ~p.maker & ~(board::Cells{3} << (g.cells() - 2));
                p.breakerToMove = true;
                engine::Outcome out;
                ASSERT_TRUE(prover->run(p, engine::Limits{}, engine::Reuse::none, out, error))
                    << error;
                engine_test::Exhaustive solver(g, p);
                EXPECT_TRUE(out.finished());
                EXPECT_EQ(out.breakerWins, !solver.makerWins(p));
            }
        }
    }
    // The shapes of ENGINE_FOR_EACH_SHAPE that some board reaches.
    EXPECT_EQ(seen.size(), std::size_t{20});
}

}  // namespace
