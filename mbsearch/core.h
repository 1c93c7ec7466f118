// The 7x7 board's line tables as the proof checker reads them, until it reads a board
// geometry of its own. The search does not use them: it builds its tables from a
// board::Geometry (tables.h) and owns them.
//
// The board is 7x7; cell = row * 7 + column. A CellSet has bit i for cell i (bits 49..63
// always clear). A LineSet has bit j for line j of LINES (60 lines of five cells, bits
// 60..63 always clear).
#pragma once

#include <array>
#include <cstdint>
#include <vector>

using CellSet = std::uint64_t;
using LineSet = std::uint64_t;

constexpr int BOARD_SIDE = 7;
constexpr int BOARD_CELLS = 49;
constexpr CellSet BOARD_MASK = (CellSet{1} << BOARD_CELLS) - 1;

inline CellSet cellBit(int c) {
    return CellSet{1} << c;
}
inline int popcount(std::uint64_t x) {
    return __builtin_popcountll(x);
}
inline int lowestBit(std::uint64_t x) {
    return __builtin_ctzll(x);
}

// Line tables, filled by buildTables() and read-only afterwards.
extern std::vector<CellSet> LINES;
extern std::array<LineSet, BOARD_CELLS> CELL_LBITS;
extern std::array<std::vector<std::int32_t>, BOARD_CELLS> CELL_LIDX;

// The LineSet of every line of LINES (the low LINES.size() bits).
LineSet allLines();

// Builds the line tables (the 60 lines of five of 7x7, numbered as board::Geometry does).
void buildTables();
