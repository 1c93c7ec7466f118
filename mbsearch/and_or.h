// The AND/OR recursion every search of the engine runs: one OR call (Breaker to move, one
// proved answer suffices) and one AND call (Maker to move, every move must be answered),
// written once. The searches differ only in their policies, compile-time types whose
// calls are inlined (no virtual call, no allocation):
//
// - Answers (answer_rounds.h): the rounds, order and call limits of Breaker's answers, and
//   which pairing the terminal test takes.
// - Table: `bool lookup(key, Res&)` and `void store(key, Res, cost)`, cost the calls the
//   stored verdict took (TransTable ignores it, BoundedTable keeps the dearest).
// - Recorder: where a decided node goes. OrFrame and AndFrame live on each call's frame;
//   openOr/openAnd start a node once the terminal test left it open, orChild/andChild see
//   each searched answer or move, orWin/orLoss/andWin/andLoss/andMakerWins end it and give
//   the node (or record) the result names; terminal() turns the terminal test's result into
//   the one the search returns and stores.
// - Limits: `bool reached(limit)` opens every call; `cutEndsCall` says whether a cut child
//   cuts its parent (the table then holds only verdicts that hold whatever the limits) or
//   counts as a failure for Breaker (the fixed order, whose losses are dropped before
//   reuse when a run was cut).
// - Forcing: `void narrow(s, moves)` at an OR node whose terminal test left it open: drops
//   the answers that cannot stop a forcing win of Maker's (search_policies.h, forcing.h); an
//   OR node left with no answer is a Maker win. `bool makerWins(p)` at an AND node that no
//   Maker move wins at once: a forcing win of Maker's makes the node a Maker win without a
//   search of Maker's moves. NoForcing keeps every answer and finds no win.
//
// Both calls take `limit`, the call count at which the call's subtree is cut (the run's
// limits aside); a search without one passes NO_CALL_LIMIT.
//
// The steps of one call, and their order, are those of docs/engine.md ("One search call");
// every counter a search reports is counted here or in the Search's terminal test,
// reduction and move list, so two policies that make the same calls give the same counters.
#pragma once

#include <cstdint>
#include <limits>

#include "search.h"
#include "search_calls.h"

namespace engine {

constexpr std::int64_t NO_CALL_LIMIT = std::numeric_limits<std::int64_t>::max();

template <int W, int KT, int CW, class Answers, class Table, class Recorder, class Limits,
          class Forcing>
class AndOr {
  public:
    using SearchT = Search<W, KT, CW>;
    using StateT = State<W, CW>;
    using CellSet = CellSetOf<CW>;
    using KeyT = Key<W, CW>;
    using Res = ResOf<CW>;
    using MoveList = MoveListOf<CW>;

    AndOr(SearchT& search, Table table, Recorder recorder, Limits limits, Forcing forcing)
        : search_(search), table_(table), rec_(recorder), limits_(limits), forcing_(forcing) {}

    // OR node: s has Breaker to move. Keys the table with s as given.
    HOT_POPCNT Res orNode(StateT s, std::int64_t limit);
    // AND node: s has Maker to move. Reduces s first and keys the table with the result;
    // the returned zone of a Breaker win includes the reduction's removed cells.
    HOT_POPCNT Res andNode(StateT s, std::int64_t limit);

  private:
    SearchT& search_;
    Table table_;
    Recorder rec_;
    Limits limits_;
    Forcing forcing_;
};

template <int W, int KT, int CW, class Answers, class Table, class Recorder, class Limits,
          class Forcing>
typename AndOr<W, KT, CW, Answers, Table, Recorder, Limits, Forcing>::Res
AndOr<W, KT, CW, Answers, Table, Recorder, Limits, Forcing>::orNode(StateT s, std::int64_t limit) {
    Counters& counters = search_.counters;
    if (limits_.reached(limit)) return cutResult<CW>();
    const std::int64_t before = counters.calls++;
    const KeyT k{s.free, s.live, s.maker, 1};
    Res hit;
    if (table_.lookup(k, hit)) return hit;

    const Res t = search_.terminalCheck(s, false, 0, Answers::anyPairing);
    if (t.node != NODE_UNDECIDED) {
        const Res r = rec_.terminal(t);
        table_.store(k, r, counters.calls - before);
        return r;
    }

    typename Recorder::OrFrame frame = rec_.openOr(s);
    MoveList moves = search_.moveList(s);
    // Where Maker wins by force unless Breaker's answer stops it, the other answers lose;
    // with none left the loop below searches nothing and the node is a Maker win.
    forcing_.narrow(s, moves);
    Answers answers(moves.count, search_.costFirstBudget);
    do {
        for (OpenAnswers<CW> rest = answers.open(); rest; rest = withoutLowest(rest)) {
            const int j = lowestMember(rest);
            const int m = moves.cells[j];
            const std::int64_t childLimit = answers.limitOf(j, counters.calls, limit);
            const Res c = andNode(s.playBreaker(m, search_.tables.CELL_LBITS[m]), childLimit);
            rec_.orChild(frame, m, c.node);
            if (c.breakerWins) {
                const CellSet z = cellBit<CellSet>(m) | c.zone;
                const Res win{true, z, rec_.orWin(frame, s, m, c.node, z)};
                table_.store(k, win, counters.calls - before);
                return win;
            }
            if (c.node != NODE_CUT) {
                answers.decided(j);
            } else if (Limits::cutEndsCall && (search_.timedout || counters.calls >= limit)) {
                return cutResult<CW>();
            }
        }
    } while (answers.nextRound());
    // Every answer refuted: a Maker win (or, where a cut does not end the call, a failure).
    const Res loss{false, 0, rec_.orLoss(frame, s)};
    table_.store(k, loss, counters.calls - before);
    return loss;
}

template <int W, int KT, int CW, class Answers, class Table, class Recorder, class Limits,
          class Forcing>
typename AndOr<W, KT, CW, Answers, Table, Recorder, Limits, Forcing>::Res
AndOr<W, KT, CW, Answers, Table, Recorder, Limits, Forcing>::andNode(StateT s, std::int64_t limit) {
    Counters& counters = search_.counters;
    if (limits_.reached(limit)) return cutResult<CW>();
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

    const Res t = search_.terminalCheck(p, true, removed, Answers::anyPairing);
    if (t.node != NODE_UNDECIDED) {
        const Res r = rec_.terminal(t);
        table_.store(k, Res{r.breakerWins, r.zone & ~removed, r.node}, counters.calls - before);
        return r;
    }

    typename Recorder::AndFrame frame = rec_.openAnd(p, removed);
    const MoveList moves = search_.moveList(p);
    if (const int m = search_.winningMakerMove(p, moves); m >= 0) {
        const Res loss{false, 0, rec_.andMakerWins(frame, p, removed, m)};
        table_.store(k, loss, counters.calls - before);
        return loss;
    }
    // A forcing win of Maker's decides the node without a search of Maker's moves.
    if (forcing_.makerWins(p)) {
        const Res loss{false, 0, rec_.andLoss(frame, p, removed)};
        table_.store(k, loss, counters.calls - before);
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
        const Res c = orNode(p.playMaker(m), limit);
        if (Limits::cutEndsCall && c.node == NODE_CUT) return cutResult<CW>();
        rec_.andChild(frame, m, c.node);
        if (!c.breakerWins) {
            const Res loss{false, 0, rec_.andLoss(frame, p, removed)};
            table_.store(k, loss, counters.calls - before);
            return loss;
        }
        zone |= c.zone;
        candidates &= c.zone;
        if (candidates == 0) break;
    }
    // Every move-list cell is now searched or outside some child's zone; `candidates`
    // holds the dropped moves inside every child's zone, which only a dominating cell of
    // the zone answers.
    if (search_.zoneRule == ZoneRule::withDominators && candidates != 0) {
        zone |= search_.dominatorsToAdd(p, moves, zone, candidates);
    }
    const std::int32_t node = rec_.andWin(frame, p, removed, zone);
    table_.store(k, Res{true, zone & ~removed, node}, counters.calls - before);
    return Res{true, zone, node};
}

}  // namespace engine
