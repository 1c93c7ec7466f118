#include "moves.h"

#include "lines.h"

HOT_POPCNT MoveList moveList(State s) {
    MoveList out;
    int cells[BOARD_CELLS];
    LineSet sets[BOARD_CELLS];
    int n = 0;
    for (CellSet f = s.free; f; f &= f - 1) {
        cells[n] = lowestBit(f);
        sets[n] = s.live & CELL_LBITS[cells[n]];
        ++n;
    }
    // Domination does not depend on whether the dominating cell itself survives, so
    // each cell is tested against every other on its own.
    int score[BOARD_CELLS];
    int kept = 0;
    for (int i = 0; i < n; ++i) {
        const LineSet x = sets[i];
        bool dominated = false;
        for (int j = 0; j < n && !dominated; ++j) {
            if (j == i) continue;
            const LineSet y = sets[j];
            dominated = (x & ~y) == 0 && (x != y || j < i);
        }
        if (dominated) {
            ++domPrunes;
            continue;
        }
        const int c = cells[i];
        const int sc = cellPotential(c, s.maker, s.live);
        // Insertion in (score descending, cell ascending) order; cells arrive ascending,
        // so an equal score stays behind the ones already placed.
        int k = kept++;
        while (k > 0 && score[k - 1] < sc) {
            score[k] = score[k - 1];
            out.cells[k] = out.cells[k - 1];
            --k;
        }
        score[k] = sc;
        out.cells[k] = static_cast<std::int8_t>(c);
    }
    out.count = kept;
    return out;
}
