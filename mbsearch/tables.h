// The line tables of a board geometry, in the form the search reads: the cell mask of
// every line (LINES, in the geometry's order), the set of lines through every cell
// (CELL_LBITS) and their numbers (CELL_LIDX). Built once per search from a geometry and
// read-only afterwards.
#pragma once

#include <array>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "geometry.h"
#include "state.h"

namespace engine {

template <int W, int CW = 1>
struct LineTables {
    using LineSet = LineSetOf<W>;
    using CellSet = CellSetOf<CW>;
    static constexpr int MAX_CELLS = maxCellsOf<CW>();

    // Throws std::invalid_argument when the geometry has more cells than CW words hold or
    // more lines than W words hold.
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
        for (CellSet b = breaker; b; b = withoutLowest(b)) live &= ~CELL_LBITS[lowestMember(b)];
        return live;
    }
};

template <int W, int CW>
LineTables<W, CW>::LineTables(const board::Geometry& g)
    : geometry(g), k(g.k), cells(g.cells()), boardMask(bits::resize<CellSet>(g.boardMask())) {
    LINES.reserve(g.lines.size());
    for (const board::Cells& line : g.lines) LINES.push_back(bits::resize<CellSet>(line));
    if (g.cells() > MAX_CELLS) {
        throw std::invalid_argument("cell sets of " + std::to_string(CW) +
                                    " words cannot hold the " + std::to_string(g.cells()) +
                                    " cells of the " + g.name() + " board");
    }
    if (g.lineCount() > 64 * W) {
        throw std::invalid_argument("line sets of " + std::to_string(W) +
                                    " words cannot hold the " + std::to_string(g.lineCount()) +
                                    " lines of the " + g.name() + " board");
    }
    for (std::size_t j = 0; j < LINES.size(); ++j) {
        for (int c = 0; c < cells; ++c) {
            if (LINES[j] & cellBit<CellSet>(c)) {
                CELL_LBITS[static_cast<std::size_t>(c)] |= singleLine<LineSet>(static_cast<int>(j));
                CELL_LIDX[static_cast<std::size_t>(c)].push_back(static_cast<std::int32_t>(j));
            }
        }
    }
}

}  // namespace engine
