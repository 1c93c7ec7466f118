// Position reduction, applied by every Maker-to-move node before it looks anything up.
// Two rules, until neither applies: a free cell on no live line (dead) is taken out;
// two free cells on exactly the same non-empty set of live lines (twins) are taken out
// together with those lines. The removed cells are returned so that the search can add
// them to its relevance zones.
#pragma once

#include "core.h"

// Passes: take out every dead cell, then at most one twin pair, the one with the lowest
// first cell and, among those, the lowest second cell; repeat until a pass takes out
// nothing or free runs out. The order decides the result, since a pair taken out
// changes the live-line sets of every cell on its lines. Adds 1 to reducePairs for each
// pair. Reads only free and live; maker and breakerToMove come back unchanged.
Reduced reduceState(State s);
