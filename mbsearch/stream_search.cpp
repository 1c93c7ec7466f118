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

template <int W, int KT>
bool StreamSearch<W, KT>::pastLimits() {
    if (search_.pastDeadline()) return true;
    if (sink_.failed() || sink_.size() >= MAX_RECORDS) {
        sinkStopped = search_.timedout = true;
        return true;
    }
    return false;
}

template <int W, int KT>
std::int32_t StreamSearch<W, KT>::emit(std::int32_t i) {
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

template <int W, int KT>
Res StreamSearch<W, KT>::settle(const Res& terminal) {
    if (terminal.breakerWins) return Res{true, terminal.zone, emit(terminal.node)};
    search_.NODES.clearKeepingStorage();
    return Res{false, 0, -1};
}

template <int W, int KT>
HOT_POPCNT Res StreamSearch<W, KT>::breakerSearch(StateT s, std::int64_t limit) {
    Counters& counters = search_.counters;
    if (pastLimits() || counters.calls >= limit) return CUT_RESULT;
    const std::int64_t before = counters.calls++;
    const Key<W> k{s.free, s.live, s.maker, 1};
    Res hit;
    if (table_.lookup(k, hit)) return hit;

    const Res t = search_.terminalCheck(s, false, 0, true);
    if (t.node != NODE_UNDECIDED) {
        const Res r = settle(t);
        table_.store(k, r, 1);
        return r;
    }

    const MoveList moves = search_.moveList(s);
    std::uint64_t open =
        moves.count == 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << moves.count) - 1;
    std::int64_t budget = search_.costFirstBudget;
    while (open != 0) {
        for (std::uint64_t rest = open; rest; rest &= rest - 1) {
            const int j = lowestBit(rest);
            const std::int8_t m = moves.cells[j];
            const bool alone = (open & (open - 1)) == 0;
            const std::int64_t childLimit = answerLimit(budget, j, alone, counters.calls, limit);
            const StateT child{s.free & ~cellBit(m), s.live & ~search_.tables.CELL_LBITS[m],
                               s.maker, false};
            const Res c = makerSearch(child, childLimit);
            if (c.breakerWins) {
                const std::int32_t i = search_.newNode(s, Kind::breaker_or);
                const ChildEntry e = childEntry(m, c.node);
                search_.setChildren(i, &e, 1);
                const CellSet z = cellBit(m) | c.zone;
                Node<W>& n = search_.NODES[static_cast<std::size_t>(i)];
                n.move = m;
                n.zone = z;
                n.flags |= NODE_PROVED;
                const Res win{true, z, emit(i)};
                table_.store(k, win, counters.calls - before);
                return win;
            }
            if (c.node != NODE_CUT) {
                open &= ~(std::uint64_t{1} << j);
            } else if (search_.timedout || counters.calls >= limit) {
                return CUT_RESULT;
            }
        }
        budget = nextRoundBudget(budget);
    }
    const Res loss{false, 0, -1};
    table_.store(k, loss, counters.calls - before);
    return loss;
}

template <int W, int KT>
HOT_POPCNT Res StreamSearch<W, KT>::makerSearch(StateT s, std::int64_t limit) {
    Counters& counters = search_.counters;
    if (pastLimits() || counters.calls >= limit) return CUT_RESULT;
    const std::int64_t before = counters.calls++;
    const Reduced<W> red = search_.reduceState(s);
    const StateT& p = red.state;
    const CellSet removed = red.removed;
    const Key<W> k{p.free, p.live, p.maker, 0};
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
    ChildBuffer children;
    for (const std::int8_t m : moves) {
        if (!(candidates & cellBit(m))) {
            ++counters.rzSkips;
            continue;
        }
        const StateT child{p.free & ~cellBit(m), p.live, p.maker | cellBit(m), true};
        const Res c = breakerSearch(child, limit);
        if (c.node == NODE_CUT) return CUT_RESULT;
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
    Node<W>& n = search_.NODES[static_cast<std::size_t>(i)];
    n.removed = removed;
    n.zone = zone;
    n.flags |= NODE_PROVED;
    const std::int32_t id = emit(i);
    table_.store(k, Res{true, zone & ~removed, id}, counters.calls - before);
    return Res{true, zone, id};
}

#define ENGINE_STREAM_SEARCH(W, KT) template class StreamSearch<W, KT>;
ENGINE_FOR_EACH_SHAPE(ENGINE_STREAM_SEARCH)

}  // namespace engine
