#include "search.h"

#include <stdexcept>
#include <string>

#include "and_or.h"
#include "answer_rounds.h"
#include "lines.h"
#include "record_sink.h"
#include "search_calls.h"
#include "search_game.h"
#include "search_policies.h"

namespace engine {

// mbsearch's search: the answers in the fixed order, every verdict in the TransTable, every
// expanded node in the tree, the run's limits alone.
template <int W, int KT, int CW>
using FixedOrderSearch = AndOr<SearchGame<W, KT, CW, false>, FixedAnswers<CW>, TreeTable<W, CW>,
                               ExpandedTree<W, KT, CW>, RunLimits<W, KT, CW>, NoForcing>;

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
typename Search<W, KT, CW>::Res Search<W, KT, CW>::breakerSearch(StateT s) {
    return FixedOrderSearch<W, KT, CW>{{*this}, {TT}, {*this}, {*this}, {}}.orNode(s,
                                                                                   NO_CALL_LIMIT);
}

template <int W, int KT, int CW>
typename Search<W, KT, CW>::Res Search<W, KT, CW>::makerSearch(StateT s) {
    return FixedOrderSearch<W, KT, CW>{{*this}, {TT}, {*this}, {*this}, {}}.andNode(s,
                                                                                    NO_CALL_LIMIT);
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
void Search<W, KT, CW>::reportProgress() {
    if (PROGRESS == nullptr) return;
    const std::int64_t nodes = PROGRESS_RECORDS != nullptr
                                   ? static_cast<std::int64_t>(PROGRESS_RECORDS->size())
                                   : static_cast<std::int64_t>(NODES.size());
    PROGRESS->add(counters.calls - progressCalls_, nodes - progressNodes_);
    progressCalls_ = counters.calls;
    progressNodes_ = nodes;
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
    forcingStats = ForcingStats{};
    timedout = memoryBoundReached = callBudgetReached = stopRequested = false;
}

#define ENGINE_SEARCH(W, KT, CW)                                                           \
    template class AndOr<SearchGame<W, KT, CW, false>, FixedAnswers<CW>, TreeTable<W, CW>, \
                         ExpandedTree<W, KT, CW>, RunLimits<W, KT, CW>, NoForcing>;        \
    template Search<W, KT, CW>::Search(const board::Geometry&, ZoneRule);                  \
    template Search<W, KT, CW>::~Search();                                                 \
    template Search<W, KT, CW>::Res Search<W, KT, CW>::breakerSearch(State<W, CW>);        \
    template Search<W, KT, CW>::Res Search<W, KT, CW>::makerSearch(State<W, CW>);          \
    template CellSetOf<CW> Search<W, KT, CW>::dominatorsToAdd(                             \
        const State<W, CW>&, const MoveListOf<CW>&, CellSetOf<CW>, CellSetOf<CW>) const;   \
    template void Search<W, KT, CW>::resetRun();                                           \
    template void Search<W, KT, CW>::resetKeepingValidEntries();                           \
    template void Search<W, KT, CW>::reportProgress();
ENGINE_FOR_EACH_SHAPE(ENGINE_SEARCH)

}  // namespace engine
