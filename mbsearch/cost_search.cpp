// The search by cost (AnswerOrder::byCost). It decides the same positions as the search
// in fixed order, with the same table, terminal tests, reduction, zones and domination,
// but at a Breaker-to-move node it does not search Breaker's answers one after the other
// to their end. It searches the answers not yet refuted in rounds, each within a call
// budget that doubles from round to round (the move order's first answer gets the largest
// share, each later one half the share of the one before, down to a floor), so that an
// answer that proves cheaply is found before an expensive one is finished. A round's cut answers
// are searched again in the next; what their cut searches proved is in the table by then, so a
// retry repeats only the cut parts.
//
// Invariant: the table holds only verdicts, never a cut result. A cut (the subtree's call
// budget, or any of the run's limits) returns NODE_CUT and stores nothing, and a node is
// stored as a loss for Breaker only when every answer was refuted (OR) or a Maker move
// was shown to win (AND). So every stored entry holds whatever the limits.
#include <algorithm>

#include "lines.h"
#include "search_calls.h"

namespace engine {

template <int W, int KT, int CW>
HOT_POPCNT typename Search<W, KT, CW>::Res Search<W, KT, CW>::costBreakerSearch(
    StateT s, std::int64_t limit) {
    if (pastDeadline() || counters.calls >= limit) return cutResult<CW>();
    ++counters.calls;
    const KeyT k{s.free, s.live, s.maker, 1};
    Res hit;
    if (TT.lookup(k, hit)) return hit;

    const Res r = terminalCheck(s, false, 0, true);
    if (r.node != NODE_UNDECIDED) {
        TT.store(k, r);
        return r;
    }

    const MoveList moves = moveList(s);
    // Bit j: the answer moves.cells[j] is neither proved nor refuted yet.
    OpenAnswers<CW> open = bits::firstN<OpenAnswers<CW>>(moves.count);
    std::int64_t budget = costFirstBudget;
    while (open != 0) {
        for (OpenAnswers<CW> rest = open; rest; rest = withoutLowest(rest)) {
            const int j = lowestMember(rest);
            const int m = moves.cells[j];
            // The last open answer has nothing to race against: it gets the node's budget.
            const bool alone = !any(withoutLowest(open));
            // The move order's earlier answers get larger shares (answer_order.h).
            const std::int64_t childLimit = answerLimit(budget, j, alone, counters.calls, limit);
            const StateT child{s.free & ~cellBit<CellSet>(m), s.live & ~tables.CELL_LBITS[m],
                               s.maker, false};
            const Res c = costMakerSearch(child, childLimit);
            if (c.breakerWins) {
                const std::int32_t i = newNode(s, Kind::breaker_or);
                const ChildEntry e = childEntry(m, c.node);
                setChildren(i, &e, 1);
                const CellSet z = cellBit<CellSet>(m) | c.zone;
                NodeT& n = NODES[static_cast<std::size_t>(i)];
                n.move = m;
                n.zone = z;
                n.flags |= NODE_PROVED;
                const Res win{true, z, i};
                TT.store(k, win);
                return win;
            }
            if (c.node != NODE_CUT) {
                open &= ~bits::single<OpenAnswers<CW>>(j);
            } else if (timedout || counters.calls >= limit) {
                return cutResult<CW>();
            }
        }
        budget = nextRoundBudget(budget);
    }
    // Every answer refuted: a Maker win, whatever the limits.
    const std::int32_t i = newNode(s, Kind::breaker_or);
    const Res loss{false, 0, i};
    TT.store(k, loss);
    return loss;
}

template <int W, int KT, int CW>
HOT_POPCNT typename Search<W, KT, CW>::Res Search<W, KT, CW>::costMakerSearch(StateT s,
                                                                              std::int64_t limit) {
    if (pastDeadline() || counters.calls >= limit) return cutResult<CW>();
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

    const Res r = terminalCheck(p, true, removed, true);
    if (r.node != NODE_UNDECIDED) {
        TT.store(k, Res{r.breakerWins, r.zone & ~removed, r.node});
        return r;
    }

    const MoveList moves = moveList(p);
    ChildBufferOf<CW> children;
    const auto finish = [&](bool proved, CellSet zone) {
        const std::int32_t i = newNode(p, Kind::maker_and);
        setChildren(i, children.entries, children.count);
        NodeT& n = NODES[static_cast<std::size_t>(i)];
        n.removed = removed;
        if (!proved) {
            const Res loss{false, 0, i};
            TT.store(k, loss);
            return loss;
        }
        n.zone = zone;
        n.flags |= NODE_PROVED;
        TT.store(k, Res{true, zone & ~removed, i});
        return Res{true, zone, i};
    };
    if (const int m = winningMakerMove(p, moves); m >= 0) {
        const StateT won{p.free & ~cellBit<CellSet>(m), p.live, p.maker | cellBit<CellSet>(m),
                         true};
        children.add(m, newNode(won, Kind::maker_win));
        return finish(false, 0);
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
        const Res c = costBreakerSearch(child, limit);
        if (c.node == NODE_CUT) return cutResult<CW>();
        children.add(m, c.node);
        if (!c.breakerWins) return finish(false, 0);
        zone |= c.zone;
        candidates &= c.zone;
        if (candidates == 0) break;
    }
    if (zoneRule == ZoneRule::withDominators && candidates != 0) {
        zone |= dominatorsToAdd(p, moves, zone, candidates);
    }
    return finish(true, zone);
}

#define ENGINE_COST_SEARCH(W, KT, CW)                                                   \
    template Search<W, KT, CW>::Res Search<W, KT, CW>::costBreakerSearch(State<W, CW>,  \
                                                                         std::int64_t); \
    template Search<W, KT, CW>::Res Search<W, KT, CW>::costMakerSearch(State<W, CW>, std::int64_t);
ENGINE_FOR_EACH_SHAPE(ENGINE_COST_SEARCH)

}  // namespace engine
