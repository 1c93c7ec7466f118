// The exhaustive solver that the differential tests trust, checked against a bare game
// tree (no memo, no shortcut) on boards small enough for it, and against results known
// by hand.
#include "exhaustive.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace {

// Maker wins when Maker owns a line; Breaker when the board is full; else the side to
// move picks the best child. Exponential: boards of at most 9 cells.
bool bareMakerWins(const board::Geometry& g, board::Cells maker, board::Cells breaker,
                   bool breakerToMove) {
    for (const board::Cells line : g.lines) {
        if ((line & ~maker) == 0) return true;
    }
    const board::Cells empty = g.boardMask() & ~maker & ~breaker;
    if (empty == 0) return false;
    for (int c = 0; c < g.cells(); ++c) {
        const board::Cells bit = board::Cells{1} << c;
        if (!(empty & bit)) continue;
        const bool makerWins = breakerToMove ? bareMakerWins(g, maker, breaker | bit, false)
                                             : bareMakerWins(g, maker | bit, breaker, true);
        if (makerWins != breakerToMove) return makerWins;
    }
    return breakerToMove;
}

board::Geometry geometry(int rows, int cols, int k) {
    board::Geometry g;
    std::string error;
    EXPECT_TRUE(board::makeGeometry(rows, cols, k, g, error)) << error;
    return g;
}

TEST(Exhaustive, AgreesWithTheBareGameTreeOnSmallBoards) {
    for (int rows = 1; rows <= 9; ++rows) {
        for (int cols = 1; rows * cols <= 9; ++cols) {
            for (int k = 2; k <= std::max(rows, cols); ++k) {
                const board::Geometry g = geometry(rows, cols, k);
                SCOPED_TRACE(g.name() + " k=" + std::to_string(k));
                const board::Position empty;
                engine_test::Exhaustive solver(g, empty);
                EXPECT_EQ(solver.makerWins(empty), bareMakerWins(g, 0, 0, false));
                for (int f = 0; f < g.cells(); ++f) {
                    board::Position p;
                    p.maker = board::Cells{1} << f;
                    p.breakerToMove = true;
                    EXPECT_EQ(solver.makerWins(p), bareMakerWins(g, p.maker, 0, true)) << f;
                    // Breaker moving first from the empty board.
                    board::Position q;
                    q.breaker = board::Cells{1} << f;
                    engine_test::Exhaustive fromQ(g, q);
                    EXPECT_EQ(fromQ.makerWins(q), bareMakerWins(g, 0, q.breaker, false)) << f;
                }
            }
        }
    }
}

// Results a reader can check by hand: on 3x3 Maker wins three in a row from the centre
// (two threats at once); on 4x4 Breaker stops four in a row by a pairing of the ten lines;
// on one row Maker makes two in a row from any cell of three, never from one of two.
TEST(Exhaustive, KnownResults) {
    struct Case {
        int rows, cols, k;
        bool makerWins;
    };
    const Case cases[] = {{3, 3, 3, true},  {4, 4, 4, false}, {1, 3, 2, true},
                          {1, 2, 2, false}, {2, 2, 2, true},  {3, 3, 2, true}};
    for (const Case& c : cases) {
        const board::Geometry g = geometry(c.rows, c.cols, c.k);
        const board::Position empty;
        engine_test::Exhaustive solver(g, empty);
        EXPECT_EQ(solver.makerWins(empty), c.makerWins) << g.name() << " k=" << c.k;
    }
}

}  // namespace
