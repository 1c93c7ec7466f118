// The shape of the search a board geometry gets: its line width W, its longest line KT
// and its cell width CW, one of ENGINE_FOR_EACH_SHAPE (state.h). Every prover, the
// streamed one and the portfolio choose it here, so they agree.
#pragma once

#include "geometry.h"
#include "state.h"

namespace engine {

struct Shape {
    int w = 0, kt = 0, cw = 0;
};

// The shape for `g`: the cell width of its cells (1, 2 or 4 words), the line class of its
// k, and the smallest line width listed for those that holds its lines (for boards of at
// most 64 cells exactly its line words). False when none does (more lines than the
// widest shape holds, or more than 256 cells).
inline bool shapeFor(const board::Geometry& g, Shape& out) {
    const int cells = g.cells();
    if (cells > 64 * MAX_CELL_WORDS) return false;
    const int cw = cells <= 64 ? 1 : cells <= 128 ? 2 : 4;
    const int kt = g.k <= 5 ? 5 : g.k <= 8 ? 8 : cw == 1 ? 64 : 256;
    const int words = g.lineWords();
    Shape best;
#define ENGINE_SHAPE_FITS(W, KT, CW)                                         \
    if (CW == cw && KT == kt && W >= words && (best.w == 0 || W < best.w) && \
        (cw > 1 || W == words)) {                                            \
        best = Shape{W, KT, CW};                                             \
    }
    ENGINE_FOR_EACH_SHAPE(ENGINE_SHAPE_FITS)
#undef ENGINE_SHAPE_FITS
    if (best.w == 0) return false;
    out = best;
    return true;
}

}  // namespace engine
