// Proof-tree nodes and the transposition table: node indices and fields, the packing of
// children entries, the key hash, and how AND entries store and give back their zones.
#include <gtest/gtest.h>

#include <limits>
#include <string_view>
#include <vector>

#include "fixtures.h"
#include "nodes.h"
#include "positions.h"
#include "search.h"
#include "search_7x7.h"
#include "tt.h"

namespace {

using mbsearch_test::cellsOf;
using mbsearch_test::position;

class NodesTT : public mbsearch_test::FreshRunTest {
  protected:
    void TearDown() override { resetRun(); }
};

// Lines 0, 12 and 13 with two Maker cells and three free cells each. No two free cells
// lie on the same lines, so the reduction leaves it as it is, and it has a pairing.
State triangle(bool breakerToMove) {
    return position(cellsOf({2, 3, 14, 16, 21, 22}), cellsOf({0, 1, 4, 7, 10, 28}), breakerToMove);
}

// Cells that are neither free nor Maker's and lie on no live line of s.
std::vector<int> deadCellsOutside(const State& s) {
    std::vector<int> out;
    for (int c = 0; c < BOARD_CELLS; ++c) {
        if (!((s.free | s.maker) & cellBit(c)) && (CELL_LBITS[c] & s.live) == 0) out.push_back(c);
    }
    return out;
}

TEST_F(NodesTT, KeyHash) {
    const std::uint64_t m = 0x9e3779b97f4a7c15ULL;
    struct Case {
        Key key;
        std::uint64_t hash;
    };
    const Case cases[] = {
        {Key{0, 0, 0, 0}, 0},
        {Key{0, 0, 0, 1}, 1},
        {Key{1, 0, 0, 0}, m ^ (m >> 32)},
        {Key{0, 1, 0, 0}, std::uint64_t{1} << 17},
        {Key{0, 0, 1, 0}, (std::uint64_t{1} << 37) + (std::uint64_t{1} << 5)},
        // Rotations, not shifts: the top bits of live and maker come round to the bottom.
        {Key{0, std::uint64_t{1} << 50, 0, 0}, std::uint64_t{1} << 3},
        {Key{0, 0, std::uint64_t{1} << 30, 0}, std::uint64_t{1} << 3},
        {Key{0, std::uint64_t{1} << 15, 0, 0}, (std::uint64_t{1} << 32) + 1},
    };
    for (const Case& c : cases) EXPECT_EQ(KH{}(c.key), c.hash);
}

TEST_F(NodesTT, NewNodesAndTheirFields) {
    const State a{cellsOf({1, 2}), 5, cellsOf({3}), true};
    const State b{cellsOf({4}), 0, 0, false};
    const Kind kinds[] = {Kind::maker_win,          Kind::all_blocked, Kind::pairing_terminal,
                          Kind::potential_terminal, Kind::breaker_or,  Kind::maker_and};
    const char* texts[] = {"maker_win",          "all_blocked", "pairing_terminal",
                           "potential_terminal", "breaker_or",  "maker_and"};
    for (int i = 0; i < 6; ++i) {
        const State& s = i % 2 ? b : a;
        ASSERT_EQ(newNode(s, kinds[i]), i);
        const Node& n = NODES[static_cast<std::size_t>(i)];
        EXPECT_EQ(n.state(), s);
        EXPECT_EQ(n.kind, kinds[i]);
        EXPECT_EQ(kindText(n.kind), std::string_view(texts[i]));
        EXPECT_EQ(n.zone, 0u);
        EXPECT_EQ(n.move, -1);
        EXPECT_EQ(n.removed, 0u);
        EXPECT_EQ(n.count, 0);
        EXPECT_EQ(childrenOf(n), nullptr);
        EXPECT_EQ(blocksOf(n), nullptr);
    }
    EXPECT_EQ(NODES.size(), 6u);
}

TEST_F(NodesTT, ChildEntries) {
    EXPECT_EQ(childEntry(17, 5), 5 * (std::uint64_t{1} << 32) + 17);
    const ChildEntry cut = childEntry(17, -2);
    EXPECT_EQ(static_cast<std::int32_t>(cut >> 32), -2);
    EXPECT_EQ(cut & 0xffffffffu, 17u);
    EXPECT_EQ(childNode(cut), -2);
    EXPECT_EQ(childMove(cut), 17);
    const ChildEntry big = childEntry(48, std::numeric_limits<std::int32_t>::max());
    EXPECT_EQ(childNode(big), std::numeric_limits<std::int32_t>::max());
    EXPECT_EQ(childMove(big), 48);
}

TEST_F(NodesTT, ChildrenStayWithTheirNodeAcrossGrowth) {
    // More nodes and entries than one chunk of either array holds; every node's entries
    // are recorded after later nodes were appended, as a search does it.
    const int count = 70000;
    const auto children = [](int i) { return i % 7; };
    for (int i = 0; i < count; ++i) {
        ASSERT_EQ(newNode(State{cellBit(i % 49), 0, 0, false}, Kind::breaker_or), i);
    }
    std::vector<ChildEntry> entries;
    for (int i = count - 1; i >= 0; --i) {
        entries.clear();
        for (int k = 0; k < children(i); ++k) entries.push_back(childEntry(k, i - 1 - k));
        setChildren(i, entries.data(), static_cast<int>(entries.size()));
    }
    for (int i = 0; i < count; ++i) {
        const Node& n = NODES[static_cast<std::size_t>(i)];
        ASSERT_EQ(n.free, cellBit(i % 49));
        ASSERT_EQ(n.count, children(i));
        const ChildEntry* c = childrenOf(n);
        for (int k = 0; k < children(i); ++k) {
            ASSERT_EQ(childMove(c[k]), k) << "node " << i;
            ASSERT_EQ(childNode(c[k]), i - 1 - k) << "node " << i;
        }
    }
}

TEST_F(NodesTT, OrAndAndEntriesOfOnePositionAreApart) {
    const Res orRes = breakerSearch(triangle(true));
    ASSERT_TRUE(orRes.breakerWins);
    EXPECT_EQ(TT.size(), 1u);
    const Res andRes = makerSearch(triangle(false));
    ASSERT_TRUE(andRes.breakerWins);
    EXPECT_EQ(ttHits, 0);
    EXPECT_EQ(TT.size(), 2u);
    EXPECT_NE(andRes.node, orRes.node);

    const State t = triangle(false);
    Res hit;
    ASSERT_TRUE(TT.lookup(Key{t.free, t.live, t.maker, 1}, hit));
    EXPECT_EQ(hit.node, orRes.node);
    EXPECT_EQ(hit.zone, orRes.zone);  // OR entries come back as stored
    ASSERT_TRUE(TT.lookup(Key{t.free, t.live, t.maker, 0}, hit));
    EXPECT_EQ(hit.node, andRes.node);
    EXPECT_EQ(ttHits, 2);
}

TEST_F(NodesTT, AndEntriesStoreZonesWithoutRemovedCells) {
    struct Case {
        const char* what;
        State p;       // irreducible, Maker to move, a Breaker win
        CellSet zone;  // the zone of p's own search, 0 where not pinned
    };
    const Case cases[] = {
        // Decided by the pairing (0, 1), (7, 28), (4, 10) at once.
        {"pairing terminal", triangle(false), cellsOf({0, 1, 4, 7, 10, 28})},
        // Lines 10, 14 and 54. Maker's three undominated moves 22, 23 and 15 each leave a
        // potential of 28 or 24 with Breaker to move; the zones of the three together
        // hold every free cell.
        {"searched node", State{0xa0c08000, 0x40000000004400, 0x808007000102, false},
         cellsOf({15, 22, 23, 29, 31})},
        // A larger search whose zone leaves out two of the free cells.
        {"searched node, smaller zone",
         State{0x1034fa3801e00, 0x2000a0529000420, 0xa044432000, false}, 0},
    };
    for (const Case& c : cases) {
        resetRun();
        ASSERT_EQ(reduceState(c.p).removed, 0u) << c.what;
        const std::vector<int> dead = deadCellsOutside(c.p);
        ASSERT_GE(dead.size(), 4u) << c.what;
        const CellSet r1 = cellBit(dead[0]) | cellBit(dead[1]);
        const CellSet r2 = cellBit(dead[2]) | cellBit(dead[3]);
        State s1 = c.p, s2 = c.p;
        s1.free |= r1;
        s2.free |= r2;

        const Res first = makerSearch(s1);
        ASSERT_TRUE(first.breakerWins) << c.what;
        if (c.zone) {
            EXPECT_EQ(first.zone, c.zone | r1) << c.what;
        }
        EXPECT_EQ(first.zone & r1, r1) << c.what;
        Res stored;
        ASSERT_TRUE(TT.lookup(Key{c.p.free, c.p.live, c.p.maker, 0}, stored)) << c.what;
        EXPECT_EQ(stored.zone, first.zone & ~r1) << c.what;
        EXPECT_TRUE(stored.breakerWins) << c.what;
        EXPECT_EQ(stored.node, first.node) << c.what;

        // Another position that reduces to the same key: its own removed cells come back.
        const std::size_t nodes = NODES.size();
        const std::int64_t hits = ttHits, callsBefore = calls;
        const Res second = makerSearch(s2);
        EXPECT_EQ(ttHits, hits + 1) << c.what;
        EXPECT_EQ(calls, callsBefore + 1) << c.what;
        EXPECT_EQ(NODES.size(), nodes) << c.what;
        EXPECT_TRUE(second.breakerWins) << c.what;
        EXPECT_EQ(second.node, first.node) << c.what;
        EXPECT_EQ(second.zone, stored.zone | r2) << c.what;
    }
}

TEST_F(NodesTT, CallsCutByTheDeadlineAreNotStored) {
    DEADLINE = 0;
    const Res r = breakerSearch(triangle(true));
    EXPECT_EQ(r.node, -2);
    EXPECT_FALSE(r.breakerWins);
    EXPECT_EQ(r.zone, 0u);
    EXPECT_TRUE(timedout);
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(TT.size(), 0u);
    EXPECT_EQ(NODES.size(), 0u);
    Res hit;
    const State t = triangle(true);
    EXPECT_FALSE(TT.lookup(Key{t.free, t.live, t.maker, 1}, hit));
}

}  // namespace
