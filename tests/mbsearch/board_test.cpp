// The line table and the two per-cell indexes. Line numbers decide every scan order of
// the prover, so the order of LINES is pinned row by row where it is easy to get wrong.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "fixtures.h"
#include "positions.h"
#include "search_7x7.h"

namespace {

using mbsearch_test::cellsOf;

class Board : public mbsearch_test::TablesTest {};

// Seven rows with 3 starting columns each give 21 horizontal lines, and columns give 21 likewise.
// Each diagonal direction has 3 * 3 = 9 starts, for 60 in total.
TEST_F(Board, SixtyStraightLinesOfFiveInAscendingOrder) {
    ASSERT_EQ(LINES.size(), 60u);
    EXPECT_EQ(allLines(), (LineSet{1} << 60) - 1);
    CellSet all = 0;
    int perStep[9] = {};
    for (std::size_t j = 0; j < LINES.size(); ++j) {
        const CellSet m = LINES[j];
        all |= m;
        ASSERT_EQ(popcount(m), 5) << "line " << j;
        if (j > 0) {
            // Strict order also rules out duplicate lines.
            EXPECT_LT(LINES[j - 1], m) << "line " << j;
        }
        // Five cells in a row: one step between consecutive cells, and the columns move
        // by the same amount each step (no wrap from one row into the next).
        int cells[5], n = 0;
        // Clearing the lowest set bit each time yields the cells in ascending order. The array
        // holds five, which is why the population count is asserted before this loop.
        for (CellSet x = m; x; x &= x - 1) cells[n++] = lowestBit(x);
        const int step = cells[1] - cells[0];
        const int dc = cells[1] % 7 - cells[0] % 7;
        ASSERT_TRUE(step == 1 || step == 6 || step == 7 || step == 8) << "line " << j;
        // The column check catches wrapping that the step alone would miss: cells 6 and 7 are one
        // apart, but their columns go from 6 to 0.
        EXPECT_EQ(dc, step == 7 ? 0 : step == 6 ? -1 : 1) << "line " << j;
        for (int k = 1; k < 5; ++k) {
            EXPECT_EQ(cells[k] - cells[k - 1], step) << "line " << j;
            EXPECT_EQ(cells[k] % 7 - cells[k - 1] % 7, dc) << "line " << j;
        }
        ++perStep[step];
    }
    EXPECT_EQ(all, BOARD_MASK);
    EXPECT_EQ(perStep[7], 21);  // vertical
    EXPECT_EQ(perStep[1], 21);  // horizontal
    EXPECT_EQ(perStep[8], 9);   // diagonal
    EXPECT_EQ(perStep[6], 9);   // anti-diagonal
}

TEST_F(Board, TellingLineNumbers) {
    struct Row {
        int line;
        CellSet cells;
    };
    const Row rows[] = {
        {0, cellsOf({0, 1, 2, 3, 4})},       {1, cellsOf({1, 2, 3, 4, 5})},
        {11, cellsOf({23, 24, 25, 26, 27})}, {12, cellsOf({0, 7, 14, 21, 28})},
        {13, cellsOf({4, 10, 16, 22, 28})},  {19, cellsOf({0, 8, 16, 24, 32})},
        {21, cellsOf({28, 29, 30, 31, 32})}, {57, cellsOf({16, 24, 32, 40, 48})},
        {59, cellsOf({44, 45, 46, 47, 48})},
    };
    ASSERT_EQ(LINES.size(), 60u);
    for (const Row& r : rows) EXPECT_EQ(LINES[r.line], r.cells) << "line " << r.line;
}

// Both indexes are checked against a fresh scan of LINES, not just against each other. The centre
// lies on 3 lines in each of 4 directions, 12 in all, while a corner has one row, one column and
// one diagonal.
TEST_F(Board, PerCellIndexesNameTheLinesThroughEachCell) {
    const int expectedCounts[49] = {
        3, 4, 5,  4,  5,  4, 3,  //
        4, 6, 7,  7,  7,  6, 4,  //
        5, 7, 10, 10, 10, 7, 5,  //
        4, 7, 10, 12, 10, 7, 4,  //
        5, 7, 10, 10, 10, 7, 5,  //
        4, 6, 7,  7,  7,  6, 4,  //
        3, 4, 5,  4,  5,  4, 3,
    };
    int incidences = 0;
    for (int c = 0; c < BOARD_CELLS; ++c) {
        LineSet expected = 0;
        for (std::size_t j = 0; j < LINES.size(); ++j) {
            if (LINES[j] & cellBit(c)) expected |= LineSet{1} << j;
        }
        EXPECT_EQ(CELL_LBITS[c], expected) << "cell " << c;
        EXPECT_EQ(popcount(CELL_LBITS[c]), expectedCounts[c]) << "cell " << c;
        LineSet fromList = 0;
        for (std::int32_t j : CELL_LIDX[c]) fromList |= LineSet{1} << j;
        EXPECT_EQ(fromList, expected) << "cell " << c;
        // Building a set hides repeated entries, so the list's length is checked too.
        EXPECT_EQ(static_cast<int>(CELL_LIDX[c].size()), expectedCounts[c]) << "cell " << c;
        EXPECT_TRUE(std::is_sorted(CELL_LIDX[c].begin(), CELL_LIDX[c].end())) << "cell " << c;
        incidences += static_cast<int>(CELL_LIDX[c].size());
    }
    // 60 lines of 5 cells each.
    EXPECT_EQ(incidences, 300);
    EXPECT_EQ(CELL_LIDX[0], (std::vector<std::int32_t>{0, 12, 19}));
    EXPECT_EQ(CELL_LBITS[0], (LineSet{1} << 0) | (LineSet{1} << 12) | (LineSet{1} << 19));
}

// The copies hold the tables as they stood before init() runs again. If it appended without
// clearing, LINES would grow to 120 entries in the first round; the second round checks that
// repeated calls stay stable.
TEST_F(Board, InitReportsTheLineCountAndRebuildsInPlace) {
    const std::vector<CellSet> lines = LINES;
    const auto lbits = CELL_LBITS;
    const auto lidx = CELL_LIDX;
    for (int round = 0; round < 2; ++round) {
        ::testing::internal::CaptureStderr();
        init();
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), "lines=60\n");
        EXPECT_EQ(LINES, lines);
        EXPECT_EQ(CELL_LBITS, lbits);
        EXPECT_EQ(CELL_LIDX, lidx);
    }
}

}  // namespace
