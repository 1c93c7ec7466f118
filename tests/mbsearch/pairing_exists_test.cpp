// The existence search decides exactly whether a pairing exists: it is compared with a
// plain exhaustive search over the blocks of the lowest uncovered line, on random
// positions of every density, and it must never answer "none" where a pairing exists.
#include "pairing_exists.h"

#include <gtest/gtest.h>

#include <random>

#include "search_7x7.h"

namespace {

// Any block covering the lowest uncovered line is two free cells of that line, so
// trying all of them is complete.
bool pairingExists(CellSet avail, LineSet uncovered, LineSet live) {
    if (uncovered == 0) return true;
    const int j = lowestBit(uncovered);
    const CellSet on = LINES[j] & avail;
    for (CellSet xs = on; xs; xs &= xs - 1) {
        const int x = lowestBit(xs);
        for (CellSet ys = xs & (xs - 1); ys; ys &= ys - 1) {
            const int y = lowestBit(ys);
            const LineSet covered = live & CELL_LBITS[x] & CELL_LBITS[y];
            if (pairingExists(avail & ~cellBit(x) & ~cellBit(y), uncovered & ~covered, live)) {
                return true;
            }
        }
    }
    return false;
}

TEST(PairingExistence, AgreesWithExhaustiveSearch) {
    buildTables();
    std::mt19937_64 rng(99);
    PairingExistence existence(mbsearch_test::search().tables);
    int some = 0, none = 0, unknown = 0;
    for (int i = 0; i < 4000; ++i) {
        // Sparse boards with few live lines keep the exhaustive search small.
        CellSet free = 0, breaker = 0;
        const unsigned breakerPercent = 20 + static_cast<unsigned>(rng() % 40);
        for (int c = 0; c < BOARD_CELLS; ++c) {
            const unsigned u = static_cast<unsigned>(rng() % 100);
            if (u < breakerPercent) {
                breaker |= cellBit(c);
            } else if (u < breakerPercent + 15) {
                // Maker's cell: neither free nor blocking.
            } else {
                free |= cellBit(c);
            }
        }
        LineSet live = 0;
        for (std::size_t j = 0; j < LINES.size(); ++j) {
            if ((LINES[j] & breaker) == 0 && popcount(LINES[j] & free) >= 2 && rng() % 3 != 0) {
                live |= LineSet{1} << j;
            }
        }
        const bool expected = pairingExists(free, live, live);
        const auto answer = existence.decide(free, live, 1000000);
        if (answer == PairingExistence::Answer::unknown) {
            ++unknown;
        } else {
            ASSERT_EQ(answer == PairingExistence::Answer::some, expected)
                << "free " << free << " live " << live;
        }
        (expected ? some : none) += 1;
    }
    EXPECT_GT(some, 500);
    EXPECT_GT(none, 200);
    EXPECT_EQ(unknown, 0);
}

}  // namespace
