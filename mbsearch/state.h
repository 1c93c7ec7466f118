// The records every piece of the search shares: cell sets, positions, results.
//
// Cells are numbered row-major (board/geometry.h); a CellSet has bit i for cell i of a
// board of at most 64 cells. Line sets have one bit per line of the board's geometry and
// W words (line_set.h).
#pragma once

#include <array>
#include <cstdint>

#include "line_set.h"

// Marks a hot function for a second copy compiled with the population-count instruction,
// chosen at load time where the processor has it; the default build stays portable to
// every x86-64 processor, and functions inlined into the copy use the instruction too.
#ifndef HOT_POPCNT
#if defined(__GNUC__) && !defined(__clang__) && defined(__x86_64__) && !defined(__POPCNT__)
#define HOT_POPCNT __attribute__((target_clones("popcnt", "default")))
#else
#define HOT_POPCNT
#endif
#endif

namespace engine {

using CellSet = std::uint64_t;

constexpr int MAX_CELLS = 64;
constexpr CellSet ALL_CELLS_ZONE = ~CellSet{0};

inline CellSet cellBit(int c) {
    return CellSet{1} << c;
}
inline int popcount(std::uint64_t x) {
    return __builtin_popcountll(x);
}
inline int lowestBit(std::uint64_t x) {
    return __builtin_ctzll(x);
}

// The position. Breaker's cells are the board minus `free` minus `maker`; they show
// only through the lines they removed from `live`.
template <int W>
struct State {
    CellSet free = 0;
    LineSetOf<W> live{};
    CellSet maker = 0;
    bool breakerToMove = false;
};

template <int W>
bool operator==(const State<W>& a, const State<W>& b) {
    return a.free == b.free && a.live == b.live && a.maker == b.maker &&
           a.breakerToMove == b.breakerToMove;
}

// Result of a search call or of a terminal test. `node` is an index into NODES, or
// NODE_UNDECIDED (terminal test reached no verdict) or NODE_CUT (call started after the
// deadline or another limit).
struct Res {
    bool breakerWins = false;
    CellSet zone = 0;
    std::int32_t node = -1;
};

constexpr std::int32_t NODE_UNDECIDED = -1;
constexpr std::int32_t NODE_CUT = -2;

// Twin pairs taken out by one reduction: at most half the cells.
struct PairList {
    std::array<std::array<std::int32_t, 2>, MAX_CELLS / 2> items{};
    int count = 0;
    void push(std::int32_t a, std::int32_t b) { items[count++] = {a, b}; }
};

template <int W>
struct Reduced {
    State<W> state;
    CellSet removed = 0;
    PairList pairs;
};

// The engine is built for these shapes: line sets of W words and lines of at most KT
// cells (the line tally and the pairing finder's option lists are sized by KT). Every
// geometry of at most 64 cells falls in one: k <= 5 with up to 256 lines, k <= 8 with up
// to 128, longer lines with up to 64.
#define ENGINE_FOR_EACH_SHAPE(X) X(1, 5) X(2, 5) X(3, 5) X(4, 5) X(1, 8) X(2, 8) X(1, 64)

// The sum of 2^(Maker cells) over lines: 32-bit for lines of up to eight cells (at most
// 256 lines of 2^8), wider for longer lines.
template <int KT>
using PotentialOf = std::conditional_t<(KT <= 8), std::int32_t, unsigned __int128>;

}  // namespace engine
