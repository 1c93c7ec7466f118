// Positions for the prover's unit tests, built from cell and line numbers.
#pragma once

#include <cstddef>
#include <initializer_list>

#include "core.h"

namespace mbsearch_test {

// The set of the given cells.
inline CellSet cellsOf(std::initializer_list<int> cells) {
    CellSet s = 0;
    for (int c : cells) s |= cellBit(c);
    return s;
}

// The set of the given line numbers.
inline LineSet linesOf(std::initializer_list<int> lines) {
    LineSet s = 0;
    for (int j : lines) s |= LineSet{1} << j;
    return s;
}

// The position with these Maker and free cells, every other cell Breaker's: the live
// lines are those without a Breaker cell.
inline State position(CellSet maker, CellSet free, bool breakerToMove) {
    State s{free, 0, maker, breakerToMove};
    for (std::size_t j = 0; j < LINES.size(); ++j) {
        if ((LINES[j] & ~(maker | free)) == 0) s.live |= LineSet{1} << j;
    }
    return s;
}

}  // namespace mbsearch_test
