// The board's symmetries are those of the game (they map lines of five onto lines of
// five), they form a group of eight, and their orbits are the ten classes of first cells.
#include "symmetry.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <set>
#include <stdexcept>
#include <vector>

#include "support/lines_of_five.h"

namespace {

// The lines of five on 7x7 as a set, where the image of a line can be looked up.
std::set<std::uint64_t> lineSet() {
    const std::vector<std::uint64_t> lines = test_support::linesOfFive();
    return std::set<std::uint64_t>(lines.begin(), lines.end());
}

std::vector<int> permutation(int s) {
    std::vector<int> p;
    for (int cell = 0; cell < BOARD_CELLS; ++cell) p.push_back(transformCell(s, cell));
    return p;
}

TEST(Symmetry, EightDistinctPermutationsClosedUnderCompositionThatKeepTheLines) {
    const auto lines = lineSet();
    ASSERT_EQ(lines.size(), 60u);
    std::set<std::vector<int>> group;
    for (int s = 0; s < SYMMETRY_COUNT; ++s) {
        const auto p = permutation(s);
        std::vector<int> sorted = p;
        std::sort(sorted.begin(), sorted.end());
        for (int cell = 0; cell < BOARD_CELLS; ++cell)
            ASSERT_EQ(sorted[cell], cell) << "symmetry " << s;
        for (std::uint64_t line : lines) {
            std::uint64_t image = 0;
            for (int cell = 0; cell < BOARD_CELLS; ++cell) {
                if (line >> cell & 1) image |= std::uint64_t{1} << p[cell];
            }
            EXPECT_TRUE(lines.count(image)) << "symmetry " << s << " breaks a line";
        }
        group.insert(p);
    }
    EXPECT_EQ(group.size(), 8u);
    EXPECT_EQ(permutation(0), [] {
        std::vector<int> id;
        for (int cell = 0; cell < BOARD_CELLS; ++cell) id.push_back(cell);
        return id;
    }());
    for (int a = 0; a < SYMMETRY_COUNT; ++a) {
        for (int b = 0; b < SYMMETRY_COUNT; ++b) {
            std::vector<int> ab;
            for (int cell = 0; cell < BOARD_CELLS; ++cell)
                ab.push_back(transformCell(a, transformCell(b, cell)));
            EXPECT_TRUE(group.count(ab)) << a << " after " << b;
        }
    }
    // A corner goes to every corner, the centre stays.
    std::set<int> corners;
    for (int s = 0; s < SYMMETRY_COUNT; ++s) {
        corners.insert(transformCell(s, 0));
        EXPECT_EQ(transformCell(s, 24), 24);
    }
    EXPECT_EQ(corners, (std::set<int>{0, 6, 42, 48}));
}

TEST(Symmetry, TenClassesOfSizesOneFourAndEightCoverTheBoardOnce) {
    const auto& classes = cellClasses();
    std::vector<int> reps;
    std::map<std::size_t, int> sizes;
    std::vector<int> owner(BOARD_CELLS, -1);
    for (std::size_t k = 0; k < classes.size(); ++k) {
        const CellClass& c = classes[k];
        reps.push_back(c.representative);
        ++sizes[c.members.size()];
        EXPECT_TRUE(std::is_sorted(c.members.begin(), c.members.end()));
        EXPECT_EQ(c.members.front(), c.representative);
        for (int m : c.members) {
            EXPECT_EQ(owner[m], -1) << "cell " << m << " in two classes";
            owner[m] = static_cast<int>(k);
            EXPECT_EQ(classIndexOf(m), static_cast<int>(k));
            for (int s = 0; s < SYMMETRY_COUNT; ++s) {
                EXPECT_EQ(classIndexOf(transformCell(s, m)), static_cast<int>(k));
            }
        }
    }
    EXPECT_EQ(std::count(owner.begin(), owner.end(), -1), 0);
    EXPECT_EQ(reps, (std::vector<int>{0, 1, 2, 3, 8, 9, 10, 16, 17, 24}));
    EXPECT_EQ(sizes, (std::map<std::size_t, int>{{1, 1}, {4, 6}, {8, 3}}));
    EXPECT_EQ(classes[classIndexOf(9)].members, (std::vector<int>{9, 11, 15, 19, 29, 33, 37, 39}));
}

TEST(Symmetry, RefusesCellsAndSymmetriesOffTheBoard) {
    EXPECT_THROW(transformCell(0, 49), std::out_of_range);
    EXPECT_THROW(transformCell(0, -1), std::out_of_range);
    EXPECT_THROW(transformCell(8, 0), std::out_of_range);
    EXPECT_THROW(classIndexOf(49), std::out_of_range);
}

}  // namespace
