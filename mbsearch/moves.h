// Move generation: the free cells that no other free cell dominates, strongest first.
#pragma once

#include <array>
#include <cstdint>

#include "core.h"

// At most one entry per cell; no allocation.
struct MoveList {
    std::array<std::int8_t, BOARD_CELLS> cells{};
    int count = 0;
    int size() const { return count; }
    std::int32_t operator[](int i) const { return cells[i]; }
    const std::int8_t* begin() const { return cells.data(); }
    const std::int8_t* end() const { return cells.data() + count; }
};

// Cell y dominates cell x (both free) when the live lines through x are a subset of
// those through y, and either a proper subset or y < x. The survivors come ordered by
// cellPotential, higher first, then by lower cell. Adds the number of dropped cells to
// domPrunes. Reads free, live and maker; ignores breakerToMove.
MoveList moveList(State s);
