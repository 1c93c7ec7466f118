// The proof tree a run leaves behind, walked from the root and checked node by node: each
// children entry names a node for the position its move leads to, each terminal node
// satisfies its own test, each inner node's children follow from its move list, and the
// proved nodes carry the zones that the zone rules give. The walk replays each inner
// node's move loop, so a node that skipped, reordered or cut short its moves shows up.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "cli.h"
#include "moves.h"
#include "nodes.h"
#include "search.h"
#include "search_7x7.h"
#include "tt.h"

namespace {

bool proved(const Node& n) {
    return (n.flags & NODE_PROVED) != 0;
}

bool ownsLiveLine(CellSet maker, LineSet live) {
    for (std::size_t j = 0; j < LINES.size(); ++j) {
        if ((live >> j & 1) && (LINES[j] & ~maker) == 0) return true;
    }
    return false;
}

State breakerMove(const State& s, int m) {
    return State{s.free & ~cellBit(m), s.live & ~CELL_LBITS[m], s.maker, false};
}
State makerMove(const State& s, int m) {
    return State{s.free & ~cellBit(m), s.live, s.maker | cellBit(m), true};
}

std::string where(std::int32_t i) {
    const Node& n = NODES[static_cast<std::size_t>(i)];
    return "node " + std::to_string(i) + " (" + std::string(kindText(n.kind)) +
           ", free=" + std::to_string(n.free) + ", maker=" + std::to_string(n.maker) +
           ", live=" + std::to_string(n.live) + ")";
}

class TreeWalk {
  public:
    // Checks every node reachable from `root`; `cutAllowed` admits children entries of
    // calls cut by the deadline.
    void run(std::int32_t root, bool cutAllowed) {
        cutAllowed_ = cutAllowed;
        seen_.assign(NODES.size(), false);
        visit(root);
    }
    std::size_t reached() const { return reached_; }

  private:
    // The zone a Maker-to-move call hands back for `child` when its reduction led to the
    // node `c`: the node's zone inside the reduced position, plus the cells that this
    // reduction took out (a table hit adds its own reduction's cells).
    static CellSet andZone(const State& child, const Node& c) {
        return (c.zone & c.free) | (child.free & ~c.free);
    }

    void visit(std::int32_t i) {
        ASSERT_GE(i, 0);
        ASSERT_LT(static_cast<std::size_t>(i), NODES.size());
        if (seen_[static_cast<std::size_t>(i)]) return;
        seen_[static_cast<std::size_t>(i)] = true;
        ++reached_;
        const Node n = NODES[static_cast<std::size_t>(i)];
        const bool breakerToMove = (n.flags & NODE_BREAKER_TO_MOVE) != 0;
        ASSERT_EQ(n.free & n.maker, 0u) << where(i);
        if (!proved(n)) {
            EXPECT_EQ(n.zone, 0u) << where(i);
        }
        // A Breaker-to-move zone lies inside the position's free cells, so the table gives
        // it back as it was returned.
        if (breakerToMove) {
            EXPECT_EQ(n.zone & ~n.free, 0u) << where(i);
        }
        if (n.kind != Kind::maker_and) {
            EXPECT_EQ(n.removed, 0u) << where(i);
        }
        if (n.kind != Kind::breaker_or || !proved(n)) {
            EXPECT_EQ(n.move, -1) << where(i);
        }
        if (n.kind < Kind::breaker_or) {
            EXPECT_EQ(childrenOf(n), nullptr) << where(i);
            if (n.kind != Kind::pairing_terminal) {
                EXPECT_EQ(blocksOf(n), nullptr) << where(i);
            }
        }
        switch (n.kind) {
            case Kind::maker_line:
            case Kind::maker_fork:
            case Kind::maker_move:
            case Kind::breaker_replies:
                ADD_FAILURE() << where(i) << ": the search records no Maker-win proof kinds";
                break;
            case Kind::maker_win:
                EXPECT_TRUE(ownsLiveLine(n.maker, n.live)) << where(i);
                EXPECT_FALSE(proved(n)) << where(i);
                break;
            case Kind::all_blocked:
                EXPECT_EQ(n.live, 0u) << where(i);
                EXPECT_TRUE(proved(n)) << where(i);
                EXPECT_EQ(n.zone & n.free, 0u) << where(i);
                break;
            case Kind::pairing_terminal:
                checkPairing(i, n);
                break;
            case Kind::potential_terminal: {
                EXPECT_TRUE(breakerToMove) << where(i);
                EXPECT_TRUE(proved(n)) << where(i);
                std::int32_t sum = 0;
                for (std::size_t j = 0; j < LINES.size(); ++j) {
                    if (n.live >> j & 1) sum += 1 << popcount(LINES[j] & n.maker);
                }
                EXPECT_LT(sum, 32) << where(i);
                EXPECT_EQ(n.zone, n.free) << where(i);  // zone: every free cell
                break;
            }
            case Kind::breaker_or:
                EXPECT_TRUE(breakerToMove) << where(i);
                checkOr(i, n);
                break;
            case Kind::maker_and:
                EXPECT_FALSE(breakerToMove) << where(i);
                checkAnd(i, n);
                break;
        }
    }

    void checkPairing(std::int32_t i, const Node& n) {
        EXPECT_TRUE(proved(n)) << where(i);
        const Block* b = blocksOf(n);
        ASSERT_NE(b, nullptr) << where(i);
        CellSet used = 0;
        for (int k = 0; k < n.count; ++k) {
            EXPECT_LT(b[k].a, b[k].b) << where(i);
            const CellSet cells = cellBit(b[k].a) | cellBit(b[k].b);
            EXPECT_EQ(cells & ~n.free, 0u) << "block of cells not free at " << where(i);
            EXPECT_EQ(cells & used, 0u) << "blocks share a cell at " << where(i);
            used |= cells;
        }
        for (std::size_t j = 0; j < LINES.size(); ++j) {
            if (!(n.live >> j & 1)) continue;
            bool covered = false;
            for (int k = 0; k < n.count; ++k) {
                covered |= (LINES[j] & cellBit(b[k].a)) && (LINES[j] & cellBit(b[k].b));
            }
            EXPECT_TRUE(covered) << "line " << j << " has no block at " << where(i);
        }
        EXPECT_EQ(n.zone & n.free, used) << where(i);
    }

    // The entry's node, after checking that it records `expected`; -2 for a cut call.
    std::int32_t child(std::int32_t i, ChildEntry e, const State& expected) {
        const std::int32_t c = childNode(e);
        if (c == NODE_CUT) {
            EXPECT_TRUE(cutAllowed_) << "cut child at " << where(i);
            return c;
        }
        EXPECT_GE(c, 0) << where(i);
        if (c < 0 || static_cast<std::size_t>(c) >= NODES.size()) {
            ADD_FAILURE() << "child index " << c << " out of range at " << where(i);
            return NODE_CUT;
        }
        EXPECT_TRUE(NODES[static_cast<std::size_t>(c)].state() == expected)
            << "move " << childMove(e) << " of " << where(i) << " names " << where(c);
        visit(c);
        return c;
    }

    // Breaker tries the moves in list order and stops at the first that wins.
    void checkOr(std::int32_t i, const Node& n) {
        const State s = n.state();
        const MoveList moves = moveList(s);
        const ChildEntry* e = childrenOf(n);
        ASSERT_NE(e, nullptr) << where(i);
        ASSERT_LE(int{n.count}, moves.size()) << where(i);
        bool cut = false;
        for (int k = 0; k < n.count; ++k) {
            const int m = moves[k];
            ASSERT_EQ(childMove(e[k]), m) << "entry " << k << " of " << where(i);
            const State next = breakerMove(s, m);
            const std::int32_t c = child(i, e[k], reduceState(next).state);
            if (cut) {
                EXPECT_EQ(c, NODE_CUT) << "a call after a cut one ran at " << where(i);
            }
            if (c == NODE_CUT) {
                cut = true;
                continue;
            }
            const Node& cn = NODES[static_cast<std::size_t>(c)];
            const bool last = k + 1 == n.count;
            if (!last) {
                EXPECT_FALSE(proved(cn)) << "search went on past a win at " << where(i);
                continue;
            }
            EXPECT_EQ(proved(n), proved(cn)) << where(i);
            if (proved(n)) {
                EXPECT_EQ(n.move, m) << where(i);
                EXPECT_EQ(n.zone, cellBit(m) | andZone(next, cn)) << where(i);
            }
        }
        if (!proved(n)) {
            EXPECT_EQ(int{n.count}, moves.size()) << "moves left untried at " << where(i);
        }
    }

    // Maker first takes a move that completes a line; otherwise she tries the moves in
    // list order that lie inside the zones of every move refuted so far, and stops at the
    // first that Breaker does not refute.
    void checkAnd(std::int32_t i, const Node& n) {
        const State s = n.state();
        EXPECT_EQ(n.removed & n.free, 0u) << where(i);
        EXPECT_TRUE(reduceState(s).state == s) << "not a reduced position at " << where(i);
        const MoveList moves = moveList(s);
        const ChildEntry* e = childrenOf(n);
        ASSERT_NE(e, nullptr) << where(i);
        for (const int m : moves) {
            if (!ownsLiveLine(s.maker | cellBit(m), s.live)) continue;
            ASSERT_EQ(int{n.count}, 1) << where(i);
            EXPECT_EQ(childMove(e[0]), m) << where(i);
            const std::int32_t c = child(i, e[0], makerMove(s, m));
            if (c >= 0) {
                EXPECT_EQ(NODES[static_cast<std::size_t>(c)].kind, Kind::maker_win);
            }
            EXPECT_FALSE(proved(n)) << where(i);
            return;
        }
        CellSet zone = n.removed, candidates = s.free;
        int k = 0;
        for (const int m : moves) {
            if (!(candidates & cellBit(m))) continue;
            ASSERT_LT(k, n.count) << "move " << m << " not searched at " << where(i);
            ASSERT_EQ(childMove(e[k]), m) << "entry " << k << " of " << where(i);
            const std::int32_t c = child(i, e[k], makerMove(s, m));
            ++k;
            if (c == NODE_CUT || !proved(NODES[static_cast<std::size_t>(c)])) {
                EXPECT_EQ(k, int{n.count}) << "search went on past a Maker win at " << where(i);
                EXPECT_FALSE(proved(n)) << where(i);
                return;
            }
            const CellSet z = NODES[static_cast<std::size_t>(c)].zone;
            zone |= z;
            candidates &= z;
            if (candidates == 0) break;
        }
        EXPECT_EQ(k, int{n.count}) << where(i);
        EXPECT_TRUE(proved(n)) << where(i);
        EXPECT_EQ(n.zone, zone) << where(i);
    }

    bool cutAllowed_ = false;
    std::vector<bool> seen_;
    std::size_t reached_ = 0;
};

// Every node of the run: reachable from the root, counted by the counters that count
// the work it stands for, and found in the table under its own position.
void checkRun(const Res& root, bool cutAllowed) {
    ASSERT_GE(root.node, 0);
    const std::int64_t hits = ttHits;
    EXPECT_EQ(calls, static_cast<std::int64_t>(TT.size()) + hits)
        << "each call either hits the table or stores one new entry";

    TreeWalk walk;
    walk.run(root.node, cutAllowed);
    EXPECT_EQ(walk.reached(), NODES.size()) << "nodes not linked into the tree";
    const Node& r = NODES[static_cast<std::size_t>(root.node)];
    EXPECT_EQ(root.breakerWins, proved(r));
    EXPECT_EQ(root.zone, proved(r) ? r.zone : 0u);

    std::int64_t pairings = 0, potentials = 0, inner = 0;
    for (std::size_t i = 0; i < NODES.size(); ++i) {
        const Node& n = NODES[i];
        pairings += n.kind == Kind::pairing_terminal;
        potentials += n.kind == Kind::potential_terminal;
        inner += n.kind == Kind::breaker_or || n.kind == Kind::maker_and;
        // Below the root every maker_win node is an immediate win, which has no entry.
        if (n.kind == Kind::maker_win) continue;
        const bool orKey = n.kind == Kind::breaker_or ||
                           (n.kind != Kind::maker_and && (n.flags & NODE_BREAKER_TO_MOVE) != 0);
        Res stored;
        ASSERT_TRUE(TT.lookup(
            Key{n.free, n.live, n.maker, orKey ? std::uint8_t{1} : std::uint8_t{0}}, stored))
            << where(static_cast<std::int32_t>(i));
        EXPECT_EQ(stored.node, static_cast<std::int32_t>(i));
        EXPECT_EQ(stored.breakerWins, proved(n));
        EXPECT_EQ(stored.zone, n.zone & n.free);
    }
    EXPECT_EQ(pairFound, pairings);
    EXPECT_EQ(potentialTerms, potentials);
    // Every position that passes the first two terminal tests runs the pairing finder.
    EXPECT_EQ(pairCalls, pairings + potentials + inner);
}

Res runFrom(const State& s) {
    resetRun();
    return s.breakerToMove ? breakerSearch(s) : makerSearch(s);
}

}  // namespace

TEST(ProofTree, CentreOpeningProofChecksNodeByNode) {
    buildTables();
    const Res root = runFrom(State{BOARD_MASK & ~cellBit(24), allLines(), cellBit(24), true});
    ASSERT_TRUE(root.breakerWins);
    ASSERT_FALSE(timedout);
    EXPECT_EQ(root.node, 0);
    checkRun(root, false);
}

// Maker-to-move starts f, g: the root is an AND node over a reduced position.
TEST(ProofTree, MakerToMoveProofsCheckNodeByNode) {
    buildTables();
    const int starts[][2] = {{31, 31}, {6, 25}, {0, 25}, {24, 31}};
    for (const auto& fg : starts) {
        SCOPED_TRACE("f=" + std::to_string(fg[0]) + " g=" + std::to_string(fg[1]));
        RunArgs args;
        args.f = fg[0];
        args.g = fg[1];
        const Res root = runFrom(startState(args));
        ASSERT_TRUE(root.breakerWins);
        ASSERT_FALSE(timedout);
        checkRun(root, false);
    }
}

// A run cut by the deadline: the cut calls appear as -2 entries, every later Breaker
// move of a cut node is cut as well, and no proved node rests on a cut call.
TEST(ProofTree, RunCutByDeadlineLeavesNoProofOnCutCalls) {
    buildTables();
    resetRun();
    DEADLINE = monotonicNanos() + 2'000'000;  // 2 ms of a search that takes 0.1 s or more
    const Res root = breakerSearch(State{BOARD_MASK & ~cellBit(24), allLines(), cellBit(24), true});
    ASSERT_TRUE(timedout);
    EXPECT_FALSE(root.breakerWins);
    if (root.node == NODE_CUT) {
        EXPECT_EQ(NODES.size(), 0u);
        return;
    }
    checkRun(root, true);
}
