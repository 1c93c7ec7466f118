// Position reduction, applied by every Maker-to-move node before it looks anything up.
// Two rules, until neither applies: a free cell on no live line (dead) is taken out;
// two free cells on exactly the same non-empty set of live lines (twins) are taken out
// together with those lines. The removed cells are returned so that the search can add
// them to its relevance zones.
//
// Passes: take out every dead cell, then at most one twin pair, the one with the lowest
// first cell and, among those, the lowest second cell; repeat until a pass takes out
// nothing or free runs out. The order decides the result, since a pair taken out
// changes the live-line sets of every cell on its lines. Adds 1 to reducePairs for each
// pair. Reads only free and live; maker and breakerToMove come back unchanged.
#include "search.h"

namespace engine {

template <int W, int KT, int CW>
HOT_POPCNT Reduced<W, CW> Search<W, KT, CW>::reduceState(StateT s) {
    Reduced<W, CW> r;
    r.state = s;
    StateT& p = r.state;
    const auto& lbits = tables.CELL_LBITS;
    while (p.free != 0) {
        // One sweep finds the dead cells (free cells on no live line) and the first twin
        // pair in the order (first cell, second cell). A twin of x lies on every live line
        // through x, so only the free cells above x on x's lowest live line need
        // comparing, in ascending order. Dead cells never take part in a pair (their set
        // is empty), so finding the pair before taking them out gives the same pair.
        CellSet dead = 0;
        int a = -1, b = -1;
        LineSet common{};
        for (CellSet f = p.free; f; f = withoutLowest(f)) {
            const int x = lowestMember(f);
            const LineSet lx = p.live & lbits[x];
            if (!any(lx)) {
                dead |= cellBit<CellSet>(x);
                continue;
            }
            if (a >= 0) continue;
            const CellSet above =
                tables.LINES[lowestMember(lx)] & p.free & ~((cellBit<CellSet>(x) << 1) - 1);
            for (CellSet ys = above; ys; ys = withoutLowest(ys)) {
                const int y = lowestMember(ys);
                if ((p.live & lbits[y]) == lx) {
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
        const CellSet pair = cellBit<CellSet>(a) | cellBit<CellSet>(b);
        r.removed |= pair;
        p.free &= ~pair;
        p.live &= ~common;
        r.pairs.push(a, b);
        ++counters.reducePairs;
    }
    return r;
}

#define ENGINE_REDUCE(W, KT, CW) \
    template Reduced<W, CW> Search<W, KT, CW>::reduceState(State<W, CW>);
ENGINE_FOR_EACH_SHAPE(ENGINE_REDUCE)

}  // namespace engine
