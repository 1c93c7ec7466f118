// Move generation: the free cells that no other free cell dominates, strongest first.
#pragma once

#include <array>
#include <cstdint>

#include "state.h"

namespace engine {

// At most one entry per cell; no allocation.
struct MoveList {
    std::array<std::int8_t, MAX_CELLS> cells{};
    int count = 0;
    int size() const { return count; }
    std::int32_t operator[](int i) const { return cells[static_cast<std::size_t>(i)]; }
    const std::int8_t* begin() const { return cells.data(); }
    const std::int8_t* end() const { return cells.data() + count; }
};

}  // namespace engine
