// Breaker's answers to Maker's first cell, in the order the search tries them.
//
// At the start (Maker holds f, every line is live, Breaker to move) the search's move
// list drops every free cell that another free cell dominates (y dominates x when the
// live lines through x are a subset of those through y, and either a proper one or
// y < x), then ranks the rest by potential, the sum over the live lines through the cell
// of 2 to the number of Maker cells on the line, highest first, ties to the lower cell.
// The answers left out are never better for Breaker than one kept, so racing the listed
// answers decides the start: one proof among them proves it, and refuting every one of
// them refutes it.
#pragma once

#include <vector>

#include "geometry.h"

// The answers to first cell f in the search's order; f must lie on the board.
std::vector<int> rootAnswers(const board::Geometry& g, int f);
