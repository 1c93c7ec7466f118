// The terminal check: decides a position without searching it when a static test
// settles the game, and records the decision as one proof-tree node.
#pragma once

#include "core.h"

// Tests, in this order: a live line wholly Maker's ("maker_win"); no live line
// ("all_blocked"); a pairing strategy ("pairing_terminal"); with Breaker to move only,
// a potential below 32 ("potential_terminal"). The first that applies appends its node
// and returns its index; a Breaker win's zone includes baseZone. When none applies the
// result is undecided: node -1, breakerWins false, every zone bit set, nothing appended.
Res terminalCheck(State s, bool makerToMove, CellSet baseZone);

// The potential below which a Breaker-to-move position is a Breaker win.
constexpr std::int32_t POTENTIAL_THRESHOLD = 32;
