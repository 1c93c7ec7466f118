// The eight symmetries of the 7x7 board and the classes of first cells they form.
//
// Cells are numbered row-major, cell = row * 7 + column, 24 the centre. A rotation or
// reflection of the board maps every line of five onto a line of five, so it maps a
// Breaker win after Maker's first cell f onto a Breaker win after the image of f: one
// proof per class of first cells covers every cell of the class.
#pragma once

#include <array>
#include <vector>

constexpr int BOARD_SIDE = 7;
constexpr int BOARD_CELLS = BOARD_SIDE * BOARD_SIDE;
constexpr int SYMMETRY_COUNT = 8;

// The image of `cell` under symmetry `s` (0..7): 0 the identity, 1..3 the rotations by
// 90, 180 and 270 degrees, 4 the left-right mirror, 5 the top-bottom mirror, 6 the
// reflection in the main diagonal, 7 the reflection in the other diagonal.
int transformCell(int s, int cell);

struct CellClass {
    int representative = 0;    // the smallest member
    std::vector<int> members;  // ascending
};

// The classes of cells under the eight symmetries, ordered by representative. On 7x7
// there are ten: 0 1 2 3 8 9 10 16 17 24.
const std::vector<CellClass>& cellClasses();

// The index into cellClasses() of the class that holds `cell`.
int classIndexOf(int cell);
