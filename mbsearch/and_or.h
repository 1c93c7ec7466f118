// The AND/OR recursion every search runs: one OR call (the proving side to move, one proved
// move suffices) and one AND call (the other side to move, every move must be answered),
// written once. The engine proves Breaker's wins (OR: Breaker to move, AND: Maker to move;
// search_game.h), the threat search Maker's (OR: Maker to move, AND: Breaker to move, with
// Breaker's pass; threat/maker_search.cpp). The searches differ only in their policies,
// compile-time types whose calls are inlined (no virtual call, no allocation):
//
// - Game: what a position is and how it is searched.
//   Types: Res (a call's result, with `zone` and `node`), OrState/AndState (what a call is
//   given), OrNode/AndNode (what it searches: `enterOr`, `enterAnd`; the engine reduces
//   there), Key, Moves (`count`, `cells[]`: the OR node's moves), Children (the AND node's
//   children as they are searched).
//   Calls: `startCall()` counts a call and returns the count before it, `calls()`;
//   `orKey`/`andKey`; `fromTable(andNode, hit)` turns a table hit into the call's result,
//   `toTable(andNode, r)` a result into what is stored; `orExpand(n, t, moves)` and
//   `andExpand(n, t, children)`: the terminal test and the moves together, true with the
//   verdict in t when the node is decided without a search of its moves; `playOr(n, m)`
//   and `playAnd(n, children, m)`: the child's state, the move played through the
//   position's one operation; `refutation(andNode, children)`: an answer that refutes the
//   AND node at once, or -1; `andNext(n, children, m)`: the next child to search (false
//   when none is left), `andProved(n, children, m, c)` sees each proved child (its zone
//   narrows the children left), `andZone(n, children)` the zone of the proved AND node;
//   `won(zone, node)`, `lost(n, node)`, `cut()`, `proved(r)`, `isCut(r)`,
//   `orZone(m, c)` (the zone of an OR node proved by move m with child c), `firstBudget()`
//   (the first round's budget of the answer order).
// - Answers (answer_rounds.h, InOrder below): the rounds, order and call limits of the OR
//   node's moves.
// - Table: `bool lookup(key, Res&)` and `void store(key, Res, cost)`, cost the calls the
//   stored verdict took (TransTable ignores it, BoundedTable keeps the dearest).
// - Recorder: where a decided node goes. OrFrame and AndFrame live on each call's frame;
//   openOr/openAnd start a node once the terminal test left it open, orChild/andChild see
//   each searched move or child, orWin/orLoss/andWin/andLoss/andMakerWins end it and give
//   the node (or record) the result names (andMakerWins: the AND node refuted at once by
//   the move `refutation` named); terminal() turns the terminal test's result into the one
//   the search returns and stores.
// - Limits: `bool reached(limit)` opens every call; `cutEndsCall` says whether a cut child
//   cuts its parent (the table then holds only verdicts that hold whatever the limits) or
//   counts as a failure for the proving side (the fixed order, whose losses are dropped
//   before reuse when a run was cut); where it does, `cutStands(limit)` says whether a cut
//   OR child cuts the OR node (a run's limit, or the node's own) or only its own round.
// - Forcing: `void narrow(orNode, moves)` at an OR node whose terminal test left it open:
//   drops the moves that cannot stop a forcing win of Maker's (search_policies.h,
//   forcing.h); an OR node left with no move is a loss. `bool makerWins(andNode)` at an AND
//   node that `refutation` did not decide: a forcing win of Maker's decides the node
//   without a search of its children. NoForcing keeps every move and finds no win.
//
// Both calls take `limit`, the call count at which the call's subtree is cut (the run's
// limits aside); a search without one passes NO_CALL_LIMIT.
//
// The steps of one call, and their order, are those of docs/engine.md ("One search call");
// every counter a search reports is counted here or in its Game, so two policies that make
// the same calls give the same counters.
#pragma once

#include <cstdint>
#include <limits>

#include "bitset.h"
#include "hot_popcnt.h"

namespace engine {

constexpr std::int64_t NO_CALL_LIMIT = std::numeric_limits<std::int64_t>::max();

// The simplest answer order: one round, the moves in the move list's order, each searched
// to its end (the node's own limit) before the next. Open: a set of at least as many bits
// as a node has moves.
template <class Open>
class InOrder {
  public:
    InOrder(int count, std::int64_t /*firstBudget*/) : open_(bits::firstN<Open>(count)) {}
    Open open() const { return open_; }
    std::int64_t limitOf(int /*j*/, std::int64_t /*calls*/, std::int64_t limit) const {
        return limit;
    }
    void decided(int /*j*/) {}
    bool nextRound() { return false; }

  private:
    Open open_;
};

template <class Game, class Answers, class Table, class Recorder, class Limits, class Forcing>
class AndOr {
  public:
    using Res = typename Game::Res;
    using OrState = typename Game::OrState;
    using AndState = typename Game::AndState;

    AndOr(Game game, Table table, Recorder recorder, Limits limits, Forcing forcing)
        : game_(game), table_(table), rec_(recorder), limits_(limits), forcing_(forcing) {}

    // OR node: the proving side to move.
    HOT_POPCNT Res orNode(OrState s, std::int64_t limit);
    // AND node: the other side to move.
    HOT_POPCNT Res andNode(AndState s, std::int64_t limit);

  private:
    Game game_;
    Table table_;
    Recorder rec_;
    Limits limits_;
    Forcing forcing_;
};

template <class Game, class Answers, class Table, class Recorder, class Limits, class Forcing>
typename Game::Res AndOr<Game, Answers, Table, Recorder, Limits, Forcing>::orNode(
    OrState s, std::int64_t limit) {
    if (limits_.reached(limit)) return Game::cut();
    const std::int64_t before = game_.startCall();
    const auto& n = game_.enterOr(s);
    const typename Game::Key k = game_.orKey(n);
    Res hit;
    if (table_.lookup(k, hit)) return hit;

    Res t;
    typename Game::Moves moves;
    if (game_.orExpand(n, t, moves)) {
        const Res r = rec_.terminal(t);
        table_.store(k, r, game_.calls() - before);
        return r;
    }

    typename Recorder::OrFrame frame = rec_.openOr(n);
    // Where Maker wins by force unless Breaker's answer stops it, the other answers lose;
    // with none left the loop below searches nothing and the node is lost.
    forcing_.narrow(n, moves);
    Answers answers(moves.count, game_.firstBudget());
    do {
        for (auto rest = answers.open(); bits::any(rest); rest = bits::withoutLowest(rest)) {
            const int j = bits::lowestMember(rest);
            const int m = moves.cells[j];
            const std::int64_t childLimit = answers.limitOf(j, game_.calls(), limit);
            const Res c = andNode(game_.playOr(n, m), childLimit);
            rec_.orChild(frame, m, c.node);
            if (Game::proved(c)) {
                const auto z = Game::orZone(m, c);
                const Res win = Game::won(z, rec_.orWin(frame, n, m, c.node, z));
                table_.store(k, win, game_.calls() - before);
                return win;
            }
            if (!Game::isCut(c)) {
                answers.decided(j);
            } else if (Limits::cutEndsCall && limits_.cutStands(limit)) {
                return Game::cut();
            }
        }
    } while (answers.nextRound());
    // Every move refuted: a loss (or, where a cut does not end the call, a failure).
    const Res loss = Game::lost(n, rec_.orLoss(frame, n));
    table_.store(k, loss, game_.calls() - before);
    return loss;
}

template <class Game, class Answers, class Table, class Recorder, class Limits, class Forcing>
typename Game::Res AndOr<Game, Answers, Table, Recorder, Limits, Forcing>::andNode(
    AndState s, std::int64_t limit) {
    if (limits_.reached(limit)) return Game::cut();
    const std::int64_t before = game_.startCall();
    const auto& n = game_.enterAnd(s);
    const typename Game::Key k = game_.andKey(n);
    Res hit;
    if (table_.lookup(k, hit)) return game_.fromTable(n, hit);

    Res t;
    typename Game::Children children;
    if (game_.andExpand(n, t, children)) {
        const Res r = rec_.terminal(t);
        table_.store(k, game_.toTable(n, r), game_.calls() - before);
        return r;
    }

    typename Recorder::AndFrame frame = rec_.openAnd(n);
    if (const int m = game_.refutation(n, children); m >= 0) {
        const Res loss = Game::lost(n, rec_.andMakerWins(frame, n, m));
        table_.store(k, loss, game_.calls() - before);
        return loss;
    }
    // A forcing win of Maker's decides the node without a search of its children.
    if (forcing_.makerWins(n)) {
        const Res loss = Game::lost(n, rec_.andLoss(frame, n));
        table_.store(k, loss, game_.calls() - before);
        return loss;
    }

    for (int m; game_.andNext(n, children, m);) {
        const Res c = orNode(game_.playAnd(n, children, m), limit);
        if (Limits::cutEndsCall && Game::isCut(c)) return Game::cut();
        rec_.andChild(frame, m, c.node);
        if (!Game::proved(c)) {
            const Res loss = Game::lost(n, rec_.andLoss(frame, n));
            table_.store(k, loss, game_.calls() - before);
            return loss;
        }
        game_.andProved(n, children, m, c);
    }
    const auto zone = game_.andZone(n, children);
    const Res win = Game::won(zone, rec_.andWin(frame, n, zone));
    table_.store(k, game_.toTable(n, win), game_.calls() - before);
    return win;
}

}  // namespace engine
