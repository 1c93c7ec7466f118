#include "reduce.h"

HOT_POPCNT Reduced reduceState(State s) {
    Reduced r;
    r.state = s;
    State& p = r.state;
    while (p.free != 0) {
        // Live-line sets of the free cells, and the dead cells among them.
        LineSet sets[BOARD_CELLS];
        int cells[BOARD_CELLS];
        int n = 0;
        CellSet dead = 0;
        for (CellSet f = p.free; f; f &= f - 1) {
            const int c = lowestBit(f);
            const LineSet l = p.live & CELL_LBITS[c];
            if (l == 0) {
                dead |= cellBit(c);
            } else {
                cells[n] = c;
                sets[n++] = l;
            }
        }
        if (dead) {
            r.removed |= dead;
            p.free &= ~dead;
            if (p.free == 0) break;
        }
        // The first twin pair in the order (first cell, second cell); dead cells are
        // never twins because their sets are empty.
        int a = -1, b = -1;
        for (int i = 0; i < n && a < 0; ++i) {
            for (int j = i + 1; j < n; ++j) {
                if (sets[i] == sets[j]) {
                    a = i;
                    b = j;
                    break;
                }
            }
        }
        if (a < 0) {
            if (!dead) break;
            continue;
        }
        const CellSet pair = cellBit(cells[a]) | cellBit(cells[b]);
        r.removed |= pair;
        p.free &= ~pair;
        p.live &= ~sets[a];
        r.pairs.push(cells[a], cells[b]);
        ++reducePairs;
    }
    return r;
}
