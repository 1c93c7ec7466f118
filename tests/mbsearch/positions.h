// Positions for the prover's unit tests: built from cell and line numbers, or drawn at random.
#pragma once

#include <cstddef>
#include <initializer_list>
#include <random>
#include <vector>

#include "search_7x7.h"

namespace mbsearch_test {

// The set of the given cells.
inline CellSet cellsOf(std::initializer_list<int> cells) {
    CellSet s = 0;
    for (int c : cells) s |= cellBit(c);
    return s;
}

// The set of the given line numbers.
inline LineSet linesOf(std::initializer_list<int> lines) {
    LineSet s = 0;
    for (int j : lines) s |= LineSet{1} << j;
    return s;
}

// The position with these Maker and free cells, every other cell Breaker's: the live
// lines are those without a Breaker cell.
inline State position(CellSet maker, CellSet free, bool breakerToMove) {
    State s{free, 0, maker, breakerToMove};
    for (std::size_t j = 0; j < LINES.size(); ++j) {
        if ((LINES[j] & ~(maker | free)) == 0) s.live |= LineSet{1} << j;
    }
    return s;
}

// What randomPosition draws from: one rate of each table, each chosen with equal chance.
struct PositionRates {
    std::vector<double> breaker;  // the share of Breaker cells
    std::vector<double> maker;    // the share of Maker cells
    std::vector<double> keep;     // the share of lines without a Breaker cell kept live
    bool drawSideToMove = false;  // draw the side to move too; otherwise Maker is to move
};

// A random position: each cell is Breaker's with the drawn Breaker rate, else Maker's with
// the Maker rate, else free; each line without a Breaker cell is live with the keep rate.
// The draws from `rng` come in this order, so a seed gives the same positions each time:
// the Breaker, Maker and keep rates, one number per cell, one per line without a Breaker
// cell, and last the side to move where asked.
inline State randomPosition(std::mt19937_64& rng, const PositionRates& rates) {
    const auto unit = [&] { return static_cast<double>(rng() >> 11) * 0x1.0p-53; };
    const double pb = rates.breaker[rng() % rates.breaker.size()];
    const double pm = rates.maker[rng() % rates.maker.size()];
    const double keep = rates.keep[rng() % rates.keep.size()];
    State s;
    CellSet breaker = 0;
    for (int c = 0; c < BOARD_CELLS; ++c) {
        const double u = unit();
        if (u < pb) {
            breaker |= cellBit(c);
        } else if (u < pb + pm) {
            s.maker |= cellBit(c);
        } else {
            s.free |= cellBit(c);
        }
    }
    for (std::size_t j = 0; j < LINES.size(); ++j) {
        if ((LINES[j] & breaker) == 0 && unit() < keep) s.live |= LineSet{1} << j;
    }
    if (rates.drawSideToMove) s.breakerToMove = (rng() & 1) != 0;
    return s;
}

}  // namespace mbsearch_test
