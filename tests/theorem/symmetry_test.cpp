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
    const Case cases[] = {{7, 7, 5, 8, 10}, {4, 4, 3, 8, 3}, {8, 8, 5, 8, 10}, {4, 6, 4, 4, 6},
                          {3, 5, 3, 4, 6},  {1, 5, 2, 4, 3}, {2, 2, 2, 8, 1}};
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
        // On a 1 x n board the mirror images coincide pairwise; elsewhere all differ.
        if (c.rows > 1) {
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

}  // namespace
