// terminalCheck: the order of its tests, and the node, zone and counters of each outcome.
#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "fixtures.h"
#include "lines.h"
#include "nodes.h"
#include "positions.h"
#include "search_7x7.h"

namespace {

using mbsearch_test::cellsOf;
using mbsearch_test::position;

using Blocks = std::vector<std::array<int, 2>>;

class Terminal : public mbsearch_test::FreshRunTest {};

// Row r, columns 0..k-1.
CellSet rowStart(int r, int k) {
    CellSet s = 0;
    // Cells are numbered row by row, so rowStart(2, 3) is {14, 15, 16} and k = 0 gives the empty
    // set. A k above 7 would run on into the next row.
    for (int c = 0; c < k; ++c) s |= cellBit(r * 7 + c);
    return s;
}

// The order is used below: a value's position picks the expected node kind from an array, so the
// two must change together.
enum class Outcome { undecided, maker_win, all_blocked, pairing_terminal, potential_terminal };

// Several positions would satisfy more than one test, so the outcome shows which test ran first.
// The counters confirm it: a completed line or a position without live lines must be settled
// before the pairing finder is called at all.
TEST_F(Terminal, OutcomesInOrderOfTheTests) {
    // In the cases that expect the base zone back, 5 and 6 are neither free cells nor block cells.
    // Finding them in the result shows that the zone passed in was kept and added to.
    const CellSet base = cellsOf({5, 6});
    const CellSet row0 = rowStart(0, 5);
    // Lines 0 (row 0), 12 (column 0) and 13 (anti-diagonal 4..28), two Maker cells each,
    // three free cells each, and the free cell 48 on no live line. Potential 12.
    const CellSet triangleMaker = cellsOf({2, 3, 14, 21, 16, 22});
    const CellSet triangleFree = cellsOf({0, 1, 4, 7, 10, 28, 48});
    const Blocks triangleBlocks = {{0, 1}, {7, 28}, {4, 10}};
    const CellSet triangleBlockCells = cellsOf({0, 1, 7, 28, 4, 10});
    // Rows 0, 2, 3, 4 and 6 from column 0, holding 4, 3, 0, 2 and 1 Maker cells: the
    // potential is 16 + 8 + 1 + 4 + 2 = 31, and one more Maker cell on row 3 makes it 32.
    // Row 0 has a single free cell, so no pairing exists.
    const CellSet fiveRowsMaker = rowStart(0, 4) | rowStart(2, 3) | rowStart(4, 2) | rowStart(6, 1);
    // Rows 1 and 5 and columns 5 and 6 are left to Breaker. Five consecutive rows always include
    // row 1 or row 5, so no column or diagonal line is live, and the five row starts are the only
    // terms in the potential.
    const CellSet fiveRowsCells =
        rowStart(0, 5) | rowStart(2, 5) | rowStart(3, 5) | rowStart(4, 5) | rowStart(6, 5);
    // Lines 0 and 59 with four Maker cells each: potential exactly 32.
    const CellSet twoFoursMaker = cellsOf({0, 1, 2, 3, 44, 45, 46, 47});

    // The first fields are the arguments of terminalCheck; those from outcome on are what it must
    // return, record and count.
    struct Case {
        const char* what;
        State s;
        bool makerToMove;
        CellSet baseZone;
        Outcome outcome;
        CellSet zone;
        Blocks blocks;
        int pairCalls, pairFound, potentialTerms;
    };
    // The potential checks after the table pick entries 8 and 9 by index, so a case inserted
    // before them shifts those indices.
    const Case cases[] = {
        {"a live line wholly Maker's, Maker to move",
         position(row0, cellsOf({5, 6, 7}), false),
         true,
         base,
         Outcome::maker_win,
         0,
         {},
         0,
         0,
         0},
        {"a live line wholly Maker's, Breaker to move",
         position(row0, cellsOf({5, 6, 7}), true),
         false,
         base,
         Outcome::maker_win,
         0,
         {},
         0,
         0,
         0},
        {"no live line",
         State{cellsOf({8, 9}), 0, cellsOf({1}), false},
         true,
         base,
         Outcome::all_blocked,
         base,
         {},
         0,
         0,
         0},
        {"no live line, empty base zone",
         State{cellsOf({8, 9}), 0, 0, true},
         false,
         0,
         Outcome::all_blocked,
         0,
         {},
         0,
         0,
         0},
        {"pairing, Maker to move", position(triangleMaker, triangleFree, false), true, base,
         Outcome::pairing_terminal, base | triangleBlockCells, triangleBlocks, 1, 1, 0},
        // The potential is below 32 too, but the pairing comes first and its zone holds
        // only the blocks, not the free cell 48.
        {"pairing before potential, Breaker to move", position(triangleMaker, triangleFree, true),
         false, base, Outcome::pairing_terminal, base | triangleBlockCells, triangleBlocks, 1, 1,
         0},
        {"Maker to move, no pairing, potential 16",
         position(rowStart(0, 4), cellsOf({4}), false),
         true,
         base,
         Outcome::undecided,
         0,
         {},
         1,
         0,
         0},
        // The side to move comes from the argument, not from the position.
        {"Breaker to move, potential 16",
         position(rowStart(0, 4), cellsOf({4, 40}), false),
         false,
         base,
         Outcome::potential_terminal,
         base | cellsOf({4, 40}),
         {},
         1,
         0,
         1},
        {"Breaker to move, potential 31",
         position(fiveRowsMaker, fiveRowsCells & ~fiveRowsMaker, true),
         false,
         0,
         Outcome::potential_terminal,
         fiveRowsCells & ~fiveRowsMaker,
         {},
         1,
         0,
         1},
        {"Breaker to move, potential 32 with five rows",
         position(fiveRowsMaker | cellBit(21), fiveRowsCells & ~fiveRowsMaker & ~cellBit(21), true),
         false,
         0,
         Outcome::undecided,
         0,
         {},
         1,
         0,
         0},
        {"Breaker to move, two fours",
         position(twoFoursMaker, cellsOf({4, 48}), true),
         false,
         base,
         Outcome::undecided,
         0,
         {},
         1,
         0,
         0},
    };
    // Confirms that the two positions really lie on either side of the threshold: cell 21 raises
    // row 3 from 1 to 2, so 31 becomes 32. Without this, a slip in the cells could leave the
    // boundary untested.
    ASSERT_EQ(potential(fiveRowsMaker, cases[8].s.live), 31);
    ASSERT_EQ(potential(fiveRowsMaker | cellBit(21), cases[9].s.live), 32);
    for (const Case& c : cases) {
        // Each case needs an empty tree and zeroed counters, since it expects node index 0 and
        // exact counts.
        resetRun();
        const Res r = terminalCheck(c.s, c.makerToMove, c.baseZone);
        EXPECT_EQ(pairCalls, c.pairCalls) << c.what;
        EXPECT_EQ(pairFound, c.pairFound) << c.what;
        // Counts only the positions this test decides, so it stays 0 at a potential of 32.
        EXPECT_EQ(potentialTerms, c.potentialTerms) << c.what;
        if (c.outcome == Outcome::undecided) {
            EXPECT_EQ(r.node, -1) << c.what;
            EXPECT_FALSE(r.breakerWins) << c.what;
            // Every bit is set, including those beyond the 49 cells, so an undecided result puts
            // no limit on the zone.
            EXPECT_EQ(r.zone, ~CellSet{0}) << c.what;
            EXPECT_EQ(NODES.size(), 0u) << c.what;
            continue;
        }
        // Fatal, like the next check, because NODES[0] is read right after them.
        ASSERT_EQ(r.node, 0) << c.what;
        ASSERT_EQ(NODES.size(), 1u) << c.what;
        const Node& n = NODES[0];
        // Indexed by Outcome. The first entry only fills the place of undecided, which has already
        // left the loop body.
        const Kind kinds[] = {Kind::maker_win, Kind::maker_win, Kind::all_blocked,
                              Kind::pairing_terminal, Kind::potential_terminal};
        EXPECT_EQ(n.kind, kinds[static_cast<int>(c.outcome)]) << c.what;
        EXPECT_EQ(r.breakerWins, c.outcome != Outcome::maker_win) << c.what;
        EXPECT_EQ(r.zone, c.zone) << c.what;
        EXPECT_EQ(n.zone, c.zone) << c.what;
        EXPECT_EQ(n.state(), c.s) << c.what;
        EXPECT_EQ(n.move, -1) << c.what;
        EXPECT_EQ(n.removed, 0u) << c.what;
        EXPECT_EQ(childrenOf(n), nullptr) << c.what;
        Blocks blocks;
        // A null pointer leaves the list empty, which is what every case but the pairings expects.
        if (const Block* b = blocksOf(n)) {
            for (int i = 0; i < n.count; ++i) blocks.push_back({b[i].a, b[i].b});
        }
        EXPECT_EQ(blocks, c.blocks) << c.what;
    }
}

// There is no reset inside the loop, so the indices run on as 0, 1, 2. The three decided positions
// end in three different tests: no live line, a completed line, and the potential.
TEST_F(Terminal, EachDecisionAppendsOneNode) {
    // Decided checks one after another get the next indices; undecided ones take none.
    const State decided[] = {
        State{cellsOf({8}), 0, 0, true},
        position(rowStart(0, 5), cellsOf({5}), false),
        position(rowStart(0, 4), cellsOf({4}), true),
    };
    // The same cells as the last decided position, but with Maker to move. Row 0 has one free cell
    // and so no pairing, and the potential of 16 counts only when Breaker is to move.
    const State undecided = position(rowStart(0, 4), cellsOf({4}), false);
    std::int32_t next = 0;
    for (const State& s : decided) {
        EXPECT_EQ(terminalCheck(undecided, true, 0).node, -1);
        EXPECT_EQ(NODES.size(), static_cast<std::size_t>(next));
        // The new node's index equals the number of nodes before the call, so next is compared
        // first and raised afterwards.
        EXPECT_EQ(terminalCheck(s, !s.breakerToMove, 0).node, next);
        ++next;
        EXPECT_EQ(NODES.size(), static_cast<std::size_t>(next));
    }
}

}  // namespace
