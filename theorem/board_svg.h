// The picture of a theorem attempt: the 7x7 board, each cell shaded by the calls that
// the proof of Breaker's win after that first cell took, on a logarithmic scale.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "summary.h"

enum class ShadeKind {
    OwnProof,    // the cell's own run proved the win
    BySymmetry,  // another member of its class proved it; shaded as that proof
    NotProved,   // the cell's class was run and is not proved
    NotRun,      // the cell's class was not chosen
};

struct CellShade {
    ShadeKind kind = ShadeKind::NotRun;
    std::int64_t calls = 0;  // the calls of the proof the shade shows
    int source = -1;         // the cell whose run that proof is
};

// Per cell: its own proof where it has one, else the fastest proof of its class.
std::array<CellShade, BOARD_CELLS> shadeCells(const TheoremRuns& runs);

// A standalone SVG document. Its group "cells" holds one rect per cell, cell 0 first,
// each with id "cell-NN" and the attributes data-cell, data-kind and data-calls; the
// group "representatives" marks the smallest cell of each class.
std::string boardSvg(const TheoremRuns& runs);
