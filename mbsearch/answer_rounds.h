// The answer orders of the AND/OR recursion (and_or.h): in which rounds, in which order and
// under which call limit Breaker's answers at an OR node are searched. One object lives on
// each OR node's frame; the recursion asks it for the round's open answers (bit j: the move
// list's entry j), the call limit of the answer it starts, tells it which answers were
// decided, and asks whether another round follows.
#pragma once

#include <cstdint>

#include "and_or.h"
#include "answer_order.h"
#include "search_calls.h"

namespace engine {

// AnswerOrder::fixed: one round, the answers in move-list order, each searched to its end
// (the node's own limit) before the next. mbsearch's search.
template <int CW>
using FixedAnswers = InOrder<OpenAnswers<CW>>;

// AnswerOrder::byCost: the answers not yet decided are searched in rounds, each under a
// share of a budget that doubles from round to round (answer_order.h), until one is
// proved or all are refuted (or the node's limit cuts it).
template <int CW>
class CostAnswers {
  public:
    CostAnswers(int count, std::int64_t firstBudget)
        : open_(bits::firstN<OpenAnswers<CW>>(count)), budget_(firstBudget) {}
    OpenAnswers<CW> open() const { return open_; }
    // The move order's earlier answers get larger shares; the last open answer has nothing
    // to race against and gets the node's limit.
    std::int64_t limitOf(int j, std::int64_t calls, std::int64_t limit) const {
        return answerLimit(budget_, j, !any(withoutLowest(open_)), calls, limit);
    }
    void decided(int j) { open_ &= ~bits::single<OpenAnswers<CW>>(j); }
    bool nextRound() {
        budget_ = nextRoundBudget(budget_);
        return open_ != 0;
    }

  private:
    OpenAnswers<CW> open_;
    std::int64_t budget_;
};

}  // namespace engine
