#include "reduce.h"

HOT_POPCNT Reduced reduceState(State s) {
    Reduced r;
    r.state = s;
    State& p = r.state;
    while (p.free != 0) {
        // One sweep finds the dead cells (free cells on no live line) and the first twin
        // pair in the order (first cell, second cell). A twin of x lies on every live line
        // through x, so only the free cells above x on x's lowest live line need
        // comparing, in ascending order. Dead cells never take part in a pair (their set
        // is empty), so finding the pair before taking them out gives the same pair.
        CellSet dead = 0;
        int a = -1, b = -1;
        LineSet common = 0;
        for (CellSet f = p.free; f; f &= f - 1) {
            const int x = lowestBit(f);
            const LineSet lx = p.live & CELL_LBITS[x];
            if (lx == 0) {
                dead |= cellBit(x);
                continue;
            }
            if (a >= 0) continue;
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
        r.removed |= dead;
        p.free &= ~dead;
        // Taking out dead cells changes no cell's live lines, so when this sweep found no
        // pair, a further pass would find nothing either.
        if (a < 0) break;
        const CellSet pair = cellBit(a) | cellBit(b);
        r.removed |= pair;
        p.free &= ~pair;
        p.live &= ~common;
        r.pairs.push(a, b);
        ++reducePairs;
    }
    return r;
}
