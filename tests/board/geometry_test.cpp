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
    std::vector<board::Cells> reference;
    for (const std::uint64_t line : test_support::linesOfFive()) reference.push_back(line);
    std::sort(reference.begin(), reference.end());
    const board::Geometry& g = board::standard7x7();
    ASSERT_EQ(g.lineCount(), 60);
    EXPECT_EQ(g.lineWords(), 1);
    EXPECT_EQ(reference, g.lines);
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
    const Case cases[] = {{8, 8, 5, 96, 2}, {8, 8, 4, 130, 3}, {8, 8, 2, 210, 4}, {4, 4, 4, 10, 1},
                          {3, 3, 3, 8, 1},  {1, 5, 3, 3, 1},   {2, 6, 2, 26, 1},  {4, 6, 5, 8, 1}};
    for (const Case& c : cases) {
        board::Geometry g;
        std::string error;
        ASSERT_TRUE(board::makeGeometry(c.rows, c.cols, c.k, g, error)) << error;
        EXPECT_EQ(g.lineCount(), c.lines) << c.rows << "x" << c.cols << " k=" << c.k;
        EXPECT_EQ(g.lineWords(), c.words);
        for (std::size_t j = 1; j < g.lines.size(); ++j) EXPECT_LT(g.lines[j - 1], g.lines[j]);
        for (const board::Cells& line : g.lines) EXPECT_EQ(bits::memberCount(line), c.k);
    }
}

TEST(Geometry, RefusesBoardsOutOfRange) {
    const int cases[][3] = {{17, 16, 5}, {0, 5, 2}, {8, 8, 1}, {8, 8, 9}, {4, 6, 7}, {257, 1, 2}};
    for (const auto& c : cases) {
        board::Geometry g;
        std::string error;
        EXPECT_FALSE(board::makeGeometry(c[0], c[1], c[2], g, error)) << c[0] << "x" << c[1];
        EXPECT_FALSE(error.empty());
    }
}

TEST(Cells, NamesAndNumbers) {
    const board::Geometry& g = board::standard7x7();
    std::string error;
    EXPECT_EQ(board::cellName(g, 0), "a1");
    EXPECT_EQ(board::cellName(g, 24), "d4");
    EXPECT_EQ(board::cellName(g, 48), "g7");
    EXPECT_EQ(board::parseCell(g, "D4", error), 24);
    EXPECT_EQ(board::parseCell(g, "31", error), 31);
    for (const char* bad : {"h1", "a8", "a0", "49", "", "x", "d", "4d", "d4x"}) {
        EXPECT_EQ(board::parseCell(g, bad, error), -1) << bad;
    }
}

TEST(Cells, Positions) {
    const board::Geometry& g = board::standard7x7();
    board::Position p;
    std::string error;
    ASSERT_TRUE(board::parsePosition(g, "maker=d4,c3 breaker=e5,a1", p, error)) << error;
    EXPECT_EQ(p.maker, (1ULL << 24) | (1ULL << 16));
    EXPECT_EQ(p.breaker, (1ULL << 32) | 1ULL);
    EXPECT_FALSE(p.breakerToMove);
    EXPECT_EQ(board::positionText(g, p), "maker=c3,d4 breaker=a1,e5 tomove=maker");
    ASSERT_TRUE(board::parsePosition(g, "maker=24", p, error)) << error;
    EXPECT_TRUE(p.breakerToMove);
    ASSERT_TRUE(board::parsePosition(g, "", p, error)) << error;
    EXPECT_FALSE(p.breakerToMove);
    ASSERT_TRUE(board::parsePosition(g, "tomove=breaker", p, error)) << error;
    EXPECT_TRUE(p.breakerToMove);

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
