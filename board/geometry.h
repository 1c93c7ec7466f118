// The board geometry as a value: R rows, C columns, lines of k cells, with R*C <= 256.
//
// Cells are numbered row-major, cell = row * C + column, row 0 at the top. On 7x7:
//
//        a  b  c  d  e  f  g            a cell is named by its column letter and its
//   1    0  1  2  3  4  5  6            row number counted from 1 at the top: a1 is
//   2    7  8  9 10 11 12 13            cell 0, d4 the centre 24, g7 cell 48.
//   3   14 15 16 17 18 19 20
//   4   21 22 23 24 25 26 27
//   5   28 29 30 31 32 33 34
//   6   35 36 37 38 39 40 41
//   7   42 43 44 45 46 47 48
//
// A line is k consecutive cells in one of the four directions (down, right, down-right,
// down-left). Lines are numbered in ascending order of their cell masks; that order
// decides every line number, so every line set, every scan over lines and every proof
// file depend on it. For 7x7 with k = 5 it gives the 60 lines mbsearch has always used.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "bitset.h"

namespace board {

// A set of cells of any board, bit i for cell i: the form in which cells cross from one
// program's part to another (positions, lines, zones, proof records). The search keeps
// its own sets as narrow as the board allows (bits::SetOf of cellWords() words).
using Cells = bits::Wide<4>;

constexpr int MAX_CELLS = 256;
constexpr int MAX_SIDE = 256;
static_assert(MAX_CELLS <= 64 * bits::wordsOf<Cells>(), "a Cells value holds every cell");

struct Geometry {
    int rows = 0;
    int cols = 0;
    int k = 0;
    std::vector<Cells> lines;                    // ascending masks
    std::vector<std::vector<int>> linesThrough;  // per cell, ascending line numbers

    int cells() const { return rows * cols; }
    int lineCount() const { return static_cast<int>(lines.size()); }
    // 64-bit words a set of lines needs (at least 1).
    int lineWords() const { return bits::wordsFor(lineCount()); }
    // 64-bit words a set of cells needs (1 for boards of up to 64 cells).
    int cellWords() const { return bits::wordsFor(cells()); }
    Cells boardMask() const { return bits::firstN<Cells>(cells()); }
    // "7x7".
    std::string name() const { return std::to_string(rows) + "x" + std::to_string(cols); }
    int rowOf(int cell) const { return cell / cols; }
    int colOf(int cell) const { return cell % cols; }
};

// Builds the geometry of an R x C board with lines of k; false with a message in `error`
// when R*C > 256, a side is below 1, or k lies outside 2..max(R, C).
bool makeGeometry(int rows, int cols, int k, Geometry& out, std::string& error);

// The 7x7 board with lines of five.
const Geometry& standard7x7();

// Reads "RxC" (for instance "8x8", "4x6"); false with a message when it is not of that
// form. The ranges are checked by makeGeometry.
bool parseBoardName(const std::string& text, int& rows, int& cols, std::string& error);

}  // namespace board
