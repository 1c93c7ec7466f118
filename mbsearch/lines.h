// Line tests and potentials: pure functions over Maker's cells and the live lines.
// Each visits the live lines from the lowest number upwards with one AND, one
// population count and one shift per line; none allocates or counts anything.
#pragma once

#include "core.h"

// True when some live line lies wholly inside `maker`.
inline bool makerWin(CellSet maker, LineSet live) {
    const CellSet* lines = LINES.data();
    for (LineSet l = live; l; l &= l - 1) {
        if ((lines[lowestBit(l)] & ~maker) == 0) return true;
    }
    return false;
}

// Sum over the live lines of 2^(Maker cells on the line); at most 60 * 32.
inline std::int32_t potential(CellSet maker, LineSet live) {
    const CellSet* lines = LINES.data();
    std::int32_t sum = 0;
    for (LineSet l = live; l; l &= l - 1) sum += 1 << popcount(lines[lowestBit(l)] & maker);
    return sum;
}

// The same sum over the live lines through cell c only; at most 12 * 32.
inline std::int32_t cellPotential(std::int32_t c, CellSet maker, LineSet live) {
    return potential(maker, live & CELL_LBITS[c]);
}
