#include "reduce.h"

HOT_POPCNT Reduced reduceState(State s) {
    Reduced r;
    r.state = s;
    State& p = r.state;
    while (p.free != 0) {
        // Dead cells: free cells on no live line.
        CellSet dead = 0;
        for (CellSet f = p.free; f; f &= f - 1) {
            const int c = lowestBit(f);
            if ((p.live & CELL_LBITS[c]) == 0) dead |= cellBit(c);
        }
        if (dead) {
            r.removed |= dead;
            p.free &= ~dead;
            if (p.free == 0) break;
        }
        // The first twin pair in the order (first cell, second cell). A twin of a lies on
        // every live line through a, so only the free cells above a on a's lowest live
        // line need comparing; they are visited in ascending order.
        int a = -1, b = -1;
        LineSet common = 0;
        for (CellSet f = p.free; f && a < 0; f &= f - 1) {
            const int x = lowestBit(f);
            const LineSet lx = p.live & CELL_LBITS[x];
            const CellSet above = LINES[lowestBit(lx)] & p.free & ~((cellBit(x) << 1) - 1);
            for (CellSet ys = above; ys; ys &= ys - 1) {
                const int y = lowestBit(ys);
                if ((p.live & CELL_LBITS[y]) == lx) {
                    a = x;
                    b = y;
                    common = lx;
                    break;
                }
            }
        }
        if (a < 0) {
            if (!dead) break;
            continue;
        }
        const CellSet pair = cellBit(a) | cellBit(b);
        r.removed |= pair;
        p.free &= ~pair;
        p.live &= ~common;
        r.pairs.push(a, b);
        ++reducePairs;
    }
    return r;
}
