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
#include "and_or.h"
#include "answer_rounds.h"
#include "search_game.h"
#include "search_policies.h"

namespace engine {

// The search by cost: the answers in rounds by cost, every verdict in the TransTable, every
// decided node in the tree, the run's limits and each call's own.
template <int W, int KT, int CW>
using CostOrderSearch =
    AndOr<SearchGame<W, KT, CW, true>, CostAnswers<CW>, TreeTable<W, CW>, DecidedTree<W, KT, CW>,
          CallLimits<W, KT, CW>, FourForcing<W, KT, CW>>;

template <int W, int KT, int CW>
typename Search<W, KT, CW>::Res Search<W, KT, CW>::costBreakerSearch(StateT s, std::int64_t limit) {
    return CostOrderSearch<W, KT, CW>{{*this}, {TT}, {*this}, {*this}, {*this}}.orNode(s, limit);
}

template <int W, int KT, int CW>
typename Search<W, KT, CW>::Res Search<W, KT, CW>::costMakerSearch(StateT s, std::int64_t limit) {
    return CostOrderSearch<W, KT, CW>{{*this}, {TT}, {*this}, {*this}, {*this}}.andNode(s, limit);
}

#define ENGINE_COST_SEARCH(W, KT, CW)                                                            \
    template class AndOr<SearchGame<W, KT, CW, true>, CostAnswers<CW>, TreeTable<W, CW>,         \
                         DecidedTree<W, KT, CW>, CallLimits<W, KT, CW>, FourForcing<W, KT, CW>>; \
    template Search<W, KT, CW>::Res Search<W, KT, CW>::costBreakerSearch(State<W, CW>,           \
                                                                         std::int64_t);          \
    template Search<W, KT, CW>::Res Search<W, KT, CW>::costMakerSearch(State<W, CW>, std::int64_t);
ENGINE_FOR_EACH_SHAPE(ENGINE_COST_SEARCH)

}  // namespace engine
