// The geometry value: the lines of every board in the order the search numbers them,
// and the reading of boards, cells and positions.
#include "geometry.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "cells.h"
#include "support/lines_of_five.h"

namespace {

// The 60 lines of five on 7x7 as mbsearch has always numbered them: the lines of the
// board in ascending order of their cell masks.
TEST(Geometry, SevenBySevenIsTheSearchsBoard) {
    // Sorted before the comparison, so the test fixes the number of each line and not only the set
    // of lines.
    std::vector<board::Cells> reference;
    for (const std::uint64_t line : test_support::linesOfFive()) reference.push_back(line);
    std::sort(reference.begin(), reference.end());
    const board::Geometry& g = board::standard7x7();
    // 7 * 3 along rows, 3 * 7 along columns and 2 * 3 * 3 on diagonals: 21 + 21 + 18 = 60, which
    // fits one 64-bit word of lines.
    ASSERT_EQ(g.lineCount(), 60);
    EXPECT_EQ(g.lineWords(), 1);
    EXPECT_EQ(reference, g.lines);
    // Checks linesThrough from both sides: a wrong line in a cell's list fails the membership
    // test, a line left out fails the count.
    for (int c = 0; c < 49; ++c) {
        for (const int j : g.linesThrough[c]) EXPECT_TRUE(bits::has(g.lines[j], c)) << "cell " << c;
        int through = 0;
        for (const board::Cells& line : g.lines) through += bits::has(line, c);
        EXPECT_EQ(static_cast<int>(g.linesThrough[c].size()), through) << "cell " << c;
    }
}

// Line counts: per direction (R - k + 1) * C + R * (C - k + 1) + 2 (R - k + 1)(C - k + 1),
// each term only where it is positive.
TEST(Geometry, LineCountsAndWidths) {
    struct Case {
        int rows, cols, k, lines, words;
    };
    // 8x8 with k = 5 gives 32 + 32 + 32 = 96 lines, so two 64-bit words; k = 4 gives 130, just
    // past two words, so three. On 1x5 with k = 3 only the row term is positive: 1 * 3 = 3. On
    // 4x6, k = 5 fits along the rows alone: 4 * 2 = 8.
    const Case cases[] = {{8, 8, 5, 96, 2}, {8, 8, 4, 130, 3}, {8, 8, 2, 210, 4}, {4, 4, 4, 10, 1},
                          {3, 3, 3, 8, 1},  {1, 5, 3, 3, 1},   {2, 6, 2, 26, 1},  {4, 6, 5, 8, 1}};
    for (const Case& c : cases) {
        board::Geometry g;
        std::string error;
        ASSERT_TRUE(board::makeGeometry(c.rows, c.cols, c.k, g, error)) << error;
        EXPECT_EQ(g.lineCount(), c.lines) << c.rows << "x" << c.cols << " k=" << c.k;
        EXPECT_EQ(g.lineWords(), c.words);
        // Strictly ascending, which also rules out a line listed twice.
        for (std::size_t j = 1; j < g.lines.size(); ++j) EXPECT_LT(g.lines[j - 1], g.lines[j]);
        for (const board::Cells& line : g.lines) EXPECT_EQ(bits::memberCount(line), c.k);
    }
}

TEST(Geometry, RefusesBoardsOutOfRange) {
    // In turn: 272 cells, no rows, k below 2, k longer than both sides (twice), and 257 cells. A k
    // longer than just one side is accepted, as 4x6 with k = 5 shows above.
    const int cases[][3] = {{17, 16, 5}, {0, 5, 2}, {8, 8, 1}, {8, 8, 9}, {4, 6, 7}, {257, 1, 2}};
    for (const auto& c : cases) {
        board::Geometry g;
        std::string error;
        EXPECT_FALSE(board::makeGeometry(c[0], c[1], c[2], g, error)) << c[0] << "x" << c[1];
        EXPECT_FALSE(error.empty());
    }
}

// A cell's number is row * columns + column, counted from 0, while names give the column as a
// letter and the row from 1: d4 is 3 * 7 + 3 = 24 and g7 is 6 * 7 + 6 = 48.
TEST(Cells, NamesAndNumbers) {
    const board::Geometry& g = board::standard7x7();
    std::string error;
    EXPECT_EQ(board::cellName(g, 0), "a1");
    EXPECT_EQ(board::cellName(g, 24), "d4");
    EXPECT_EQ(board::cellName(g, 48), "g7");
    EXPECT_EQ(board::parseCell(g, "D4", error), 24);
    EXPECT_EQ(board::parseCell(g, "31", error), 31);
    // h and 8 lie past the seventh column and row, rows start at 1, and 49 is one past the last
    // cell. The others lack a part, have the parts in the wrong order or carry an extra character.
    for (const char* bad : {"h1", "a8", "a0", "49", "", "x", "d", "4d", "d4x"}) {
        EXPECT_EQ(board::parseCell(g, bad, error), -1) << bad;
    }
}

TEST(Cells, Positions) {
    const board::Geometry& g = board::standard7x7();
    board::Position p;
    std::string error;
    ASSERT_TRUE(board::parsePosition(g, "maker=d4,c3 breaker=e5,a1", p, error)) << error;
    // c3 is 2 * 7 + 2 = 16 and e5 is 4 * 7 + 4 = 32. The text below lists the cells in ascending
    // number, not in the order given.
    EXPECT_EQ(p.maker, (1ULL << 24) | (1ULL << 16));
    EXPECT_EQ(p.breaker, (1ULL << 32) | 1ULL);
    EXPECT_FALSE(p.breakerToMove);
    EXPECT_EQ(board::positionText(g, p), "maker=c3,d4 breaker=a1,e5 tomove=maker");
    // Without tomove the counts decide: one Maker cell more means Breaker is to move, equal counts
    // mean Maker, as on the empty board. With equal counts, tomove=breaker may still say
    // otherwise.
    ASSERT_TRUE(board::parsePosition(g, "maker=24", p, error)) << error;
    EXPECT_TRUE(p.breakerToMove);
    ASSERT_TRUE(board::parsePosition(g, "", p, error)) << error;
    EXPECT_FALSE(p.breakerToMove);
    ASSERT_TRUE(board::parsePosition(g, "tomove=breaker", p, error)) << error;
    EXPECT_TRUE(p.breakerToMove);

    // Each text is paired with a part of the expected message, so a refusal for another reason
    // fails the test. In the case of the owned line, five Maker cells against four Breaker cells
    // are fair counts, which leaves the full line a1 to a5 as the only fault.
    const struct {
        const char* text;
        const char* message;
    } refused[] = {
        {"maker=d4,h2", "lies off"},
        {"maker=d4 breaker=d4", "given twice"},
        {"maker=d4,e4,f4", "no game reaches"},
        {"breaker=d4", "no game reaches"},
        {"maker=d4 tomove=maker", "Breaker is to move"},
        {"maker=a1,a2,a3,a4,a5 breaker=g1,g2,g3,g4", "already owns"},
        {"makers=d4", "unknown part"},
        {"maker=d4 maker=e4", "given twice"},
        {"tomove=nobody", "tomove must be"},
    };
    for (const auto& r : refused) {
        EXPECT_FALSE(board::parsePosition(g, r.text, p, error)) << r.text;
        EXPECT_NE(error.find(r.message), std::string::npos) << r.text << ": " << error;
    }
}

}  // namespace

namespace {

// EXPECT rather than ASSERT, because gtest's ASSERT macros return without a value and do not
// compile in a function that returns one. A refused board is reported and g is returned all the
// same.
board::Geometry board_(int rows, int cols, int k) {
    board::Geometry g;
    std::string error;
    EXPECT_TRUE(board::makeGeometry(rows, cols, k, g, error)) << error;
    return g;
}

// Names and numbers at the edges of the widest boards: the last cell of 16x16 (255) and of
// the 1 x 256 strip, one past the board refused, letters up to 26 columns and numbers from
// 27 on, where a letter name is refused.
TEST(Cells, NamesAndNumbersOnBoardsPast64Cells) {
    struct Case {
        int rows, cols;
        int cell;
        const char* name;
        std::vector<std::string> alsoRead;  // other texts for the same cell
        std::vector<std::string> refused;
    };
    // The last cells follow from row * columns + column: p16 on 16x16 is 15 * 16 + 15 = 255, z9 on
    // 9x26 is 8 * 26 + 25 = 233, and on 9x27 the last is 8 * 27 + 26 = 242, without a name.
    // Letters may be capitals and numbers may have leading zeros.
    const Case cases[] = {
        {16, 16, 255, "p16", {"255", "P16", "0255"}, {"256", "q1", "a17", "p0", "999"}},
        {16, 16, 64, "a5", {"64"}, {}},
        {9, 9, 80, "i9", {"80"}, {"81", "j1", "a10"}},
        {9, 26, 233, "z9", {"233", "Z9"}, {"234", "z10"}},
        {9, 26, 25, "z1", {"25"}, {}},
        {9, 27, 26, "26", {}, {"a1", "z1", "243"}},
        {9, 27, 242, "242", {}, {"243"}},
        {3, 30, 89, "89", {}, {"90", "a1", "c30"}},
        {256, 1, 255, "a256", {"255"}, {"256", "a257", "b1"}},
        {1, 256, 255, "255", {}, {"256", "a1"}},
        {2, 32, 63, "63", {}, {"64"}},
    };
    for (const Case& c : cases) {
        // k = 2 fits every shape in the table, the strips one cell wide included.
        const board::Geometry g = board_(c.rows, c.cols, 2);
        SCOPED_TRACE(g.name() + " cell " + std::to_string(c.cell));
        std::string error;
        EXPECT_EQ(board::cellName(g, c.cell), c.name);
        EXPECT_EQ(board::parseCell(g, c.name, error), c.cell) << error;
        EXPECT_EQ(board::parseCell(g, std::to_string(c.cell), error), c.cell) << error;
        for (const std::string& text : c.alsoRead) {
            EXPECT_EQ(board::parseCell(g, text, error), c.cell) << text << ": " << error;
        }
        for (const std::string& text : c.refused) {
            // Cleared so that the text found below comes from this parse and not from an earlier
            // one.
            error.clear();
            EXPECT_EQ(board::parseCell(g, text, error), -1) << text;
            EXPECT_NE(error.find("\"" + text + "\""), std::string::npos) << error;
        }
    }
    // A name on a board without names says why it is refused, and how to give the cell.
    std::string why;
    EXPECT_EQ(board::parseCell(board_(3, 30, 2), "b2", why), -1);
    EXPECT_EQ(why,
              "cell \"b2\" is a cell name, but the 3x30 board has more than 26 columns: its "
              "cells go by number (0..89)");
    // Every cell's name reads back as that cell, on the largest board of each kind.
    for (const auto& shape : {std::pair{16, 16}, std::pair{10, 25}, std::pair{3, 30}}) {
        const board::Geometry g = board_(shape.first, shape.second, 2);
        std::string error;
        for (int c = 0; c < g.cells(); ++c) {
            ASSERT_EQ(board::parseCell(g, board::cellName(g, c), error), c) << g.name() << " " << c;
        }
    }
}

// Positions past 64 cells: cells above bit 63 held, listed and written back; the checks
// on lines that lie in the high words.
TEST(Cells, PositionsOnBoardsPast64Cells) {
    const board::Geometry g = board_(16, 16, 5);
    board::Position p;
    std::string error;
    // The Maker cells here are readable, so the message must name 255x, the one bad cell.
    EXPECT_FALSE(board::parsePosition(g, "maker=p16,h8,a1 breaker=255x", p, error));
    EXPECT_NE(error.find("255x"), std::string::npos) << error;
    // The cells are spread over the words of the set: a1 is 0, a5 is 64, h8 is 7 * 16 + 7 = 119,
    // and o16 and p16 are 254 and 255.
    ASSERT_TRUE(board::parsePosition(g, "maker=p16,h8,a1 breaker=254,64", p, error)) << error;
    EXPECT_TRUE(bits::has(p.maker, 255) && bits::has(p.maker, 119) && bits::has(p.maker, 0));
    EXPECT_EQ(bits::memberCount(p.maker), 3);
    EXPECT_TRUE(bits::has(p.breaker, 254) && bits::has(p.breaker, 64));
    EXPECT_TRUE(p.breakerToMove);
    EXPECT_EQ(board::positionText(g, p), "maker=a1,h8,p16 breaker=a5,o16 tomove=breaker");
    board::Position again;
    ASSERT_TRUE(board::parsePosition(g, board::positionText(g, p), again, error)) << error;
    EXPECT_EQ(again.maker, p.maker);
    EXPECT_EQ(again.breaker, p.breaker);
    // l16 to p16 are cells 251 to 255, so the whole line lies in the fourth word; a check that saw
    // only the low word would miss it.
    EXPECT_FALSE(
        board::parsePosition(g, "maker=l16,m16,n16,o16,p16 breaker=a1,b1,c1,d1", p, error));
    EXPECT_NE(error.find("already owns the line l16,m16,n16,o16,p16"), std::string::npos) << error;
    EXPECT_FALSE(board::parsePosition(g, "maker=256", p, error));
    EXPECT_NE(error.find("cells 0..255"), std::string::npos) << error;

    // A strip of 30 columns is written in numbers, and read in them.
    const board::Geometry strip = board_(3, 30, 5);
    // 89 is the last cell, 2 * 30 + 29. The line refused below, 85 to 89, is the end of the third
    // row and crosses no row border.
    ASSERT_TRUE(board::parsePosition(strip, "maker=89,0 breaker=45", p, error)) << error;
    EXPECT_EQ(board::positionText(strip, p), "maker=0,89 breaker=45 tomove=breaker");
    EXPECT_EQ(board::cellList(strip, p.maker | p.breaker, " "), "0 45 89");
    EXPECT_FALSE(board::parsePosition(strip, "maker=85,86,87,88,89 breaker=0,1,2,3", p, error));
    EXPECT_NE(error.find("already owns the line 85,86,87,88,89"), std::string::npos) << error;
    EXPECT_FALSE(board::parsePosition(strip, "maker=a1", p, error));
}

TEST(Geometry, BoardsPast64Cells) {
    // 9x9 with k = 5 gives 45 + 45 + 50 = 140 lines, and 16x16 with k = 16 gives 16 + 16 + 2 = 34.
    // 3x30 with k = 5 has room along the rows only: 3 * 26 = 78. cellWords counts 64-bit words: 81
    // cells need two, 144 need three, and the 64 cells of 2x32 still fit one.
    struct Case {
        int rows, cols, k, lines, cellWords;
    };
    // (R-k+1)C + R(C-k+1) + 2(R-k+1)(C-k+1), each term where it is positive.
    const Case cases[] = {{9, 9, 5, 140, 2},   {15, 15, 5, 572, 4}, {16, 16, 5, 672, 4},
                          {16, 16, 16, 34, 4}, {3, 30, 5, 78, 2},   {1, 256, 2, 255, 4},
                          {12, 12, 6, 266, 3}, {2, 32, 4, 58, 1}};
    for (const Case& c : cases) {
        const board::Geometry g = board_(c.rows, c.cols, c.k);
        SCOPED_TRACE(g.name() + " k=" + std::to_string(c.k));
        EXPECT_EQ(g.lineCount(), c.lines);
        EXPECT_EQ(g.cellWords(), c.cellWords);
        // The mask has one bit for each cell, also where the last word is only partly used, as
        // with 81 cells.
        EXPECT_EQ(bits::memberCount(g.boardMask()), g.cells());
        for (const board::Cells& line : g.lines) {
            EXPECT_EQ(bits::memberCount(line), c.k);
            EXPECT_TRUE(bits::within(line, g.cells()));
        }
    }
    int rows = 0, cols = 0;
    std::string error;
    EXPECT_TRUE(board::parseBoardName("1x256", rows, cols, error));
    EXPECT_EQ(rows * cols, 256);
    board::Geometry g;
    // 257 and 272 cells are past the limit of 256 that 1x256 just reaches. On 3x30 a line of 31
    // fits neither side, while one of 30 fills a row.
    EXPECT_FALSE(board::makeGeometry(1, 257, 2, g, error));
    EXPECT_FALSE(board::makeGeometry(16, 17, 5, g, error));
    EXPECT_NE(error.find("1 to 256 cells"), std::string::npos) << error;
    EXPECT_FALSE(board::makeGeometry(3, 30, 31, g, error));
    EXPECT_TRUE(board::makeGeometry(3, 30, 30, g, error)) << error;
}

}  // namespace
