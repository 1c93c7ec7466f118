#include "moves.h"

#include "lines.h"

HOT_POPCNT MoveList moveList(State s) {
    MoveList out;
    int score[BOARD_CELLS];
    int kept = 0;
    const int lowestFree = s.free ? lowestBit(s.free) : -1;
    bool anyLive = false;
    for (CellSet f = s.free; f && !anyLive; f &= f - 1) {
        anyLive = (s.live & CELL_LBITS[lowestBit(f)]) != 0;
    }
    for (CellSet f = s.free; f; f &= f - 1) {
        const int x = lowestBit(f);
        const LineSet lx = s.live & CELL_LBITS[x];
        // A cell that dominates x lies on every live line through x, so when x has one,
        // only the other free cells of its lowest live line can dominate it. A cell on
        // no live line is dominated by every cell on one, and by every lower free cell.
        bool dominated;
        if (lx == 0) {
            dominated = anyLive || x != lowestFree;
        } else {
            dominated = false;
            const CellSet rivals = LINES[lowestBit(lx)] & s.free & ~cellBit(x);
            for (CellSet ys = rivals; ys && !dominated; ys &= ys - 1) {
                const int y = lowestBit(ys);
                const LineSet ly = s.live & CELL_LBITS[y];
                dominated = (lx & ~ly) == 0 && (lx != ly || y < x);
            }
        }
        if (dominated) {
            ++domPrunes;
            continue;
        }
        const int sc = cellPotential(x, s.maker, s.live);
        // Insertion in (score descending, cell ascending) order; cells arrive ascending,
        // so an equal score stays behind the ones already placed.
        int k = kept++;
        while (k > 0 && score[k - 1] < sc) {
            score[k] = score[k - 1];
            out.cells[k] = out.cells[k - 1];
            --k;
        }
        score[k] = sc;
        out.cells[k] = static_cast<std::int8_t>(x);
    }
    out.count = kept;
    return out;
}
