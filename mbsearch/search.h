// The AND/OR proof search. Breaker-to-move positions are OR nodes (one winning Breaker
// move suffices), Maker-to-move positions AND nodes (every Maker move must be answered).
// Every call first tests the deadline; a call that starts after it returns node -2 and
// counts as a failure for Breaker, so a proved Breaker win never rests on a cut call.
#pragma once

#include "core.h"

// OR node: s has Breaker to move. Keys the table with s as given.
Res breakerSearch(State s);
// AND node: s has Maker to move. Reduces s first and keys the table with the result;
// the returned zone of a Breaker win includes the reduction's removed cells.
Res makerSearch(State s);
