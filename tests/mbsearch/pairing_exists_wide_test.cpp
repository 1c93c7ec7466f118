// The existence decision on a board whose groups hold four lines (8x8 with lines of five:
// every row, every column and the two long diagonals), where it lists choices of up to
// four blocks: compared with a plain exhaustive search on random positions, and every
// pairing it hands out for "some" checked block by block.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "exhaustive_pairing.h"
#include "geometry.h"
#include "pairing_exists.h"
#include "tables.h"

namespace {

using engine::cellBit;
using engine::CellSet;
using engine::lowestBit;
using engine::popcount;
using LineSet = LineSetOf<2>;
using Answer = engine::PairingExistence<2>::Answer;

TEST(ExistenceOnEightByEight, AgreesWithExhaustiveSearchAndHandsOutValidPairings) {
    board::Geometry g;
    std::string error;
    ASSERT_TRUE(board::makeGeometry(8, 8, 5, g, error)) << error;
    const engine::LineTables<2> t(g);
    engine::PairingExistence<2> existence(t);
    mbsearch_test::ExhaustivePairing<2> exhaustive(t);
    std::mt19937_64 rng(8);
    int some = 0, none = 0, fourLineGroups = 0;
    for (int i = 0; i < 600; ++i) {
        CellSet free = 0, breaker = 0;
        const unsigned breakerPercent = static_cast<unsigned>(rng() % 45);
        for (int c = 0; c < 64; ++c) {
            const unsigned u = static_cast<unsigned>(rng() % 100);
            if (u < breakerPercent) {
                breaker |= cellBit(c);
            } else if (u >= breakerPercent + 10) {
                free |= cellBit(c);
            }
        }
        LineSet live{};
        for (int j = 0; j < t.lineCount(); ++j) {
            if ((t.LINES[j] & breaker) == 0 && popcount(t.LINES[j] & free) >= 2 && rng() % 3 != 0) {
                live |= singleLine<LineSet>(j);
            }
        }
        // Rows with all four lines live, the case of choices of four blocks.
        for (int r = 0; r < 8; ++r) {
            int n = 0;
            for (int j = 0; j < t.lineCount(); ++j) {
                n += hasLine(live, j) && (t.LINES[j] & ~(CellSet{0xff} << (8 * r))) == 0;
            }
            fourLineGroups += n == 4;
        }
        const bool expected = exhaustive.exists(free, live);
        const Answer a = existence.decide(free, live, 1000000);
        ASSERT_NE(a, Answer::unknown) << "free " << free;
        ASSERT_EQ(a == Answer::some, expected) << "free " << free;
        if (a != Answer::some) {
            ++none;
            continue;
        }
        ++some;
        engine::Block blocks[engine::MAX_CELLS / 2];
        const int n = existence.pairingBlocks(blocks);
        CellSet used = 0;
        LineSet covered{};
        for (int b = 0; b < n; ++b) {
            const CellSet both = cellBit(blocks[b].a) | cellBit(blocks[b].b);
            ASSERT_EQ(popcount(both), 2);
            ASSERT_EQ(both & ~free, 0u) << "a block off the free cells";
            ASSERT_EQ(both & used, 0u) << "blocks share a cell";
            used |= both;
            covered |= t.CELL_LBITS[blocks[b].a] & t.CELL_LBITS[blocks[b].b];
        }
        ASSERT_FALSE(any(live & ~covered)) << "a live line left uncovered";
    }
    EXPECT_GT(some, 60);
    EXPECT_GT(none, 60);
    EXPECT_GT(fourLineGroups, 200);
    RecordProperty("some", some);
    RecordProperty("none", none);
    RecordProperty("fourLineGroups", fourLineGroups);
}

}  // namespace
