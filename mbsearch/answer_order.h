// How a search chooses Breaker's answer at a Breaker-to-move (OR) node.
#pragma once

#include <algorithm>
#include <cstdint>

namespace engine {

enum class AnswerOrder : std::uint8_t {
    // Answers in move-list order, each searched to its end before the next: mbsearch's
    // search, whose counters are pinned.
    fixed,
    // Answers by cost: the answers not yet refuted are searched in rounds, each within a
    // call budget that doubles from round to round, until one is proved, all are refuted,
    // or the node's own budget is spent. A cut answer is retried in the next round; what
    // its cut search proved stays in the table. Pairing terminals take the pairing the
    // existence decision finds (BlockFinder::find's takeExistencePairing).
    byCost,
};

// The first round's budget of each answer, in calls, unless a run sets its own.
constexpr std::int64_t COST_FIRST_BUDGET = 256;
// Within a round, the answer at place j of the move order gets the round's budget divided
// by 2^min(j, COST_SHARE_STEPS), and at least COST_SMALLEST_SHARE calls. Chosen on the
// 7x7 classes and on twelve 8x8 positions four moves deep: 0.16 of the calls of equal
// shares there.
constexpr int COST_SHARE_STEPS = 8;
constexpr std::int64_t COST_SMALLEST_SHARE = 16;

// The call count at which a round of `budget` calls per answer cuts the search of the
// answer at place j, at a node whose subtree is cut at `limit` and `calls` calls in: the
// answer's share (above), or the node's own limit when the share reaches it or when the
// answer is the last one open (`alone`, with nothing to race against).
inline std::int64_t answerLimit(std::int64_t budget, int j, bool alone, std::int64_t calls,
                                std::int64_t limit) {
    const std::int64_t mine =
        std::max<std::int64_t>(COST_SMALLEST_SHARE, budget >> std::min(j, COST_SHARE_STEPS));
    return alone || mine >= limit - calls ? limit : calls + mine;
}
// The next round's budget: twice this one's, kept from overflowing (a budget that large
// already gives every answer the node's whole limit).
inline std::int64_t nextRoundBudget(std::int64_t budget) {
    return budget > (INT64_MAX >> 1) ? budget : 2 * budget;
}

// The budgeted pairing finder's budget where the existence decision gives up (its cap, or
// a group with more choices than it keeps): most of those failing searches spend it all,
// and a pairing found late is rare.
constexpr std::int64_t COST_PAIRING_BUDGET = 2000;

}  // namespace engine
