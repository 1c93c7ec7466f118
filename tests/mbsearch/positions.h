// Positions for the prover's unit tests, built from cell and line numbers.
#pragma once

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

}  // namespace mbsearch_test
