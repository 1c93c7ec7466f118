// moveList: domination by live-line sets, then the order by cell potential.
#include "moves.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "fixtures.h"
#include "lines.h"
#include "positions.h"
#include "search_7x7.h"

namespace {

using mbsearch_test::cellsOf;
using mbsearch_test::linesOf;
using mbsearch_test::PositionRates;
using mbsearch_test::randomPosition;

// Compares moveList with lists worked out by hand and with referenceMoves, a plain restatement
// that checks the free cells against one another. A cell is dropped when another free cell covers
// its live lines, and the survivors are ordered by cellPotential. Both tests also check the number
// of dropped cells, read from the growth of the counter domPrunes.
class Moves : public mbsearch_test::FreshRunTest {};

std::vector<int> listOf(const MoveList& m) {
    return std::vector<int>(m.begin(), m.end());
}

// The move list exactly as its rules read: survivors of the domination test, sorted by
// (score descending, cell ascending).
std::vector<int> referenceMoves(State s, int& dropped) {
    std::vector<int> freeCells;
    for (int c = 0; c < BOARD_CELLS; ++c) {
        if (s.free & cellBit(c)) freeCells.push_back(c);
    }
    const auto L = [&](int c) { return s.live & CELL_LBITS[c]; };
    std::vector<int> survivors;
    for (int x : freeCells) {
        bool dominated = false;
        for (int y : freeCells) {
            if (y == x) continue;
            // True when each live line through x also passes through y. A cell on no live line has
            // the empty set, a subset of every other, so one live free cell is enough to drop all
            // dead ones.
            const bool subset = (L(x) & L(y)) == L(x);
            if (subset && (L(x) != L(y) || y < x)) {
                dominated = true;
                break;
            }
        }
        if (!dominated) survivors.push_back(x);
    }
    dropped = static_cast<int>(freeCells.size() - survivors.size());
    std::sort(survivors.begin(), survivors.end(), [&](int a, int b) {
        const int pa = cellPotential(a, s.maker, s.live), pb = cellPotential(b, s.maker, s.live);
        // The cell number settles ties, so the order is total and std::sort, which is not stable,
        // has just one possible result.
        return pa != pb ? pa > pb : a < b;
    });
    return survivors;
}

TEST_F(Moves, Cases) {
    const CellSet board = BOARD_MASK;
    struct Case {
        const char* what;
        State in;
        std::vector<int> moves;
        int dropped;
    };
    const Case cases[] = {
        {"no free cell", {0, allLines(), cellBit(24), false}, {}, 0},
        {"one free cell on no live line", {cellBit(40), linesOf({0}), 0, false}, {40}, 0},
        {"two cells with one set",
         {cellsOf({0, 7}), linesOf({12}), cellsOf({14, 21, 28}), false},
         {0},
         1},
        {"three cells with one set",
         {cellsOf({0, 7, 14}), linesOf({12}), cellsOf({21, 28}), false},
         {0},
         2},
        {"proper subsets",
         {cellsOf({1, 7, 14, 0}), linesOf({0, 12}), cellsOf({2, 3, 4, 21, 28}), false},
         {0},
         3},
        {"dead cell beside a live one", {cellsOf({0, 40}), linesOf({0}), 0, false}, {0}, 1},
        {"only dead cells", {cellsOf({30, 40, 48}), linesOf({0}), 0, false}, {30}, 2},
        {"two live top-row lines", {board, linesOf({0, 1}), 0, false}, {1}, 48},
        // Maker on the centre, all lines live: no set contains another, and the scores
        // fall from 13 next to the centre to 4 at the rim.
        {"maker on the centre",
         {board & ~cellBit(24), allLines(), cellBit(24), false},
         {16, 17, 18, 23, 25, 30, 31, 32,                   // 13
          10, 22, 26, 38,                                   // 9
          8,  12, 36, 40,                                   // 8
          9,  11, 15, 19, 29, 33, 37, 39,                   // 7
          2,  3,  4,  14, 20, 21, 27, 28, 34, 44, 45, 46,   // 5
          0,  1,  5,  6,  7,  13, 35, 41, 42, 43, 47, 48},  // 4
         0},
    };
    for (const Case& c : cases) {
        // The same list is expected whichever side is to move.
        for (bool breakerToMove : {false, true}) {
            State s = c.in;
            s.breakerToMove = breakerToMove;
            // The counter runs on from case to case, so the difference is what one call added.
            const std::int64_t before = domPrunes;
            EXPECT_EQ(listOf(moveList(s)), c.moves) << c.what;
            EXPECT_EQ(domPrunes - before, c.dropped) << c.what;
        }
    }
}

// Random positions at several densities of Breaker cells, Maker cells and live lines.
const PositionRates RATES = {{0.0, 0.1, 0.25, 0.4}, {0.0, 0.1, 0.25}, {1.0, 0.6, 0.3, 0.1}, true};

TEST_F(Moves, MatchesTheRulesOnRandomPositions) {
    std::mt19937_64 rng(20240602);
    for (int i = 0; i < 3000; ++i) {
        const State s = randomPosition(rng, RATES);
        int dropped = 0;
        const std::vector<int> want = referenceMoves(s, dropped);
        const std::int64_t before = domPrunes;
        // ASSERT ends the test at the first position that differs, and the message gives its index
        // in the sequence drawn from the fixed seed.
        ASSERT_EQ(listOf(moveList(s)), want) << "position " << i;
        ASSERT_EQ(domPrunes - before, dropped) << "position " << i;
    }
}

}  // namespace
