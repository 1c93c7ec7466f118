// The records every piece of the search shares: cell sets, positions, results.
//
// Cells are numbered row-major (board/geometry.h); a cell set of CW words
// (CellSetOf<CW>) has bit i for cell i of a board of at most 64 CW cells, and for CW = 1
// it is a plain std::uint64_t. Line sets have one bit per line of the board's geometry
// and W words (line_set.h). Every template here takes the line width W first and the
// cell width CW last, 1 unless given, so that the names of width 1 (State<W>, Res,
// MoveList, ...) are the search of boards of at most 64 cells as it always was.
#pragma once

#include <array>
#include <cstdint>
#include <type_traits>

#include "hot_popcnt.h"
#include "line_set.h"

namespace engine {

// The set of cells of width CW: up to 64 CW cells.
template <int CW>
using CellSetOf = bits::SetOf<CW>;
// The widest cell set the engine is built for: boards of up to 256 cells.
constexpr int MAX_CELL_WORDS = 4;

// A cell set of one word, and the most cells it holds.
using CellSet = CellSetOf<1>;
constexpr int MAX_CELLS = 64;
constexpr CellSet ALL_CELLS_ZONE = ~CellSet{0};

// The most cells a cell set of width CW holds.
template <int CW>
constexpr int maxCellsOf() {
    return 64 * CW;
}

// The set {c}, of the set type S (a one-word set unless named).
template <class S = CellSet>
inline S cellBit(int c) {
    return bits::single<S>(c);
}
// A cell's number in the search's small arrays (move lists, blocks, a node's move): a
// byte for boards of at most 64 cells, 16 bits past them (cells up to 255, and -1 for
// none).
template <int CW>
using CellIndex = std::conditional_t<CW == 1, std::int8_t, std::int16_t>;
inline int popcount(std::uint64_t x) {
    return __builtin_popcountll(x);
}
inline int lowestBit(std::uint64_t x) {
    return __builtin_ctzll(x);
}

// The position. Breaker's cells are the board minus `free` minus `maker`; they show
// only through the lines they removed from `live`.
//
// A move is played through playMaker or playBreaker and nowhere else: the position is a
// value, so the position before the move stays the caller's and nothing is undone.
template <int W, int CW = 1>
struct State {
    CellSetOf<CW> free = 0;
    LineSetOf<W> live{};
    CellSetOf<CW> maker = 0;
    bool breakerToMove = false;

    // The position after Maker takes the free cell c, Breaker to move. Maker's lines stay
    // live: a line is dead only once Breaker holds a cell of it.
    State playMaker(int c) const {
        const CellSetOf<CW> b = cellBit<CellSetOf<CW>>(c);
        return State{free & ~b, live, maker | b, true};
    }
    // The position after Breaker takes the free cell c, whose lines are `lines`
    // (LineTables::CELL_LBITS[c]), Maker to move: every line through c is dead.
    State playBreaker(int c, const LineSetOf<W>& lines) const {
        return State{free & ~cellBit<CellSetOf<CW>>(c), live & ~lines, maker, false};
    }
};

template <int W, int CW>
bool operator==(const State<W, CW>& a, const State<W, CW>& b) {
    return a.free == b.free && a.live == b.live && a.maker == b.maker &&
           a.breakerToMove == b.breakerToMove;
}

// Result of a search call or of a terminal test. `node` is an index into NODES, or
// NODE_UNDECIDED (terminal test reached no verdict) or NODE_CUT (call started after the
// deadline or another limit).
template <int CW>
struct ResOf {
    bool breakerWins = false;
    CellSetOf<CW> zone = 0;
    std::int32_t node = -1;
};
using Res = ResOf<1>;

constexpr std::int32_t NODE_UNDECIDED = -1;
constexpr std::int32_t NODE_CUT = -2;

// The result of a call cut by a limit.
template <int CW>
constexpr ResOf<CW> cutResult() {
    return ResOf<CW>{false, 0, NODE_CUT};
}

// Twin pairs taken out by one reduction: at most half the cells.
template <int CW>
struct PairListOf {
    std::array<std::array<std::int32_t, 2>, maxCellsOf<CW>() / 2> items{};
    int count = 0;
    void push(std::int32_t a, std::int32_t b) { items[count++] = {a, b}; }
};
using PairList = PairListOf<1>;

template <int W, int CW = 1>
struct Reduced {
    State<W, CW> state;
    CellSetOf<CW> removed = 0;
    PairListOf<CW> pairs;
};

// The engine is built for these shapes: line sets of W words, lines of at most KT cells
// (the line tally and the pairing finder's option lists are sized by KT, up to 64) and
// cell sets of CW words. Every geometry of at most 256 cells falls in one (shapes.h
// chooses it): with one cell word, k <= 5 with up to 256 lines, k <= 8 with up to 128,
// longer lines with up to 64 (exactly the board's line words); past 64 cells the
// smallest line width listed that holds the board's lines, KT = 256 for lines of nine
// cells or more.
#define ENGINE_FOR_EACH_SHAPE(X)                                                             \
    X(1, 5, 1)                                                                               \
    X(2, 5, 1)                                                                               \
    X(3, 5, 1) X(4, 5, 1) X(1, 8, 1) X(2, 8, 1) X(1, 64, 1) X(3, 5, 2) X(5, 5, 2) X(8, 5, 2) \
        X(2, 8, 2) X(4, 8, 2) X(2, 256, 2) X(5, 5, 4) X(9, 5, 4) X(12, 5, 4) X(16, 5, 4)     \
            X(5, 8, 4) X(10, 8, 4) X(6, 256, 4)
// The distinct (W, CW) of those shapes, for what depends on the widths alone.
#define ENGINE_FOR_EACH_WIDTHS(X)                                                             \
    X(1, 1)                                                                                   \
    X(2, 1)                                                                                   \
    X(3, 1) X(4, 1) X(3, 2) X(5, 2) X(8, 2) X(2, 2) X(4, 2) X(5, 4) X(9, 4) X(12, 4) X(16, 4) \
        X(10, 4) X(6, 4)

// The longest line the line tally and the pairing finder's option lists distinguish: KT
// itself up to 64, 20 for the lines of up to 256 cells (KT = 256), whose longer lines are
// tallied with those of 20 and give a pairing search their first 20 * 19 / 2 pairs (a
// pairing found among fewer options is still a pairing; the search's frame stays small).
template <int KT>
constexpr int tallyLength() {
    return KT <= 64 ? KT : 20;
}

// The sum of 2^(Maker cells) over lines, held exactly: 32-bit for lines of up to eight
// cells (at most 1024 lines of 2^8), 128-bit for lines of up to 64 (at most 64 lines of
// 2^64 on a board of one cell word), 320-bit for lines of up to 256 (at most 256 lines of
// 2^256).
template <int KT>
using PotentialOf =
    std::conditional_t<(KT <= 8), std::int32_t,
                       std::conditional_t<(KT <= 64), unsigned __int128, bits::Wide<5>>>;

}  // namespace engine
