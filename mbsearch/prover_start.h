// What every prover behind the facade of engine.h does with the position it is given: the
// checks it makes before a search, the search's start state, and the proof file's start.
#pragma once

#include <string>

#include "cells.h"
#include "engine.h"
#include "state.h"
#include "tables.h"
#include "writer.h"

namespace engine {

// The search's state for `p`; false with a message in `error` when a cell of p is off the
// board or given to both sides.
template <int W>
bool startState(const LineTables<W>& t, const board::Position& p, State<W>& out,
                std::string& error) {
    if ((p.maker | p.breaker) & ~bits::resize<board::Cells>(t.boardMask)) {
        error = "the position has a cell off the " + t.geometry.name() + " board";
        return false;
    }
    if (p.maker & p.breaker) {
        error = "the position gives a cell to both sides";
        return false;
    }
    const CellSet maker = bits::resize<CellSet>(p.maker),
                  breaker = bits::resize<CellSet>(p.breaker);
    out =
        State<W>{t.boardMask & ~maker & ~breaker, t.linesAvoiding(breaker), maker, p.breakerToMove};
    return true;
}

// The header's start for a proof of `p` on `g`, with f and g as Prover::writeProof takes
// them.
inline ProofStart proofStart(const board::Geometry& g, const board::Position& p, std::int32_t f,
                             std::int32_t answer) {
    ProofStart start;
    start.board = &g;
    start.f = f;
    start.g = answer;
    start.maker = bits::resize<std::uint64_t>(p.maker);
    start.breaker = bits::resize<std::uint64_t>(p.breaker);
    start.breakerToMove = p.breakerToMove;
    return start;
}

// What stopped a run of search `s` (a Search's limit flags; `sinkStopped`: the streamed
// search's sink, reported as the memory bound).
template <class S>
Stop stopOf(const S& s, bool sinkStopped = false) {
    return s.memoryBoundReached || sinkStopped ? Stop::memory
           : s.callBudgetReached               ? Stop::calls
           : s.stopRequested                   ? Stop::flag
           : s.timedout                        ? Stop::deadline
                                               : Stop::none;
}

}  // namespace engine
