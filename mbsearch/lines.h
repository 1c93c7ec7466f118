// Line tests and potentials: pure functions over Maker's cells and the live lines.
// Each visits the live lines from the lowest number upwards with one AND, one
// population count and one shift per line; none allocates or counts anything.
#pragma once

#include "tables.h"

namespace engine {

// True when some live line lies wholly inside `maker`.
template <int W, int CW>
inline bool makerWin(const LineTables<W, CW>& t, CellSetOf<CW> maker, LineSetOf<W> live) {
    const CellSetOf<CW>* lines = t.LINES.data();
    for (LineSetOf<W> l = live; any(l); l = withoutLowest(l)) {
        if ((lines[lowestMember(l)] & ~maker) == 0) return true;
    }
    return false;
}

// Sum over the live lines of 2^(Maker cells on the line); at most lines * 2^(k-1) when
// no live line is Maker's.
template <int KT, int W, int CW>
inline PotentialOf<KT> potential(const LineTables<W, CW>& t, CellSetOf<CW> maker,
                                 LineSetOf<W> live) {
    const CellSetOf<CW>* lines = t.LINES.data();
    PotentialOf<KT> sum = 0;
    for (LineSetOf<W> l = live; any(l); l = withoutLowest(l)) {
        sum += PotentialOf<KT>{1} << memberCount(lines[lowestMember(l)] & maker);
    }
    return sum;
}

// The same sum over the live lines through cell c only.
template <int KT, int W, int CW>
inline PotentialOf<KT> cellPotential(const LineTables<W, CW>& t, std::int32_t c,
                                     CellSetOf<CW> maker, LineSetOf<W> live) {
    return potential<KT>(t, maker, live & t.CELL_LBITS[static_cast<std::size_t>(c)]);
}

}  // namespace engine
