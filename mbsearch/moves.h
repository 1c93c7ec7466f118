// Move generation: the free cells that no other free cell dominates, strongest first.
#pragma once

#include <array>
#include <cstdint>

#include "state.h"

namespace engine {

// At most one entry per cell; no allocation.
template <int CW>
struct MoveListOf {
    using Cell = CellIndex<CW>;
    std::array<Cell, maxCellsOf<CW>()> cells{};
    int count = 0;
    int size() const { return count; }
    std::int32_t operator[](int i) const { return cells[static_cast<std::size_t>(i)]; }
    const Cell* begin() const { return cells.data(); }
    const Cell* end() const { return cells.data() + count; }
};
using MoveList = MoveListOf<1>;

}  // namespace engine
