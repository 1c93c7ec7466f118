// makerWin, potential and cellPotential: the win test and the weights that order the
// moves and close positions by the potential test.
#include "lines.h"

#include <gtest/gtest.h>

#include "fixtures.h"
#include "positions.h"
#include "search_7x7.h"

namespace {

using mbsearch_test::cellsOf;
using mbsearch_test::linesOf;

// Checks the win test and both weights on positions small enough to count by hand. A live line
// weighs 2 to the power of its Maker cells, from 1 with none to 32 with all five; potential adds
// this up over the live lines, cellPotential over those through one cell. The fixture supplies
// just the line tables, since the position is passed as arguments.
class Lines : public mbsearch_test::TablesTest {};

TEST_F(Lines, WholePositionTests) {
    const CellSet row0 = cellsOf({0, 1, 2, 3, 4});         // line 0
    const CellSet bottom = cellsOf({44, 45, 46, 47, 48});  // line 59
    struct Case {
        const char* what;
        CellSet maker;
        LineSet live;
        bool win;
        int potential;
    };
    const Case cases[] = {
        {"nothing live", row0, 0, false, 0},
        {"no maker cell, all lines", 0, allLines(), false, 60},
        {"maker on the centre, all lines", cellBit(24), allLines(), false, 60 + 12},
        {"complete line not live", row0, linesOf({1, 59}), false, 16 + 1},
        {"complete line live", row0, linesOf({0}), true, 32},
        {"complete line and a four", row0, linesOf({0, 1}), true, 32 + 16},
        {"complete line after a lower live line", bottom, linesOf({0, 59}), true, 1 + 32},
        {"four cells only", cellsOf({0, 1, 2, 3}), linesOf({0}), false, 16},
        {"whole board Maker's", BOARD_MASK, allLines(), true, 60 * 32},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(makerWin(c.maker, c.live), c.win) << c.what;
        EXPECT_EQ(potential(c.maker, c.live), c.potential) << c.what;
    }
}

TEST_F(Lines, CellPotentials) {
    struct Case {
        const char* what;
        int cell;
        CellSet maker;
        LineSet live;
        int expected;
    };
    // Of a corner's three lines only the diagonal holds the centre, hence 1 + 1 + 2.
    const Case cases[] = {
        {"nothing live", 24, cellBit(24), 0, 0},
        {"centre, no maker cell", 24, 0, allLines(), 12},
        {"corner, no maker cell", 0, 0, allLines(), 3},
        {"corner next to the maker centre", 0, cellBit(24), allLines(), 1 + 1 + 2},
        {"a Maker cell counts itself", 0, cellBit(0), linesOf({0}), 2},
        {"cell on no live line", 48, cellsOf({0, 1}), linesOf({0, 1, 12}), 0},
        {"lines outside live ignored", 1, cellsOf({0, 2, 3, 4}), linesOf({1}), 8},
        {"centre of a full board", 24, BOARD_MASK, allLines(), 12 * 32},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(cellPotential(c.cell, c.maker, c.live), c.expected) << c.what;
    }
    // Around a lone Maker cell on the centre, the eight neighbours lie on ten lines each,
    // three of them through the centre.
    for (int c : {16, 17, 18, 23, 25, 30, 31, 32}) {
        // Seven lines at 1 and three at 2 make 13.
        EXPECT_EQ(cellPotential(c, cellBit(24), allLines()), 13) << "cell " << c;
    }
}

}  // namespace
