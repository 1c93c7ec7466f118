#include "search.h"

#include <stdexcept>
#include <string>

#include "lines.h"
#include "search_calls.h"

namespace engine {

template <int W, int KT, int CW>
Search<W, KT, CW>::Search(const board::Geometry& g, ZoneRule zones) : tables(g), zoneRule(zones) {
    // Longer lines would overrun the line tally and the finder's option lists (the tables
    // have refused more lines than the line sets hold).
    if (g.k > KT) {
        throw std::invalid_argument("a search of this shape cannot hold the " + g.name() +
                                    " board with lines of " + std::to_string(g.k));
    }
}

template <int W, int KT, int CW>
Search<W, KT, CW>::~Search() {
    budget_->change(reported_, 0);
}

template <int W, int KT, int CW>
HOT_POPCNT typename Search<W, KT, CW>::Res Search<W, KT, CW>::breakerSearch(StateT s) {
    if (pastDeadline()) return cutResult<CW>();
    ++counters.calls;
    const KeyT k{s.free, s.live, s.maker, 1};
    Res hit;
    if (TT.lookup(k, hit)) return hit;

    const Res r = terminalCheck(s, false, 0);
    if (r.node != NODE_UNDECIDED) {
        TT.store(k, r);
        return r;
    }

    const std::int32_t i = newNode(s, Kind::breaker_or);
    const MoveList moves = moveList(s);
    ChildBufferOf<CW> children;
    for (const auto m : moves) {
        const StateT child{s.free & ~cellBit<CellSet>(m), s.live & ~tables.CELL_LBITS[m], s.maker,
                           false};
        const Res c = makerSearch(child);
        children.add(m, c.node);
        if (c.breakerWins) {
            const CellSet z = cellBit<CellSet>(m) | c.zone;
            setChildren(i, children.entries, children.count);
            NodeT& n = NODES[static_cast<std::size_t>(i)];
            n.move = m;
            n.zone = z;
            n.flags |= NODE_PROVED;
            const Res win{true, z, i};
            TT.store(k, win);
            return win;
        }
    }
    setChildren(i, children.entries, children.count);
    const Res loss{false, 0, i};
    TT.store(k, loss);
    return loss;
}

template <int W, int KT, int CW>
HOT_POPCNT typename Search<W, KT, CW>::Res Search<W, KT, CW>::makerSearch(StateT s) {
    if (pastDeadline()) return cutResult<CW>();
    ++counters.calls;
    const Reduced<W, CW> red = reduceState(s);
    const StateT& p = red.state;
    const CellSet removed = red.removed;
    const KeyT k{p.free, p.live, p.maker, 0};
    Res hit;
    if (TT.lookup(k, hit)) {
        hit.zone |= removed;
        return hit;
    }

    const Res r = terminalCheck(p, true, removed);
    if (r.node != NODE_UNDECIDED) {
        TT.store(k, Res{r.breakerWins, r.zone & ~removed, r.node});
        return r;
    }

    const std::int32_t i = newNode(p, Kind::maker_and);
    NODES[static_cast<std::size_t>(i)].removed = removed;
    const MoveList moves = moveList(p);
    ChildBufferOf<CW> children;

    const Res loss{false, 0, i};
    if (const int m = winningMakerMove(p, moves); m >= 0) {
        const StateT won{p.free & ~cellBit<CellSet>(m), p.live, p.maker | cellBit<CellSet>(m),
                         true};
        children.add(m, newNode(won, Kind::maker_win));
        setChildren(i, children.entries, children.count);
        TT.store(k, loss);
        return loss;
    }

    // Only Maker moves inside every zone of the moves refuted so far need a search: a
    // move outside one of them leaves that refutation standing.
    CellSet zone = removed;
    CellSet candidates = p.free;
    for (const auto m : moves) {
        if (!(candidates & cellBit<CellSet>(m))) {
            ++counters.rzSkips;
            continue;
        }
        const StateT child{p.free & ~cellBit<CellSet>(m), p.live, p.maker | cellBit<CellSet>(m),
                           true};
        const Res c = breakerSearch(child);
        children.add(m, c.node);
        if (!c.breakerWins) {
            setChildren(i, children.entries, children.count);
            TT.store(k, loss);
            return loss;
        }
        zone |= c.zone;
        candidates &= c.zone;
        if (candidates == 0) break;
    }
    // Every move-list cell is now searched or outside some child's zone; `candidates`
    // holds the dropped moves inside every child's zone, which only a dominating cell of
    // the zone answers.
    if (zoneRule == ZoneRule::withDominators && candidates != 0) {
        zone |= dominatorsToAdd(p, moves, zone, candidates);
    }
    setChildren(i, children.entries, children.count);
    NodeT& n = NODES[static_cast<std::size_t>(i)];
    n.zone = zone;
    n.flags |= NODE_PROVED;
    TT.store(k, Res{true, zone & ~removed, i});
    return Res{true, zone, i};
}

template <int W, int KT, int CW>
typename Search<W, KT, CW>::CellSet Search<W, KT, CW>::dominatorsToAdd(const StateT& p,
                                                                       const MoveList& moves,
                                                                       CellSet zone,
                                                                       CellSet open) const {
    const auto& lbits = tables.CELL_LBITS;
    // The move list's order of domination: y dominates x when x's live lines are a subset
    // of y's, a proper one or with y the lower cell. The order is strict and transitive,
    // so a cell answered through a chain of dominations is dominated by the chain's first
    // cell, and a dropped move has a dominator in the move list (a greatest one).
    const auto dominates = [&](int y, int x) {
        const LineSet ly = p.live & lbits[y], lx = p.live & lbits[x];
        return !any(lx & ~ly) && (lx != ly || y < x);
    };
    CellSet answered = zone & p.free & ~open;
    CellSet added = 0;
    for (CellSet o = open; o; o = withoutLowest(o)) {
        const int x = lowestMember(o);
        bool covered = false;
        for (CellSet a = answered; a && !covered; a = withoutLowest(a))
            covered = dominates(lowestMember(a), x);
        if (covered) continue;
        for (const auto t : moves) {
            if (dominates(t, x)) {
                added |= cellBit<CellSet>(t);
                answered |= cellBit<CellSet>(t);
                break;
            }
        }
    }
    return added;
}

template <int W, int KT, int CW>
void Search<W, KT, CW>::resetRun() {
    clearNodes();
    TT.clear();
    reportMemory();
    resetKeepingValidEntries();
    DEADLINE = std::numeric_limits<std::int64_t>::max();
    CALL_BUDGET = std::numeric_limits<std::int64_t>::max();
}

template <int W, int KT, int CW>
void Search<W, KT, CW>::resetKeepingValidEntries() {
    // A stopped run counted its cut calls as losses for Breaker, and the losses above
    // them may not hold; its proved wins rest on uncut calls alone.
    if (timedout) TT.retainProved();
    counters = Counters{};
    timedout = memoryBoundReached = callBudgetReached = stopRequested = false;
}

#define ENGINE_SEARCH(W, KT, CW)                                                         \
    template Search<W, KT, CW>::Search(const board::Geometry&, ZoneRule);                \
    template Search<W, KT, CW>::~Search();                                               \
    template Search<W, KT, CW>::Res Search<W, KT, CW>::breakerSearch(State<W, CW>);      \
    template Search<W, KT, CW>::Res Search<W, KT, CW>::makerSearch(State<W, CW>);        \
    template CellSetOf<CW> Search<W, KT, CW>::dominatorsToAdd(                           \
        const State<W, CW>&, const MoveListOf<CW>&, CellSetOf<CW>, CellSetOf<CW>) const; \
    template void Search<W, KT, CW>::resetRun();                                         \
    template void Search<W, KT, CW>::resetKeepingValidEntries();
ENGINE_FOR_EACH_SHAPE(ENGINE_SEARCH)

}  // namespace engine
