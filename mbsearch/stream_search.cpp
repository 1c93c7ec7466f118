// The search by cost in bounded memory (stream_search.h). Each function follows its
// counterpart in cost_search.cpp step for step; the table is the bounded one, and a node
// is recorded only when it is proved, as a record in the sink.
//
// Invariant, as in the search by cost: the table holds only verdicts, never a cut result,
// and a stored Breaker win names a record already in the sink, whose children are records
// before it. So a table hit, however old the entry, names a proof that stays valid.
#include "stream_search.h"

#include <algorithm>
#include <cassert>
#include <string>

#include "lines.h"
#include "search_calls.h"

namespace engine {

template <int W, int KT, int CW>
bool StreamSearch<W, KT, CW>::pastLimits() {
    if (search_.pastDeadline()) return true;
    if (sink_.failed() || sink_.size() >= MAX_RECORDS) {
        sinkStopped = search_.timedout = true;
        return true;
    }
    return false;
}

template <int W, int KT, int CW>
std::int32_t StreamSearch<W, KT, CW>::emit(std::int32_t i) {
    cert::Record r;
    std::string why;
    const bool ok = search_.record(i, r, why);
    assert(ok);
    (void)ok;
    const std::uint64_t id = sink_.append(r);
    search_.NODES.clearKeepingStorage();
    search_.CHILDREN.clearKeepingStorage();
    search_.BLOCKS.clearKeepingStorage();
    return static_cast<std::int32_t>(id);
}

template <int W, int KT, int CW>
typename StreamSearch<W, KT, CW>::Res StreamSearch<W, KT, CW>::settle(const Res& terminal) {
    if (terminal.breakerWins) return Res{true, terminal.zone, emit(terminal.node)};
    search_.NODES.clearKeepingStorage();
    return Res{false, 0, -1};
}

template <int W, int KT, int CW>
HOT_POPCNT typename StreamSearch<W, KT, CW>::Res StreamSearch<W, KT, CW>::breakerSearch(
    StateT s, std::int64_t limit) {
    Counters& counters = search_.counters;
    if (pastLimits() || counters.calls >= limit) return cutResult<CW>();
    const std::int64_t before = counters.calls++;
    const KeyT k{s.free, s.live, s.maker, 1};
    Res hit;
    if (table_.lookup(k, hit)) return hit;

    const Res t = search_.terminalCheck(s, false, 0, true);
    if (t.node != NODE_UNDECIDED) {
        const Res r = settle(t);
        table_.store(k, r, 1);
        return r;
    }

    const MoveList moves = search_.moveList(s);
    OpenAnswers<CW> open = bits::firstN<OpenAnswers<CW>>(moves.count);
    std::int64_t budget = search_.costFirstBudget;
    while (open != 0) {
        for (OpenAnswers<CW> rest = open; rest; rest = withoutLowest(rest)) {
            const int j = lowestMember(rest);
            const int m = moves.cells[j];
            const bool alone = !any(withoutLowest(open));
            const std::int64_t childLimit = answerLimit(budget, j, alone, counters.calls, limit);
            const StateT child{s.free & ~cellBit<CellSet>(m),
                               s.live & ~search_.tables.CELL_LBITS[m], s.maker, false};
            const Res c = makerSearch(child, childLimit);
            if (c.breakerWins) {
                const std::int32_t i = search_.newNode(s, Kind::breaker_or);
                const ChildEntry e = childEntry(m, c.node);
                search_.setChildren(i, &e, 1);
                const CellSet z = cellBit<CellSet>(m) | c.zone;
                NodeT& n = search_.NODES[static_cast<std::size_t>(i)];
                n.move = m;
                n.zone = z;
                n.flags |= NODE_PROVED;
                const Res win{true, z, emit(i)};
                table_.store(k, win, counters.calls - before);
                return win;
            }
            if (c.node != NODE_CUT) {
                open &= ~bits::single<OpenAnswers<CW>>(j);
            } else if (search_.timedout || counters.calls >= limit) {
                return cutResult<CW>();
            }
        }
        budget = nextRoundBudget(budget);
    }
    const Res loss{false, 0, -1};
    table_.store(k, loss, counters.calls - before);
    return loss;
}

template <int W, int KT, int CW>
HOT_POPCNT typename StreamSearch<W, KT, CW>::Res StreamSearch<W, KT, CW>::makerSearch(
    StateT s, std::int64_t limit) {
    Counters& counters = search_.counters;
    if (pastLimits() || counters.calls >= limit) return cutResult<CW>();
    const std::int64_t before = counters.calls++;
    const Reduced<W, CW> red = search_.reduceState(s);
    const StateT& p = red.state;
    const CellSet removed = red.removed;
    const KeyT k{p.free, p.live, p.maker, 0};
    Res hit;
    if (table_.lookup(k, hit)) {
        hit.zone |= removed;
        return hit;
    }

    const Res t = search_.terminalCheck(p, true, removed, true);
    if (t.node != NODE_UNDECIDED) {
        const Res r = settle(t);
        table_.store(k, Res{r.breakerWins, r.zone & ~removed, r.node}, 1);
        return r;
    }

    const Res loss{false, 0, -1};
    const MoveList moves = search_.moveList(p);
    if (search_.winningMakerMove(p, moves) >= 0) {
        table_.store(k, loss, counters.calls - before);
        return loss;
    }

    CellSet zone = removed;
    CellSet candidates = p.free;
    ChildBufferOf<CW> children;
    for (const auto m : moves) {
        if (!(candidates & cellBit<CellSet>(m))) {
            ++counters.rzSkips;
            continue;
        }
        const StateT child{p.free & ~cellBit<CellSet>(m), p.live, p.maker | cellBit<CellSet>(m),
                           true};
        const Res c = breakerSearch(child, limit);
        if (c.node == NODE_CUT) return cutResult<CW>();
        if (!c.breakerWins) {
            table_.store(k, loss, counters.calls - before);
            return loss;
        }
        children.add(m, c.node);
        zone |= c.zone;
        candidates &= c.zone;
        if (candidates == 0) break;
    }
    if (search_.zoneRule == ZoneRule::withDominators && candidates != 0) {
        zone |= search_.dominatorsToAdd(p, moves, zone, candidates);
    }
    const std::int32_t i = search_.newNode(p, Kind::maker_and);
    search_.setChildren(i, children.entries, children.count);
    NodeT& n = search_.NODES[static_cast<std::size_t>(i)];
    n.removed = removed;
    n.zone = zone;
    n.flags |= NODE_PROVED;
    const std::int32_t id = emit(i);
    table_.store(k, Res{true, zone & ~removed, id}, counters.calls - before);
    return Res{true, zone, id};
}

#define ENGINE_STREAM_SEARCH(W, KT, CW) template class StreamSearch<W, KT, CW>;
ENGINE_FOR_EACH_SHAPE(ENGINE_STREAM_SEARCH)

}  // namespace engine
