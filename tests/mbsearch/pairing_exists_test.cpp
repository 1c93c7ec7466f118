// The existence decision is exact: it is compared with a plain exhaustive search over the
// blocks of the lowest uncovered line, on random positions of every density and on walks
// through related positions (as a search meets them, so that the failing cores it keeps
// come into play), and it must never answer "none" where a pairing exists, in particular
// not on positions that lie just outside a core it stored.
#include "pairing_exists.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "exhaustive_pairing.h"
#include "fixtures.h"
#include "positions.h"
#include "search_7x7.h"

namespace {

using mbsearch_test::cellsOf;
using mbsearch_test::linesOf;
using Answer = PairingExistence::Answer;

class Existence : public mbsearch_test::TablesTest {
  protected:
    // Decides the position with `existence` and the exhaustive search; a decision other
    // than "unknown" must agree. Returns the exhaustive answer.
    bool check(PairingExistence& existence, CellSet free, LineSet live, const char* what) {
        const bool expected = exhaustive_.exists(free, live);
        const Answer a = existence.decide(free, live, 1000000);
        EXPECT_NE(a, Answer::unknown) << what << ": free " << free << " live " << live;
        if (a != Answer::unknown) {
            EXPECT_EQ(a == Answer::some, expected) << what << ": free " << free << " live " << live;
        }
        return expected;
    }

    mbsearch_test::ExhaustivePairing<1> exhaustive_{mbsearch_test::search().tables};
};

TEST_F(Existence, AgreesWithExhaustiveSearchOnRandomPositions) {
    std::mt19937_64 rng(99);
    PairingExistence existence(mbsearch_test::search().tables);
    int some = 0, none = 0;
    for (int i = 0; i < 10000; ++i) {
        // From nearly full boards with few live lines to sparse ones with many.
        CellSet free = 0, breaker = 0;
        const unsigned breakerPercent = static_cast<unsigned>(rng() % 60);
        for (int c = 0; c < BOARD_CELLS; ++c) {
            const unsigned u = static_cast<unsigned>(rng() % 100);
            if (u < breakerPercent) {
                breaker |= cellBit(c);
            } else if (u >= breakerPercent + 15) {
                free |= cellBit(c);  // else Maker's: neither free nor blocking
            }
        }
        // Boards with few Breaker cells keep fewer of their many lines live.
        const unsigned keep = (breakerPercent < 25 ? 3 : 1) + static_cast<unsigned>(rng() % 3);
        LineSet live = 0;
        for (std::size_t j = 0; j < LINES.size(); ++j) {
            if ((LINES[j] & breaker) == 0 && popcount(LINES[j] & free) >= 2 && rng() % keep == 0) {
                live |= LineSet{1} << j;
            }
        }
        (check(existence, free, live, "random") ? some : none) += 1;
        if (HasFailure()) return;
    }
    EXPECT_GT(some, 2000);
    EXPECT_GT(none, 400);
}

// Walks as a search does: from a position, Maker or Breaker takes a free cell, and now
// and then the walk steps back to an earlier position. Every position is decided by one
// object, which keeps its cores throughout; so later positions meet the cores of earlier
// ones. Each position that a search decided "none" is also probed just outside its core:
// with one of its fixed cells free, and with one of its lines dead.
TEST_F(Existence, AgreesWithExhaustiveSearchAlongWalks) {
    std::mt19937_64 rng(2024);
    int positions = 0, refutedByCore = 0, outside = 0, outsideWithPairing = 0;
    for (int walk = 0; walk < 40; ++walk) {
        PairingExistence existence(mbsearch_test::search().tables);
        // The start: random cells taken, Breaker's more often, so that the exhaustive
        // search stays small; every line without a Breaker cell is live.
        State s{BOARD_MASK, allLines(), 0, false};
        const int taken = 8 + static_cast<int>(rng() % 16);
        std::vector<State> path;
        auto play = [&](State p, bool maker) {
            std::vector<int> cells;
            for (CellSet f = p.free; f; f &= f - 1) cells.push_back(lowestBit(f));
            if (cells.empty()) return p;
            const int c = cells[rng() % cells.size()];
            p.free &= ~cellBit(c);
            if (maker) {
                p.maker |= cellBit(c);
            } else {
                p.live &= ~CELL_LBITS[c];
            }
            return p;
        };
        for (int i = 0; i < taken; ++i) s = play(s, rng() % 3 == 0);
        for (int step = 0; step < 150 && s.free; ++step) {
            const std::int64_t before = existence.coreRefutations();
            const bool expected = check(existence, s.free, s.live, "walk");
            ++positions;
            if (HasFailure()) return;
            if (existence.coreRefutations() > before) {
                ++refutedByCore;
            } else if (!expected) {
                // The core just stored: its lines and the cells of them not free.
                const LineSet core = existence.coreLines();
                ASSERT_NE(core, 0);
                ASSERT_EQ(core & ~s.live, 0);
                CellSet fixed = 0;
                for (LineSet l = core; l; l &= l - 1) fixed |= LINES[lowestBit(l)];
                fixed &= ~s.free;
                // The core refutes the position itself again.
                const std::int64_t again = existence.coreRefutations();
                EXPECT_EQ(existence.decide(s.free, s.live, 1000000), Answer::none);
                EXPECT_EQ(existence.coreRefutations(), again + 1);
                for (CellSet f = fixed; f; f &= f - 1) {
                    outsideWithPairing +=
                        check(existence, s.free | (f & (~f + 1)), s.live, "one more free cell");
                    ++outside;
                }
                for (LineSet l = core; l; l &= l - 1) {
                    outsideWithPairing +=
                        check(existence, s.free, s.live & ~(l & (~l + 1)), "one line fewer");
                    ++outside;
                }
                if (HasFailure()) return;
            }
            // Forward mostly; back to an earlier position (a sibling next) now and then.
            if (!path.empty() && rng() % 4 == 0) {
                s = path[rng() % path.size()];
                path.resize(path.size() / 2);
            } else {
                path.push_back(s);
                s = play(s, rng() % 2 == 0);
            }
        }
    }
    EXPECT_GT(positions, 4000);
    EXPECT_GT(refutedByCore, 1000);
    EXPECT_GT(outside, 1000);
    EXPECT_GT(outsideWithPairing, 300);
}

// A core of two lines that both need cell 0. One more free cell, or one line fewer, and a
// pairing exists: the core must not refute those positions, though they share its lines or
// its cells. Cells and lines it does not name change nothing.
TEST_F(Existence, ACoreRefutesOnlyWhereItsLinesAreLiveAndItsFixedCellsTaken) {
    // Line 0 is cells 0-4 and line 12 cells 0, 7, 14, 21, 28.
    ASSERT_EQ(LINES[0], cellsOf({0, 1, 2, 3, 4}));
    ASSERT_EQ(LINES[12], cellsOf({0, 7, 14, 21, 28}));
    const LineSet live = linesOf({0, 12});
    const CellSet free = cellsOf({0, 1, 7, 40});
    PairingExistence existence(mbsearch_test::search().tables);
    EXPECT_EQ(existence.decide(free, live, 1000), Answer::none);
    EXPECT_EQ(existence.coreLines(), live);
    EXPECT_EQ(existence.coreRefutations(), 0);

    struct Case {
        const char* what;
        CellSet free;
        LineSet live;
        Answer answer;
        bool byCore;
    };
    const Case cases[] = {
        {"the same position", free, live, Answer::none, true},
        {"a cell fewer", free & ~cellBit(7), live, Answer::none, true},
        {"a cell off the core's lines freed", free | cellBit(48), live, Answer::none, true},
        {"another line live", free | cellBit(48) | cellBit(47), live | linesOf({59}), Answer::none,
         true},
        {"one more free cell on line 0", free | cellBit(2), live, Answer::some, false},
        {"one more free cell on line 12", free | cellBit(14), live, Answer::some, false},
        {"line 12 dead", free, linesOf({0}), Answer::some, false},
        {"line 0 dead", free, linesOf({12}), Answer::some, false},
    };
    for (const Case& c : cases) {
        const std::int64_t before = existence.coreRefutations();
        EXPECT_EQ(existence.decide(c.free, c.live, 1000), c.answer) << c.what;
        EXPECT_EQ(existence.coreRefutations() - before, c.byCore ? 1 : 0) << c.what;
    }
}

TEST_F(Existence, GivesUpAtItsCap) {
    // The empty board but for Maker's corner cell has no pairing; it takes many nodes.
    const CellSet free = BOARD_MASK & ~cellBit(0);
    PairingExistence existence(mbsearch_test::search().tables);
    EXPECT_EQ(existence.decide(free, allLines(), 10), Answer::unknown);
    EXPECT_EQ(existence.coresStored(), 0);
    // Decided, it leaves a core that answers at once.
    ASSERT_EQ(existence.decide(free, allLines(), 1000000), Answer::none);
    EXPECT_EQ(existence.coresStored(), 1);
    EXPECT_EQ(existence.decide(free, allLines(), 10), Answer::none);
    EXPECT_EQ(existence.coreRefutations(), 1);
}

}  // namespace
