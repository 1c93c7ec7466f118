// The pairing finder: which line it branches on, in which order it tries blocks, how the
// budget counts dfs calls, and what it leaves in `blocks` and the counters on each exit.
#include "pairing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <initializer_list>
#include <random>
#include <vector>

#include "fixtures.h"
#include "positions.h"
#include "search_7x7.h"

namespace {

using mbsearch_test::cellsOf;
using mbsearch_test::linesOf;
using mbsearch_test::PositionRates;
using mbsearch_test::randomPosition;

using Blocks = std::vector<std::array<int, 2>>;

class Pairing : public mbsearch_test::FreshRunTest {
  protected:
    // Runs BF.find and checks the counters it must touch on every exit.
    bool find(const State& s, BlockList& blocks, std::int64_t budget) {
        const std::int64_t calls = pairCalls, found = pairFound;
        const bool ok = BF.find(s, blocks, budget);
        EXPECT_EQ(pairCalls - calls, 1);
        EXPECT_EQ(pairFound - found, ok ? 1 : 0);
        return ok;
    }
};

Blocks blocksOf(const BlockList& b) {
    Blocks out;
    for (int i = 0; i < b.count; ++i) out.push_back({b.items[i].a, b.items[i].b});
    return out;
}

// A position in which the given lines are live and the given cells free; every other
// cell of those lines is Maker's and every remaining cell Breaker's.
State onLines(std::initializer_list<int> lines, CellSet free) {
    State s;
    s.live = linesOf(lines);
    CellSet onLive = 0;
    for (int j : lines) onLive |= LINES[j];
    s.free = free;
    s.maker = onLive & ~free;
    return s;
}

// The finder as the rules read: the candidate table and the per-line candidate lists
// are built in full, and the available candidates of each visited line are listed anew.
struct ReferenceFinder {
    struct Candidate {
        CellSet cells;
        LineSet lines;
        std::array<int, 2> block;
    };
    std::vector<Candidate> candidates;
    std::vector<std::vector<int>> lineCandidates;
    std::int64_t nodeCount = 0, budget = 0;
    bool aborted = false;

    bool find(State s, Blocks& blocks, std::int64_t searchBudget) {
        if (s.live == 0) return true;
        candidates.clear();
        lineCandidates.assign(LINES.size(), {});
        std::vector<int> cells;
        for (int c = 0; c < BOARD_CELLS; ++c) {
            if (s.free & cellBit(c)) cells.push_back(c);
        }
        for (std::size_t i = 0; i < cells.size(); ++i) {
            for (std::size_t j = i + 1; j < cells.size(); ++j) {
                const LineSet l = s.live & CELL_LBITS[cells[i]] & CELL_LBITS[cells[j]];
                if (l == 0) continue;
                const int k = static_cast<int>(candidates.size());
                candidates.push_back(
                    {cellBit(cells[i]) | cellBit(cells[j]), l, {cells[i], cells[j]}});
                for (std::size_t line = 0; line < LINES.size(); ++line) {
                    if (l >> line & 1) lineCandidates[line].push_back(k);
                }
            }
        }
        for (std::size_t line = 0; line < LINES.size(); ++line) {
            if ((s.live >> line & 1) && lineCandidates[line].empty()) return false;
        }
        aborted = false;
        nodeCount = 0;
        budget = searchBudget;
        blocks.clear();
        return dfs(s.live, 0, blocks);
    }

    bool dfs(LineSet uncovered, CellSet used, Blocks& blocks) {
        ++nodeCount;
        if (nodeCount > budget) {
            aborted = true;
            return false;
        }
        if (uncovered == 0) return true;
        bool chosen = false;
        std::vector<int> best;
        for (std::size_t line = 0; line < LINES.size(); ++line) {
            if (!(uncovered >> line & 1)) continue;
            std::vector<int> available;
            for (int k : lineCandidates[line]) {
                if ((candidates[k].cells & used) == 0) available.push_back(k);
            }
            if (available.empty()) return false;
            if (available.size() == 1) {
                best = available;
                break;
            }
            if (!chosen || available.size() < best.size()) {
                chosen = true;
                best = available;
            }
        }
        std::stable_sort(best.begin(), best.end(), [&](int x, int y) {
            return popcount(uncovered & candidates[x].lines) >
                   popcount(uncovered & candidates[y].lines);
        });
        for (int k : best) {
            blocks.push_back(candidates[k].block);
            if (dfs(uncovered & ~candidates[k].lines, used | candidates[k].cells, blocks)) {
                return true;
            }
            blocks.pop_back();
            if (aborted) return false;
        }
        return false;
    }
};

// The triangle of lines 0 (row 0), 12 (column 0) and 13 (the anti-diagonal 4..28): each
// has three free cells, two of them shared with the other lines, so no two cells are
// alike and a pairing needs a choice on each line.
State triangle() {
    return onLines({0, 12, 13}, cellsOf({0, 1, 4, 7, 10, 28}));
}

TEST_F(Pairing, EarlyExitsLeaveBlocksAsPassed) {
    BlockList blocks;
    blocks.push(Block{5, 9});
    blocks.push(Block{11, 12});
    const Blocks passed = blocksOf(blocks);

    // No live line: success without a search.
    EXPECT_TRUE(find(State{cellsOf({0, 1}), 0, 0, true}, blocks, PAIRING_BUDGET));
    EXPECT_EQ(blocksOf(blocks), passed);

    // A live line with one free cell has no candidate block at all; no search is run,
    // so the node count of the previous search stays.
    ASSERT_TRUE(find(triangle(), blocks, PAIRING_BUDGET));
    const std::int64_t nodes = BF.nodeCount;
    blocks.clear();
    blocks.push(Block{5, 9});
    const State oneFree = onLines({0, 59}, cellsOf({0, 1, 48}));
    EXPECT_FALSE(find(oneFree, blocks, PAIRING_BUDGET));
    EXPECT_EQ(blocksOf(blocks), (Blocks{{5, 9}}));
    EXPECT_EQ(BF.nodeCount, nodes);
}

TEST_F(Pairing, ChoiceOfLineOrderOfBlocksAndBudget) {
    struct Case {
        const char* what;
        State s;
        Blocks blocks;
        std::int64_t calls;  // dfs calls of the search, the last one the success
    };
    const Case cases[] = {
        // Three lines with three candidates each: the lowest line, 0, is branched on, and
        // its equally good blocks are tried by (smaller, larger) cell: (0, 1) first. Then
        // 12 and 13 are forced. The blocks come in the order of choice, not sorted.
        {"ties go to the lower line and the lower block", triangle(),
         Blocks{{0, 1}, {7, 28}, {4, 10}}, 4},
        // Line 12 has a single candidate and is taken before line 0, which has six.
        {"a forced line goes first", onLines({0, 12}, cellsOf({1, 2, 3, 4, 7, 14})),
         Blocks{{7, 14}, {1, 2}}, 3},
        // The three horizontal lines of row 0: a block of two of the cells 2, 3, 4 lies on
        // all three and covers them at once, ahead of the lower blocks (0, 1), (0, 2)...
        {"blocks covering more lines first", onLines({0, 1, 2}, cellsOf({0, 1, 2, 3, 4, 5, 6})),
         Blocks{{2, 3}}, 2},
        // Lines 11, 19, 39, 57 have three free cells each; 11 is branched on. (24, 25)
        // fails in call 3, where 57 has one cell left. After (24, 26) and the forced (8, 16),
        // call 5 takes the forced line 39 at once, without looking at line 57, which has no
        // cell left: that shows only in call 6. (25, 26) then succeeds in call 9, with
        // (16, 24) covering both 19 and 57.
        {"a dead line behind a forced one shows a level deeper",
         onLines({11, 19, 39, 57}, cellsOf({8, 16, 24, 25, 26, 33, 40})),
         Blocks{{25, 26}, {33, 40}, {16, 24}}, 9},
    };
    for (const Case& c : cases) {
        BlockList blocks;
        EXPECT_TRUE(find(c.s, blocks, PAIRING_BUDGET)) << c.what;
        EXPECT_EQ(blocksOf(blocks), c.blocks) << c.what;
        EXPECT_EQ(BF.nodeCount, c.calls) << c.what;
        EXPECT_FALSE(BF.aborted) << c.what;

        // With budget b a search whose successful path ends at its b-th call succeeds;
        // with b - 1 that last call, though nothing is left to cover, exceeds the budget.
        blocks.clear();
        EXPECT_TRUE(find(c.s, blocks, c.calls)) << c.what;
        EXPECT_EQ(blocksOf(blocks), c.blocks) << c.what;
        for (std::int64_t budget :
             {c.calls - 1, std::int64_t{1}, std::int64_t{0}, std::int64_t{-5}}) {
            blocks.clear();
            blocks.push(Block{5, 9});
            EXPECT_FALSE(find(c.s, blocks, budget)) << c.what << ", budget " << budget;
            EXPECT_EQ(blocks.count, 0) << c.what << ", budget " << budget;
            EXPECT_TRUE(BF.aborted) << c.what << ", budget " << budget;
            EXPECT_EQ(BF.nodeCount, std::max<std::int64_t>(budget, 0) + 1)
                << c.what << ", budget " << budget;
        }
    }
}

TEST_F(Pairing, NoPairing) {
    const State cases[] = {
        // 0 and 1 are forced for line 0, 22 and 23 for line 9, and line 12 keeps only 7.
        onLines({0, 9, 12}, cellsOf({0, 1, 7, 22, 23})),
        // Both row-0 lines need cell 1.
        onLines({0, 1}, cellsOf({0, 1, 5})),
        // Lines 0 and 12 both need cell 0.
        onLines({0, 12}, cellsOf({0, 1, 7})),
    };
    for (const State& s : cases) {
        BlockList blocks;
        EXPECT_FALSE(find(s, blocks, PAIRING_BUDGET));
        EXPECT_EQ(blocks.count, 0);
    }
}

// Random positions at several densities. Dense ones give long searches that run into
// the budget; sparse ones give quick successes and failures. Maker is to move in each.
const PositionRates RATES = {{0.0, 0.1, 0.2, 0.3, 0.45}, {0.0, 0.1, 0.2}, {1.0, 0.5, 0.25}, false};

TEST_F(Pairing, SameSearchAsTheCandidateTables) {
    std::mt19937_64 rng(20240603);
    ReferenceFinder ref;
    int succeeded = 0, deep = 0, exhausted = 0, aborted = 0;
    for (int i = 0; i < 400; ++i) {
        const State s = randomPosition(rng, RATES);
        // A long search first, then budgets at and just below its length, a few tiny
        // ones and a random small one.
        Blocks full;
        const bool solvable = s.live != 0 && ref.find(s, full, 2000);
        std::vector<std::int64_t> budgets = {2000, 0, 1,
                                             2,    3, static_cast<std::int64_t>(rng() % 64) + 4};
        if (solvable) budgets.insert(budgets.end(), {ref.nodeCount, ref.nodeCount - 1});
        for (std::int64_t budget : budgets) {
            Blocks want;
            ref.nodeCount = -1;
            const bool expected = ref.find(s, want, budget);
            const bool searched = ref.nodeCount >= 0;
            BlockList got;
            BF.nodeCount = -1;
            ASSERT_EQ(find(s, got, budget), expected) << "position " << i << ", budget " << budget;
            ASSERT_EQ(blocksOf(got), want) << "position " << i << ", budget " << budget;
            if (expected) {
                // A success is the same path after the same calls.
                if (searched) {
                    ASSERT_EQ(BF.nodeCount, ref.nodeCount)
                        << "position " << i << ", budget " << budget;
                    ASSERT_FALSE(BF.aborted) << "position " << i << ", budget " << budget;
                }
            } else if (searched && BF.nodeCount > 0) {
                // The finder may know a failure without searching, when it can tell that
                // no pairing exists; then it makes no dfs call and nodeCount is 0.
                // A failure that it searched out ends the same way: the same calls when
                // the choices ran out, a call past the budget when the budget did.
                ASSERT_EQ(BF.aborted, ref.aborted) << "position " << i << ", budget " << budget;
                if (ref.aborted) {
                    ASSERT_EQ(BF.nodeCount, budget + 1)
                        << "position " << i << ", budget " << budget;
                } else {
                    ASSERT_EQ(BF.nodeCount, ref.nodeCount)
                        << "position " << i << ", budget " << budget;
                }
            }
            if (searched && budget == 2000) {
                succeeded += expected;
                deep += expected && ref.nodeCount > 20;
                exhausted += !expected && !ref.aborted;
                aborted += ref.aborted;
            }
        }
    }
    // The sample covers quick and long successes, exhausted choices and budgets.
    EXPECT_GT(succeeded, 50);
    EXPECT_GT(deep, 10);
    EXPECT_GT(exhausted, 10);
    EXPECT_GT(aborted, 10);
}

TEST_F(Pairing, EveryFailedSearchEmptiesBlocksAndStopsAtTheBudget) {
    // No pairing: line 0 forces (0, 1), line 9 then forces (22, 23), and line 12 has no
    // cell left. The finder sees that no pairing can exist without searching, and still
    // empties the list it was given.
    BlockList blocks;
    blocks.push(Block{5, 9});
    BF.nodeCount = -1;
    EXPECT_FALSE(find(onLines({0, 9, 12}, cellsOf({0, 1, 7, 22, 23})), blocks, PAIRING_BUDGET));
    EXPECT_EQ(blocks.count, 0);
    EXPECT_FALSE(BF.aborted);

    // A search cut by its budget stops at the call past it, whether that call is made or
    // found among the sub-searches that failed before.
    std::mt19937_64 rng(7);
    int cut = 0;
    for (int i = 0; i < 3000 && cut < 20; ++i) {
        const State s = randomPosition(rng, RATES);
        BlockList full;
        // (With no live line the finder succeeds at once and leaves nodeCount alone.)
        if (s.live == 0 || !BF.find(s, full, PAIRING_BUDGET) || BF.nodeCount < 40) continue;
        const std::int64_t budget = BF.nodeCount / 2;
        EXPECT_FALSE(find(s, blocks, budget));
        EXPECT_TRUE(BF.aborted);
        EXPECT_EQ(BF.nodeCount, budget + 1);
        EXPECT_EQ(blocks.count, 0);
        ++cut;
    }
    EXPECT_EQ(cut, 20);
}

}  // namespace
