// The engine's Game for the AND/OR recursion (and_or.h): Breaker proves. OR nodes have
// Breaker to move and are keyed as given; AND nodes have Maker to move and are reduced
// first (dead cells and twin pairs out), keyed by the reduced position, and the zone of a
// Breaker win they return includes the reduction's removed cells. The terminal test,
// reduction, move list and zones are the Search's (terminal.cpp, reduce.cpp, moves.cpp,
// search.cpp). ANY_PAIRING: the terminal test takes the existence decision's pairing (the
// search by cost and the streamed search) in place of the pairing finder's own.
#pragma once

#include <cstdint>

#include "search.h"
#include "search_calls.h"

namespace engine {

template <int W, int KT, int CW, bool ANY_PAIRING>
struct SearchGame {
    using SearchT = Search<W, KT, CW>;
    using StateT = State<W, CW>;
    using CellSet = CellSetOf<CW>;
    using Res = ResOf<CW>;
    using OrState = StateT;
    using AndState = StateT;
    using OrNode = StateT;
    using AndNode = Reduced<W, CW>;
    using Key = engine::Key<W, CW>;
    using Moves = MoveListOf<CW>;
    // Maker's moves, each searched unless it lies outside the zone of a move refuted
    // before it (that refutation still stands): `candidates` holds the moves inside every
    // zone found so far (none left: the search of the moves ends), `zone` the union of
    // those zones and the removed cells; `next`, the next move-list entry.
    struct Children {
        Moves moves;
        CellSet zone;
        CellSet candidates;
        int next;
    };

    SearchT& search;

    std::int64_t startCall() { return search.counters.calls++; }
    std::int64_t calls() const { return search.counters.calls; }
    std::int64_t firstBudget() const { return search.costFirstBudget; }

    const OrNode& enterOr(const OrState& s) const { return s; }
    AndNode enterAnd(const AndState& s) { return search.reduceState(s); }
    static Key orKey(const OrNode& s) { return Key{s.free, s.live, s.maker, 1}; }
    static Key andKey(const AndNode& n) {
        return Key{n.state.free, n.state.live, n.state.maker, 0};
    }
    static Res fromTable(const AndNode& n, Res hit) {
        hit.zone |= n.removed;
        return hit;
    }
    static Res toTable(const AndNode& n, const Res& r) {
        return Res{r.breakerWins, r.zone & ~n.removed, r.node};
    }

    bool orExpand(const OrNode& s, Res& t, Moves& moves) {
        t = search.terminalCheck(s, false, 0, ANY_PAIRING);
        if (t.node != NODE_UNDECIDED) return true;
        moves = search.moveList(s);
        return false;
    }
    bool andExpand(const AndNode& n, Res& t, Children& c) {
        t = search.terminalCheck(n.state, true, n.removed, ANY_PAIRING);
        if (t.node != NODE_UNDECIDED) return true;
        c.moves = search.moveList(n.state);
        c.zone = n.removed;
        c.candidates = n.state.free;
        c.next = 0;
        return false;
    }

    AndState playOr(const OrNode& s, int m) const {
        return s.playBreaker(m, search.tables.CELL_LBITS[m]);
    }
    static OrState playAnd(const AndNode& n, const Children&, int m) {
        return n.state.playMaker(m);
    }
    // A Maker move that completes a line refutes the node at once.
    int refutation(const AndNode& n, const Children& c) const {
        return search.winningMakerMove(n.state, c.moves);
    }
    // The free cells hold the move list, so `candidates` is empty at the start only where
    // the move list is.
    bool andNext(const AndNode&, Children& c, int& m) {
        if (c.candidates == 0) return false;
        while (c.next < c.moves.count) {
            m = c.moves.cells[c.next++];
            if (c.candidates & cellBit<CellSet>(m)) return true;
            ++search.counters.rzSkips;
        }
        return false;
    }
    static void andProved(const AndNode&, Children& c, int, const Res& r) {
        c.zone |= r.zone;
        c.candidates &= r.zone;
    }
    // Every move-list cell is now searched or outside some child's zone; `candidates`
    // holds the dropped moves inside every child's zone, which only a dominating cell of
    // the zone answers.
    CellSet andZone(const AndNode& n, const Children& c) const {
        if (search.zoneRule == ZoneRule::withDominators && c.candidates != 0)
            return c.zone | search.dominatorsToAdd(n.state, c.moves, c.zone, c.candidates);
        return c.zone;
    }

    static Res won(CellSet zone, std::int32_t node) { return Res{true, zone, node}; }
    template <class N>
    static Res lost(const N&, std::int32_t node) {
        return Res{false, 0, node};
    }
    static Res cut() { return cutResult<CW>(); }
    static bool proved(const Res& r) { return r.breakerWins; }
    static bool isCut(const Res& r) { return r.node == NODE_CUT; }
    static CellSet orZone(int m, const Res& c) { return cellBit<CellSet>(m) | c.zone; }
};

}  // namespace engine
