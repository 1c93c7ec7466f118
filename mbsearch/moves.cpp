// Cell y dominates cell x (both free) when the live lines through x are a subset of
// those through y, and either a proper subset or y < x. The move list holds the free
// cells no other free cell dominates, ordered by cellPotential, higher first, then by
// lower cell. Adds the number of dropped cells to domPrunes. Reads free, live and maker;
// ignores breakerToMove. A position's list and its dropped cells are kept in OPEN and
// taken from there when it is met again.
#include "lines.h"
#include "search.h"

namespace engine {

template <int W, int KT, int CW>
HOT_POPCNT typename Search<W, KT, CW>::MoveList Search<W, KT, CW>::moveList(StateT s) {
    MoveList out;
    int dropped = 0;
    if (OPEN.moves(s, out, dropped)) {
        counters.domPrunes += dropped;
        return out;
    }
    Potential score[MAX_CELLS];
    int kept = 0;
    const auto& lbits = tables.CELL_LBITS;
    const int lowestFree = s.free ? lowestMember(s.free) : -1;
    bool anyLive = false;
    for (CellSet f = s.free; f && !anyLive; f = withoutLowest(f)) {
        anyLive = any(s.live & lbits[lowestMember(f)]);
    }
    for (CellSet f = s.free; f; f = withoutLowest(f)) {
        const int x = lowestMember(f);
        const LineSet lx = s.live & lbits[x];
        // A cell that dominates x lies on every live line through x, so when x has one,
        // only the other free cells of its lowest live line can dominate it. A cell on
        // no live line is dominated by every cell on one, and by every lower free cell.
        bool dominated;
        if (!any(lx)) {
            dominated = anyLive || x != lowestFree;
        } else {
            dominated = false;
            const CellSet rivals = tables.LINES[lowestMember(lx)] & s.free & ~cellBit<CellSet>(x);
            for (CellSet ys = rivals; ys && !dominated; ys = withoutLowest(ys)) {
                const int y = lowestMember(ys);
                const LineSet ly = s.live & lbits[y];
                dominated = !any(lx & ~ly) && (lx != ly || y < x);
            }
        }
        if (dominated) {
            ++dropped;
            continue;
        }
        const Potential sc = cellPotential<KT>(tables, x, s.maker, s.live);
        // Insertion in (score descending, cell ascending) order; cells arrive ascending,
        // so an equal score stays behind the ones already placed.
        int k = kept++;
        while (k > 0 && score[k - 1] < sc) {
            score[k] = score[k - 1];
            out.cells[k] = out.cells[k - 1];
            --k;
        }
        score[k] = sc;
        out.cells[k] = static_cast<typename MoveList::Cell>(x);
    }
    out.count = kept;
    counters.domPrunes += dropped;
    OPEN.setMoves(s, out, dropped);
    return out;
}

#define ENGINE_MOVES(W, KT, CW) \
    template Search<W, KT, CW>::MoveList Search<W, KT, CW>::moveList(State<W, CW>);
ENGINE_FOR_EACH_SHAPE(ENGINE_MOVES)

}  // namespace engine
