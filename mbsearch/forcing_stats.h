// What the forcing tests of a run did (forcing.h), and the budget they run under by default.
#pragma once

#include <cstdint>

namespace engine {

// The positions one forcing test visits at most unless a run names another budget.
constexpr int FORCING_NODE_BUDGET = 8;

struct ForcingStats {
    std::int64_t tests = 0;    // OR nodes tested
    std::int64_t wins = 0;     // ... at which Maker had a forcing win
    std::int64_t nodes = 0;    // positions the finder visited
    std::int64_t dropped = 0;  // Breaker answers dropped outside a forcing win's zone
};

}  // namespace engine
