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
// (fixed arrays of the fours a frame, as deep as the node budget), nothing is allocated,
// and the node budget bounds the work of each test.
#pragma once

#include <cstdint>
#include <utility>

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
    using Cell = CellIndex<CW>;
    static constexpr int MAX_CELLS = maxCellsOf<CW>();
    static constexpr int MAX_FOURS = 2 * MAX_CELLS;

    // One position of the search; `left` counts down the positions it may still visit.
    // One pass over the live lines finds a line Maker completes at once, or else every
    // four-making move with its line and missing cell: a move that makes fours with two
    // different missing cells wins at once; the others force Breaker's reply and are
    // searched in the order of the lines.
    HOT_POPCNT bool win(CellSet free, const LineSet& live, CellSet maker, int& left,
                        CellSet& zone) const {
        if (left <= 0) return false;
        --left;
        const CellSet* lines = t_.LINES.data();
        const int k = t_.k;
        // The fours Maker can make: the move, the missing cell and the line's number. A
        // live line of k - 2 Maker cells has two free cells, each the other's missing cell.
        // (A live line's cells are Maker's or free; one that is not is passed over.)
        Cell move[MAX_FOURS], missing[MAX_FOURS];
        std::int32_t lineOf[MAX_FOURS];
        int fours = 0;
        Cell firstMissing[MAX_CELLS];
        std::int32_t firstLine[MAX_CELLS];
        CellSet movers = 0;
        for (LineSet l = live; any(l); l = withoutLowest(l)) {
            const std::int32_t li = lowestMember(l);
            const CellSet line = lines[li];
            if ((line & ~maker & ~free) != 0) continue;
            const int m = memberCount(line & maker);
            if (m == k - 1) {
                zone = line;
                return true;
            }
            if (m != k - 2 || fours + 2 > MAX_FOURS) continue;
            const CellSet two = line & free;
            const int x = lowestMember(two), y = lowestMember(withoutLowest(two));
            for (const auto& [a, f] : {std::pair<int, int>{x, y}, std::pair<int, int>{y, x}}) {
                const CellSet aBit = cellBit<CellSet>(a);
                if (movers & aBit) {
                    if (firstMissing[a] != f) {
                        zone = lines[firstLine[a]] | line;
                        return true;
                    }
                } else {
                    movers |= aBit;
                    firstMissing[a] = static_cast<Cell>(f);
                    firstLine[a] = li;
                }
                move[fours] = static_cast<Cell>(a);
                missing[fours] = static_cast<Cell>(f);
                lineOf[fours] = li;
                ++fours;
            }
        }
        // No fork: each four forces Breaker's reply at its missing cell. A move that makes
        // several fours (all with one missing cell) is searched once, with its first line.
        CellSet tried = 0;
        for (int i = 0; i < fours; ++i) {
            const int a = move[i], f = missing[i];
            const CellSet aBit = cellBit<CellSet>(a);
            if (tried & aBit) continue;
            tried |= aBit;
            // Maker's move a, then Breaker's forced reply f.
            const State<W, CW> after =
                State<W, CW>{free, live, maker, false}.playMaker(a).playBreaker(f,
                                                                                t_.CELL_LBITS[f]);
            if (win(after.free, after.live, after.maker, left, zone)) {
                zone |= lines[lineOf[i]];
                return true;
            }
            if (left <= 0) return false;
        }
        return false;
    }

    const LineTables<W, CW>& t_;
};

}  // namespace engine
