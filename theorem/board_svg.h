// The picture of a theorem attempt: the board, each cell shaded by the nodes of the
// proof of Breaker's win after that first cell (the size of the certificate a reader can
// cite), on a logarithmic scale, with each proved cell's winning answer drawn as an
// arrow from the first cell to the answer (the answer its run started from, or the one the
// prover or the split named); a Maker win is marked apart from a cell whose proof did not
// come within its limit.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "summary.h"

enum class ShadeKind {
    OwnProof,    // the cell's own run proved the win
    BySymmetry,  // another member of its class proved it; shaded as that proof
    NotProved,   // the cell's class was run and is not proved: a limit came first, or a run failed
    NotRun,      // the cell's class was not chosen
    MakerWins,   // complete searches found no Breaker win: Maker wins after this first cell
};

struct CellShade {
    ShadeKind kind = ShadeKind::NotRun;
    std::int64_t nodes = 0;  // the nodes of the proof the shade shows (certified: the checker's)
    std::int64_t calls = 0;  // its calls; not proved: the calls the cell's runs spent
    int source = -1;         // the cell whose run that proof is
    int answer = -1;         // OwnProof: Breaker's winning answer (-1: not known)
    std::int64_t left = -1;  // NotProved by a split: the positions left at its frontier
    bool givenUp = false;    // NotProved by a split that gave a position up
    bool certified = false;  // MakerWins: the checker accepted a proof of Maker's win
};

// Per cell: its own proof where it has one, else the proof of fewest nodes of its class.
std::vector<CellShade> shadeCells(const TheoremRuns& runs);

// A standalone SVG document. Its group "cells" holds one rect per cell, cell 0 first,
// each with id "cell-NN" and the attributes data-cell, data-kind, data-nodes and
// data-calls (and, for a split not proved, data-left: the positions left at its
// frontier); the group "answers" one arrow per own proof with an answer (data-cell,
// data-answer); the group "representatives" marks the smallest cell of each class.
// Where `links` is true each proved cell links to its page cell-NN.html.
std::string boardSvg(const TheoremRuns& runs, bool links = false);
