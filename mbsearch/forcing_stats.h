// What the forcing tests of a run did (forcing.h), and the budget they run under by default.
#pragma once

#include <cstdint>

namespace engine {

// The positions one forcing test visits at most unless a run names another budget.
constexpr int FORCING_NODE_BUDGET = 8;
// Whether the runs that name no choice (split jobs; mbprove without --forcing) test for
// forcing wins: not so far, as the tests cut calls (the table hits of answers that lose)
// but not the search's time on the 7x7, 8x8 and 7x9 workloads measured.
constexpr bool FORCING_BY_DEFAULT = false;

struct ForcingStats {
    std::int64_t tests = 0;       // OR nodes tested
    std::int64_t wins = 0;        // ... at which Maker had a forcing win
    std::int64_t nodes = 0;       // positions the finder visited
    std::int64_t dropped = 0;     // Breaker answers dropped outside a forcing win's zone
    std::int64_t makerTests = 0;  // AND nodes tested
    std::int64_t makerWins = 0;   // ... decided as Maker's forcing wins
};

}  // namespace engine
