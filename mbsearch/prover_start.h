// What every prover behind the facade of engine.h does with the position it is given: the
// checks it makes before a search, the search's start state, and the proof file's start.
#pragma once

#include <string>
#include <type_traits>

#include "cells.h"
#include "engine.h"
#include "state.h"
#include "tables.h"
#include "writer.h"

namespace engine {

// The search's state for `p`; false with a message in `error` when a cell of p is off the
// board or given to both sides.
template <int W, int CW>
bool startState(const LineTables<W, CW>& t, const board::Position& p, State<W, CW>& out,
                std::string& error) {
    if ((p.maker | p.breaker) & ~bits::resize<board::Cells>(t.boardMask)) {
        error = "the position has a cell off the " + t.geometry.name() + " board";
        return false;
    }
    if (p.maker & p.breaker) {
        error = "the position gives a cell to both sides";
        return false;
    }
    using CellSet = CellSetOf<CW>;
    const CellSet maker = bits::resize<CellSet>(p.maker),
                  breaker = bits::resize<CellSet>(p.breaker);
    out = State<W, CW>{t.boardMask & ~maker & ~breaker, t.linesAvoiding(breaker), maker,
                       p.breakerToMove};
    return true;
}

// Whether the proof writer takes a proof of a position on `g`; false with the reason when
// not. A writer whose start holds the position in one 64-bit word writes the files of
// boards of at most 64 cells only (versions 1 and 2): a board past them would lose its
// cells, so it is refused here, and the refusal goes once the start is as wide as any
// board.
inline bool writerHolds(const board::Geometry& g, std::string& error) {
    if constexpr (std::is_same_v<decltype(ProofStart::maker), std::uint64_t>) {
        if (g.cells() > 64) {
            error = "the proof writer holds boards of at most 64 cells, got " + g.name();
            return false;
        }
    }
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
    start.maker = bits::resize<decltype(ProofStart::maker)>(p.maker);
    start.breaker = bits::resize<decltype(ProofStart::breaker)>(p.breaker);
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
