// How a proved Maker-to-move (AND) node forms its relevance zone. The zone is the node's
// claim: Breaker wins even when Maker is given every free cell outside it.
#pragma once

#include <cstdint>

namespace engine {

enum class ZoneRule : std::uint8_t {
    // The reduction's removed cells and the union of the searched children's zones. A Maker
    // move dropped because a free cell y dominates it is answered only while y is still
    // free, so when the move lies in every child's zone and every such y outside the zone,
    // the claim fails (Maker, given y, may win through the dropped move). mbsearch's exact
    // search, whose counters and reports are pinned, keeps this rule.
    childZones,
    // The same, together with one move-list cell for each dropped move that lies in every
    // child's zone and has no dominator in the zone yet: the zone then holds, for every
    // free cell in it, a reason that Breaker answers Maker's move there, so the claim holds
    // (the checker's and-accounting rule).
    withDominators,
};

}  // namespace engine
