// The line tables of a board geometry, in the form the search reads: the cell mask of
// every line (LINES, in the geometry's order), the set of lines through every cell
// (CELL_LBITS) and their numbers (CELL_LIDX). Built once per search from a geometry and
// read-only afterwards.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "geometry.h"
#include "state.h"

namespace engine {

template <int W>
struct LineTables {
    using LineSet = LineSetOf<W>;

    explicit LineTables(const board::Geometry& g);

    board::Geometry geometry;
    int k = 0;
    int cells = 0;
    CellSet boardMask = 0;
    std::vector<CellSet> LINES;
    std::array<LineSet, MAX_CELLS> CELL_LBITS{};
    std::array<std::vector<std::int32_t>, MAX_CELLS> CELL_LIDX;

    int lineCount() const { return static_cast<int>(LINES.size()); }
    // The set of every line.
    LineSet allLines() const { return firstLines<LineSet>(lineCount()); }
    // The live lines of a position where Breaker holds `breaker`.
    LineSet linesAvoiding(CellSet breaker) const {
        LineSet live = allLines();
        for (CellSet b = breaker; b; b &= b - 1) live &= ~CELL_LBITS[lowestBit(b)];
        return live;
    }
};

template <int W>
LineTables<W>::LineTables(const board::Geometry& g)
    : geometry(g), k(g.k), cells(g.cells()), boardMask(g.boardMask()), LINES(g.lines) {
    for (std::size_t j = 0; j < LINES.size(); ++j) {
        for (int c = 0; c < cells; ++c) {
            if (LINES[j] & cellBit(c)) {
                CELL_LBITS[static_cast<std::size_t>(c)] |= singleLine<LineSet>(static_cast<int>(j));
                CELL_LIDX[static_cast<std::size_t>(c)].push_back(static_cast<std::int32_t>(j));
            }
        }
    }
}

}  // namespace engine
