// Cell names and positions as a user writes them.
#pragma once

#include <string>

#include "geometry.h"

namespace board {

// "d4": the column letter (a, b, ... from the left) and the row number (1 at the top).
// Boards wider than 26 columns have no letter names; their cells are named by number.
std::string cellName(const Geometry& g, int cell);

// Reads a cell as a name ("d4", case-insensitive) or as its number ("24"); -1 with a
// message in `error` when the text is neither or names a cell off the board.
int parseCell(const Geometry& g, const std::string& text, std::string& error);

// The cells of a set as names, in ascending cell order, joined by `sep`.
std::string cellList(const Geometry& g, Cells set, const char* sep = ",");

// A position: each side's cells and the side to move.
struct Position {
    Cells maker = 0;
    Cells breaker = 0;
    bool breakerToMove = false;
};

// Reads a position written as
//     maker=d4,c3 breaker=e5 [tomove=maker|breaker]
// (parts separated by spaces, cells by commas, either part may be empty or left out).
// The side to move follows from the counts (Maker moves first: equal counts mean Maker
// to move, one Maker cell more means Breaker to move) unless `tomove` gives it; with
// equal counts `tomove=breaker` is accepted (the game where Breaker moved first). Refused,
// false with a message in `error`: an unknown or repeated part, a cell off the board, a
// cell given twice, counts that no game reaches (Maker must hold as many cells as Breaker
// or one more), `tomove=maker` when Maker holds one cell more, Maker already owning a line.
bool parsePosition(const Geometry& g, const std::string& text, Position& out, std::string& error);

// The position in the form parsePosition reads ("maker=d4 breaker=e5 tomove=maker").
std::string positionText(const Geometry& g, const Position& p);

}  // namespace board
