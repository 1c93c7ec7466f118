// Maker's forcing wins by fours, the test that narrows Breaker's answers at an OR node of
// the search by cost and of the streamed search (the Forcing policy of and_or.h).
//
// A four is a live line that lacks one cell of Maker's: Breaker must take that cell at
// once or Maker completes the line. A forcing win from a position with Maker to move is a
// sequence of Maker moves each of which makes a four with a single missing cell (so that
// Breaker's reply is forced there), ending in a move that completes a line or makes two
// fours with different missing cells (Breaker blocks one; Maker completes the other).
// Breaker has no line of his own, so nothing else can answer a four.
//
// The zone of a forcing win is the union of the lines it uses: each step's four and the
// final line or pair of fours. A Breaker cell outside the zone kills none of those lines
// and takes none of their cells, so the same sequence wins after it: at a Breaker-to-move
// node where Maker has a forcing win (as if Breaker passed), every answer outside the zone
// loses, and Breaker's answers are the zone's free cells. With domination this stays
// sound: a dominated answer x dropped for a dominator y outside the zone is no better for
// Breaker than y (y kills every live line of x), and y loses.
//
// The finder is a bounded depth-first search: positions are values on the call stack
// (a few cell and line sets a frame, as deep as Maker has moves), nothing is allocated,
// and the node budget bounds the work of each test.
#pragma once

#include <cstdint>

#include "forcing_stats.h"
#include "lines.h"
#include "tables.h"

namespace engine {

template <int W, int CW>
class ForcingFinder {
  public:
    using CellSet = CellSetOf<CW>;
    using LineSet = LineSetOf<W>;

    explicit ForcingFinder(const LineTables<W, CW>& t) : t_(t) {}

    // Whether Maker, to move with `maker` on the board, `free` the free cells and `live`
    // the lines without a Breaker cell, wins by fours within `budget` positions; `zone`
    // then holds the cells of the lines the win uses. Adds the positions visited to
    // `visited`.
    bool find(CellSet free, const LineSet& live, CellSet maker, int budget, CellSet& zone,
              std::int64_t& visited) const {
        int left = budget;
        zone = 0;
        const bool won = win(free, live, maker, left, zone);
        visited += budget - left;
        return won;
    }

  private:
    // One position of the search; `left` counts down the positions it may still visit.
    bool win(CellSet free, const LineSet& live, CellSet maker, int& left, CellSet& zone) const {
        if (left <= 0) return false;
        --left;
        const CellSet* lines = t_.LINES.data();
        const int k = t_.k;
        // The free cells of live lines with k - 2 of Maker's cells: the moves that make a
        // four. A line with k - 1 is completed at once. (A live line's cells are Maker's or
        // free; one that is not is passed over, so a missing cell is always one free cell.)
        CellSet movers = 0;
        for (LineSet l = live; any(l); l = withoutLowest(l)) {
            const CellSet line = lines[lowestMember(l)];
            if ((line & ~maker & ~free) != 0) continue;
            const int m = memberCount(line & maker);
            if (m == k - 1) {
                zone = line;
                return true;
            }
            if (m == k - 2) movers |= line & free;
        }
        // A move that makes two fours with different missing cells wins at once; the
        // moves that make one (or several with one missing cell) force Breaker's reply.
        CellSet single = 0;
        for (CellSet ms = movers; ms; ms = withoutLowest(ms)) {
            const int a = lowestMember(ms);
            const CellSet aBit = cellBit<CellSet>(a);
            CellSet firstLine = 0, firstMissing = 0;
            for (LineSet l = live & t_.CELL_LBITS[a]; any(l); l = withoutLowest(l)) {
                const CellSet line = lines[lowestMember(l)];
                if ((line & ~maker & ~free) != 0 || memberCount(line & maker) != k - 2) continue;
                const CellSet missing = line & free & ~aBit;
                if (firstLine == 0) {
                    firstLine = line;
                    firstMissing = missing;
                } else if (missing != firstMissing) {
                    zone = firstLine | line;
                    return true;
                }
            }
            single |= aBit;
        }
        for (CellSet ms = single; ms; ms = withoutLowest(ms)) {
            const int a = lowestMember(ms);
            const CellSet aBit = cellBit<CellSet>(a);
            CellSet four = 0, missing = 0;
            for (LineSet l = live & t_.CELL_LBITS[a]; any(l); l = withoutLowest(l)) {
                const CellSet line = lines[lowestMember(l)];
                if ((line & ~maker & ~free) == 0 && memberCount(line & maker) == k - 2) {
                    four = line;
                    missing = line & free & ~aBit;
                    break;
                }
            }
            const int f = lowestMember(missing);
            if (win(free & ~aBit & ~missing, live & ~t_.CELL_LBITS[f], maker | aBit, left, zone)) {
                zone |= four;
                return true;
            }
            if (left <= 0) return false;
        }
        return false;
    }

    const LineTables<W, CW>& t_;
};

}  // namespace engine
