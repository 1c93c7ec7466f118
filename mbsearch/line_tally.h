// The live lines of a pairing search sorted by their number of available cells (free and
// not yet in a chosen block): a LineSet per count, the counts 0 and 1 together. Taking a
// cell moves each line through it down one class, in a few mask operations, so a search
// can find its tightest line without visiting the lines. KT, the longest line the tally
// is built for, fixes the number of classes (tallyLength<KT>()); for KT = 5 they are
// under2, 2, 3, 4 and 5. Lines of more than 20 cells with KT = 256 share the last
// class, and a cell taken moves such a line down a class though it may have more cells
// left: the tally then sees it tighter than it is, which can make a pairing search
// branch worse or give up on it, never accept a line as covered.
#pragma once

#include <array>

#include "tables.h"

namespace engine {

template <int W, int KT, int CW = 1>
struct LineTally {
    using LineSet = LineSetOf<W>;
    static constexpr int N = tallyLength<KT>();
    // cls[0]: lines with fewer than two available cells; cls[i]: exactly i + 1 (1 <= i <
    // N - 1); cls[N - 1]: N or more.
    std::array<LineSet, N> cls{};

    const LineSet& under2() const { return cls[0]; }

    // The tally of `lines` with the available cells `avail`.
    static LineTally of(const LineTables<W, CW>& t, LineSet lines, CellSetOf<CW> avail) {
        LineTally r;
        for (LineSet l = lines; any(l); l = withoutLowest(l)) {
            const int j = lowestMember(l);
            const int n = memberCount(t.LINES[static_cast<std::size_t>(j)] & avail);
            r.cls[static_cast<std::size_t>(n < 2   ? 0
                                           : n > N ? N - 1
                                                   : n - 1)] |= singleLine<LineSet>(j);
        }
        return r;
    }

    // The tally after the available cell c is taken.
    LineTally without(const LineTables<W, CW>& t, int c) const {
        const LineSet l = t.CELL_LBITS[static_cast<std::size_t>(c)];
        LineTally r;
        r.cls[0] = cls[0] | (cls[1] & l);
        for (int i = 1; i + 1 < N; ++i) r.cls[i] = (cls[i] & ~l) | (cls[i + 1] & l);
        r.cls[N - 1] = cls[N - 1] & ~l;
        return r;
    }

    // The line a pairing search branches on among `uncovered` (not empty): the lines are
    // taken in ascending order, the first with fewer than two available cells ends the
    // search there (result -1), the first with exactly two is taken at once; otherwise
    // the line with the fewest, the lowest of those.
    int branchLine(LineSet uncovered) const {
        if (const LineSet tight = uncovered & (cls[0] | cls[1]); any(tight)) {
            const LineSet first = lowestOnly(tight);
            return any(first & cls[0]) ? -1 : lowestMember(first);
        }
        for (int i = 2; i + 1 < N; ++i) {
            if (const LineSet l = uncovered & cls[i]; any(l)) return lowestMember(l);
        }
        return lowestMember(uncovered & cls[N - 1]);
    }
};

}  // namespace engine
