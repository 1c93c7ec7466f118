// The board's symmetries are those of the game (they map lines onto lines), they form a
// group (8 on a square, 4 on a rectangle), and their orbits are the classes of first
// cells; the answers the driver races are the search's own start moves.
#include "symmetry.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <set>
#include <stdexcept>
#include <vector>

#include "answers.h"
#include "support/lines_of_five.h"

namespace {

board::Geometry makeBoard(int rows, int cols, int k) {
    board::Geometry g;
    std::string error;
    EXPECT_TRUE(board::makeGeometry(rows, cols, k, g, error)) << error;
    return g;
}

std::vector<int> permutation(const Symmetry& sym, int s) {
    std::vector<int> p;
    for (int cell = 0; cell < sym.geometry().cells(); ++cell) p.push_back(sym.apply(s, cell));
    return p;
}

// On each board: every symmetry is a permutation that maps lines onto lines, they are
// distinct, closed under composition, and the classes are their orbits.
TEST(Symmetry, AGroupOfPermutationsThatKeepTheLinesOnEveryBoardShape) {
    struct Case {
        int rows, cols, k;
        int count;
        std::size_t classes;
    };
    const Case cases[] = {{7, 7, 5, 8, 10},
                          {4, 4, 3, 8, 3},
                          {8, 8, 5, 8, 10},
                          {4, 6, 4, 4, 6},
                          {3, 5, 3, 4, 6},
                          {1, 5, 2, 4, 3},
                          {2, 2, 2, 8, 1},
                          // Past 64 cells: the search's boards and the widest ones.
                          {9, 9, 5, 8, 15},
                          {9, 9, 4, 8, 15},
                          {10, 10, 5, 8, 15},
                          {12, 12, 6, 8, 21},
                          {15, 15, 5, 8, 36},
                          {16, 16, 5, 8, 36},
                          {16, 16, 2, 8, 36},
                          {8, 9, 5, 4, 20},
                          {3, 30, 5, 4, 30},
                          {10, 25, 5, 4, 65},
                          {1, 256, 5, 4, 128},
                          {256, 1, 3, 4, 128},
                          {2, 128, 4, 4, 64}};
    for (const Case& c : cases) {
        const board::Geometry g = makeBoard(c.rows, c.cols, c.k);
        const Symmetry sym(g);
        SCOPED_TRACE(g.name() + " k=" + std::to_string(c.k));
        ASSERT_EQ(sym.count(), c.count);
        const std::set<board::Cells> lines(g.lines.begin(), g.lines.end());
        std::set<std::vector<int>> group;
        for (int s = 0; s < sym.count(); ++s) {
            const auto p = permutation(sym, s);
            std::vector<int> sorted = p;
            std::sort(sorted.begin(), sorted.end());
            for (int cell = 0; cell < g.cells(); ++cell) ASSERT_EQ(sorted[cell], cell);
            for (const board::Cells& line : lines) {
                board::Cells image = 0;
                for (int cell = 0; cell < g.cells(); ++cell) {
                    if (bits::has(line, cell)) image |= board::Cells{1} << p[cell];
                }
                EXPECT_TRUE(lines.count(image)) << "symmetry " << s << " breaks a line";
            }
            group.insert(p);
        }
        // On a 1 x n or n x 1 board the mirror images coincide pairwise; elsewhere all differ.
        if (c.rows > 1 && c.cols > 1) {
            EXPECT_EQ(group.size(), static_cast<std::size_t>(c.count));
        }
        EXPECT_EQ(permutation(sym, 0), [&] {
            std::vector<int> id;
            for (int cell = 0; cell < g.cells(); ++cell) id.push_back(cell);
            return id;
        }());
        for (int a = 0; a < sym.count(); ++a) {
            for (int b = 0; b < sym.count(); ++b) {
                std::vector<int> ab;
                for (int cell = 0; cell < g.cells(); ++cell) {
                    ab.push_back(sym.apply(a, sym.apply(b, cell)));
                }
                EXPECT_TRUE(group.count(ab)) << a << " after " << b;
            }
        }
        EXPECT_EQ(sym.classes().size(), c.classes);
        std::vector<int> owner(static_cast<std::size_t>(g.cells()), -1);
        for (std::size_t k = 0; k < sym.classes().size(); ++k) {
            const CellClass& cl = sym.classes()[k];
            EXPECT_TRUE(std::is_sorted(cl.members.begin(), cl.members.end()));
            EXPECT_EQ(cl.members.front(), cl.representative);
            if (k > 0) {
                EXPECT_LT(sym.classes()[k - 1].representative, cl.representative);
            }
            for (int m : cl.members) {
                EXPECT_EQ(owner[m], -1) << "cell " << m << " in two classes";
                owner[m] = static_cast<int>(k);
                for (int s = 0; s < sym.count(); ++s) {
                    EXPECT_EQ(sym.classOf(sym.apply(s, m)), static_cast<int>(k));
                }
                EXPECT_EQ(sym.apply(sym.mapping(cl.representative, m), cl.representative), m);
            }
        }
        EXPECT_EQ(std::count(owner.begin(), owner.end(), -1), 0);
    }
}

// The number of classes on every board of up to 256 cells, against the count of the cells
// of one fundamental region: a quarter of a rectangle (ceil(R/2) ceil(C/2) cells), and of a
// square of side n a triangle of the quarter (m(m + 1)/2 cells, m = ceil(n/2)).
TEST(Symmetry, ClassCountsOfEveryBoardUpTo256Cells) {
    int boards = 0;
    for (int rows = 1; rows <= board::MAX_CELLS; ++rows) {
        for (int cols = 1; rows * cols <= board::MAX_CELLS; ++cols) {
            if (rows == 1 && cols == 1) continue;  // no line length fits
            const board::Geometry g = makeBoard(rows, cols, 2);
            const Symmetry sym(g);
            const int qr = (rows + 1) / 2, qc = (cols + 1) / 2;
            const std::size_t expected =
                static_cast<std::size_t>(rows == cols ? qr * (qr + 1) / 2 : qr * qc);
            ASSERT_EQ(sym.classes().size(), expected) << g.name();
            ASSERT_EQ(sym.count(), rows == cols ? 8 : 4) << g.name();
            std::size_t members = 0;
            for (const CellClass& c : sym.classes()) members += c.members.size();
            ASSERT_EQ(members, static_cast<std::size_t>(g.cells())) << g.name();
            ++boards;
        }
    }
    EXPECT_EQ(boards, 1465);  // every R x C of up to 256 cells but 1 x 1
}

TEST(Symmetry, TheTenClassesOf7x7) {
    const Symmetry& sym = standardSymmetry();
    // The geometry's lines are the lines of five built independently.
    const auto five = test_support::linesOfFive();
    EXPECT_EQ(std::set<board::Cells>(five.begin(), five.end()),
              std::set<board::Cells>(sym.geometry().lines.begin(), sym.geometry().lines.end()));
    std::vector<int> reps;
    std::map<std::size_t, int> sizes;
    for (const CellClass& c : sym.classes()) {
        reps.push_back(c.representative);
        ++sizes[c.members.size()];
    }
    EXPECT_EQ(reps, (std::vector<int>{0, 1, 2, 3, 8, 9, 10, 16, 17, 24}));
    EXPECT_EQ(sizes, (std::map<std::size_t, int>{{1, 1}, {4, 6}, {8, 3}}));
    EXPECT_EQ(sym.classOfCell(37).members, (std::vector<int>{9, 11, 15, 19, 29, 33, 37, 39}));
    std::set<int> corners;
    for (int s = 0; s < sym.count(); ++s) {
        corners.insert(sym.apply(s, 0));
        EXPECT_EQ(sym.apply(s, 24), 24);
    }
    EXPECT_EQ(corners, (std::set<int>{0, 6, 42, 48}));
    // A rectangle keeps its shape: 4x6 has no quarter turn, its corners form one class.
    const Symmetry wide(makeBoard(4, 6, 4));
    EXPECT_EQ(wide.classOfCell(0).members, (std::vector<int>{0, 5, 18, 23}));
    EXPECT_EQ(wide.mapping(0, 1), -1);
}

TEST(Symmetry, RefusesCellsAndSymmetriesOffTheBoard) {
    const Symmetry& sym = standardSymmetry();
    EXPECT_THROW(sym.apply(0, 49), std::out_of_range);
    EXPECT_THROW(sym.apply(0, -1), std::out_of_range);
    EXPECT_THROW(sym.apply(8, 0), std::out_of_range);
    EXPECT_THROW(sym.classOf(49), std::out_of_range);
    EXPECT_THROW(rootAnswers(sym.geometry(), 49), std::out_of_range);
}

// The start's move list: the dominated cells dropped, the rest by potential (a line
// through Maker's cell counts 2, any other 1), ties to the lower cell.
TEST(RootAnswers, TheSearchsOrderOfBreakersMoves) {
    const board::Geometry& g = board::standard7x7();
    const std::vector<int> centre = rootAnswers(g, 24);
    ASSERT_EQ(centre.size(), 48u);  // on the open board no cell dominates another
    EXPECT_EQ(std::vector<int>(centre.begin(), centre.begin() + 12),
              (std::vector<int>{16, 17, 18, 23, 25, 30, 31, 32, 10, 22, 26, 38}));
    const std::vector<int> corner = rootAnswers(g, 0);
    EXPECT_EQ(std::vector<int>(corner.begin(), corner.begin() + 9),
              (std::vector<int>{24, 16, 32, 17, 18, 23, 25, 30, 31}));
    EXPECT_EQ(corner.back(), 48);
    // Symmetric starts have symmetric lists up to the ties that the lower cell breaks.
    const Symmetry& sym = standardSymmetry();
    const std::vector<int> mirrored = rootAnswers(g, 6);
    std::multiset<int> image;
    for (int c : corner) image.insert(sym.apply(sym.mapping(0, 6), c));
    EXPECT_EQ(image, std::multiset<int>(mirrored.begin(), mirrored.end()));

    // On 1x4 with k = 2 the lines are the three pairs of neighbours. After Maker's 0, cell
    // 3 lies on one line, which cell 2 lies on too: 3 is dropped. Cell 1 ranks first: its
    // line through 0 counts 2.
    const board::Geometry row = makeBoard(1, 4, 2);
    EXPECT_EQ(rootAnswers(row, 0), (std::vector<int>{1, 2}));
}

// On 15x15 (225 cells, 572 lines, the line sets in nine words) from the centre: no cell
// dominates another, the eight neighbours come first (4 of their 20 lines pass the centre),
// and the list of a symmetric start is the image of this one.
TEST(RootAnswers, PastSixtyFourCells) {
    const board::Geometry g = makeBoard(15, 15, 5);
    const std::vector<int> centre = rootAnswers(g, 112);
    ASSERT_EQ(centre.size(), 224u);
    EXPECT_EQ(std::vector<int>(centre.begin(), centre.begin() + 8),
              (std::vector<int>{96, 97, 98, 111, 113, 126, 127, 128}));
    const Symmetry sym(g);
    const std::vector<int> corner = rootAnswers(g, 0), far = rootAnswers(g, 224);
    std::multiset<int> image;
    for (int c : corner) image.insert(sym.apply(sym.mapping(0, 224), c));
    EXPECT_EQ(image, std::multiset<int>(far.begin(), far.end()));
    // e5: on a1's diagonal and on 20 lines, as d4 answers a1 on 7x7; so l12 answers p16.
    EXPECT_EQ(corner.front(), 64);
    EXPECT_EQ(rootAnswers(makeBoard(16, 16, 5), 255).front(), 187);
    // On the 1 x 256 strip with lines of three after Maker's last cell: 253 lies on both
    // lines through 254 and one more, so 254 is dropped (and 0 and 1 by 2 at the other end),
    // 253 ranks first (its line through 255 counts 2), then the lowest cell on three lines.
    const std::vector<int> strip = rootAnswers(makeBoard(1, 256, 3), 255);
    ASSERT_EQ(strip.size(), 252u);
    EXPECT_EQ(std::vector<int>(strip.begin(), strip.begin() + 2), (std::vector<int>{253, 2}));
    for (const int dropped : {0, 1, 254}) {
        EXPECT_EQ(std::count(strip.begin(), strip.end(), dropped), 0) << dropped;
    }
    EXPECT_THROW(rootAnswers(g, 225), std::out_of_range);
}

}  // namespace
