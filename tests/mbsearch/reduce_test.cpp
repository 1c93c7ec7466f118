// reduceState: dead cells and twin pairs, one pair per pass, lowest pair first.
#include <gtest/gtest.h>

#include <random>
#include <utility>
#include <vector>

#include "fixtures.h"
#include "positions.h"
#include "search_7x7.h"

namespace {

using mbsearch_test::cellsOf;
using mbsearch_test::linesOf;
using mbsearch_test::PositionRates;
using mbsearch_test::randomPosition;

class Reduce : public mbsearch_test::FreshRunTest {};

using Pairs = std::vector<std::pair<int, int>>;

Pairs pairsOf(const Reduced& r) {
    Pairs out;
    for (int i = 0; i < r.pairs.count; ++i)
        out.emplace_back(r.pairs.items[i][0], r.pairs.items[i][1]);
    return out;
}

// The reduction exactly as its rules read, with nothing shared with the production code.
struct ReferenceResult {
    State state;
    CellSet removed = 0;
    Pairs pairs;
};

ReferenceResult referenceReduce(State s) {
    ReferenceResult r;
    r.state = s;
    State& p = r.state;
    const auto lineSet = [&](int c) { return p.live & CELL_LBITS[c]; };
    for (;;) {
        if (p.free == 0) break;
        CellSet dead = 0;
        for (int c = 0; c < BOARD_CELLS; ++c) {
            if ((p.free & cellBit(c)) && lineSet(c) == 0) dead |= cellBit(c);
        }
        r.removed |= dead;
        p.free &= ~dead;
        if (p.free == 0) break;
        std::vector<int> cells;
        for (int c = 0; c < BOARD_CELLS; ++c) {
            if (p.free & cellBit(c)) cells.push_back(c);
        }
        int a = -1, b = -1;
        for (std::size_t i = 0; i + 1 < cells.size() && a < 0; ++i) {
            for (std::size_t j = i + 1; j < cells.size(); ++j) {
                if (lineSet(cells[i]) != 0 && lineSet(cells[i]) == lineSet(cells[j])) {
                    a = cells[i];
                    b = cells[j];
                    break;
                }
            }
        }
        if (a >= 0) {
            const LineSet common = lineSet(a);
            r.removed |= cellBit(a) | cellBit(b);
            p.free &= ~(cellBit(a) | cellBit(b));
            p.live &= ~common;
            r.pairs.emplace_back(a, b);
            continue;
        }
        if (dead == 0) break;
    }
    return r;
}

TEST_F(Reduce, Cases) {
    const CellSet board = BOARD_MASK;
    struct Case {
        const char* what;
        State in;
        CellSet free, removed;
        LineSet live;
        Pairs pairs;
    };
    const Case cases[] = {
        {"no free cell", {0, allLines(), cellBit(24), true}, 0, 0, allLines(), {}},
        {"all lines live, empty board", {board, allLines(), 0, false}, board, 0, allLines(), {}},
        {"all lines live, maker on the centre",
         {board & ~cellBit(24), allLines(), cellBit(24), false},
         board & ~cellBit(24),
         0,
         allLines(),
         {}},
        {"nothing live",
         {cellsOf({3, 17, 40}), 0, cellBit(24), false},
         0,
         cellsOf({3, 17, 40}),
         0,
         {}},
        // Pass 1: 44 dead cells, then (0, 1) with the line; pass 2: 2, 3, 4 dead.
        {"one live top-row line", {board, linesOf({0}), 0, false}, 0, board, 0, {{0, 1}}},
        // Cells 1..4 lie on both lines, so (1, 2) takes both; 0, 3, 4, 5 die after it.
        {"two live top-row lines", {board, linesOf({0, 1}), 0, false}, 0, board, 0, {{1, 2}}},
        // 0, 7 and 14 lie on column line 12 only: (0, 7) goes with the line, 14 dies.
        {"three cells with one set",
         {cellsOf({0, 7, 14}), linesOf({12}), cellsOf({21, 28}), false},
         0,
         cellsOf({0, 7, 14}),
         0,
         {{0, 7}}},
        // 0 lies on lines 0 and 12, so only (1, 2) is a pair at first; taking line 0 with it
        // leaves 0, 7 and 14 on line 12 alone, and the next pass takes (0, 7).
        {"a pair makes new twins",
         {cellsOf({0, 1, 2, 7, 14}), linesOf({0, 12}), cellsOf({3, 4, 21, 28}), true},
         0,
         cellsOf({0, 1, 2, 7, 14}),
         0,
         {{1, 2}, {0, 7}}},
        // 40 and 48 share the empty set: dead, never a pair; cell 0 stays, alone on line 0.
        {"dead cells are no pair",
         {cellsOf({0, 40, 48}), linesOf({0}), cellsOf({1, 2, 3, 4}), false},
         cellBit(0),
         cellsOf({40, 48}),
         linesOf({0}),
         {}},
    };
    for (const Case& c : cases) {
        const std::int64_t before = reducePairs;
        const Reduced r = reduceState(c.in);
        EXPECT_EQ(r.state.free, c.free) << c.what;
        EXPECT_EQ(r.state.live, c.live) << c.what;
        EXPECT_EQ(r.state.maker, c.in.maker) << c.what;
        EXPECT_EQ(r.state.breakerToMove, c.in.breakerToMove) << c.what;
        EXPECT_EQ(r.removed, c.removed) << c.what;
        EXPECT_EQ(pairsOf(r), c.pairs) << c.what;
        EXPECT_EQ(reducePairs - before, static_cast<std::int64_t>(c.pairs.size())) << c.what;
    }
}

// Random positions: Breaker and Maker cells scattered at several densities, and the
// lines without a Breaker cell thinned out at several rates, so that dead cells and long
// chains of twin pairs both occur.
const PositionRates RATES = {{0.0, 0.1, 0.25, 0.4}, {0.0, 0.1, 0.25}, {1.0, 0.6, 0.3, 0.1}, true};

TEST_F(Reduce, MatchesTheRulesOnRandomPositions) {
    std::mt19937_64 rng(20240601);
    int multiPair = 0;
    for (int i = 0; i < 3000; ++i) {
        const State s = randomPosition(rng, RATES);
        const ReferenceResult want = referenceReduce(s);
        const std::int64_t before = reducePairs;
        const Reduced got = reduceState(s);
        ASSERT_EQ(got.state, want.state) << "position " << i;
        ASSERT_EQ(got.removed, want.removed) << "position " << i;
        ASSERT_EQ(pairsOf(got), want.pairs) << "position " << i;
        ASSERT_EQ(reducePairs - before, static_cast<std::int64_t>(want.pairs.size()));
        if (want.pairs.size() >= 2) ++multiPair;
    }
    EXPECT_GT(multiPair, 300);  // the sample really exercises the pass order
}

}  // namespace
