// The live lines of a pairing search sorted by their number of available cells (free and
// not yet in a chosen block), as five LineSets. Taking a cell moves each line through it
// down one class, in a few mask operations, so a search can find its tightest line
// without visiting the lines.
#pragma once

#include "core.h"

struct LineTally {
    LineSet under2 = 0, two = 0, three = 0, four = 0, five = 0;

    // The tally of `lines` with the available cells `avail`.
    static LineTally of(LineSet lines, CellSet avail) {
        LineTally t;
        for (LineSet l = lines; l; l &= l - 1) {
            const int j = lowestBit(l);
            const LineSet bit = LineSet{1} << j;
            switch (popcount(LINES[j] & avail)) {
                case 0:
                case 1:
                    t.under2 |= bit;
                    break;
                case 2:
                    t.two |= bit;
                    break;
                case 3:
                    t.three |= bit;
                    break;
                case 4:
                    t.four |= bit;
                    break;
                default:
                    t.five |= bit;
                    break;
            }
        }
        return t;
    }

    // The tally after the available cell c is taken.
    LineTally without(int c) const {
        const LineSet l = CELL_LBITS[c];
        LineTally r;
        r.under2 = under2 | (two & l);
        r.two = (two & ~l) | (three & l);
        r.three = (three & ~l) | (four & l);
        r.four = (four & ~l) | (five & l);
        r.five = five & ~l;
        return r;
    }

    // The line a pairing search branches on among `uncovered` (not empty): the lines are
    // taken in ascending order, the first with fewer than two available cells ends the
    // search there (result -1), the first with exactly two is taken at once; otherwise
    // the line with the fewest, the lowest of those.
    int branchLine(LineSet uncovered) const {
        if (const LineSet tight = uncovered & (under2 | two)) {
            const LineSet first = tight & (~tight + 1);
            return (first & under2) ? -1 : lowestBit(first);
        }
        if (const LineSet l = uncovered & three) return lowestBit(l);
        if (const LineSet l = uncovered & four) return lowestBit(l);
        return lowestBit(uncovered & five);
    }
};
