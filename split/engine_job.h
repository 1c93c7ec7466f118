// One job proved in this process by the search engine (mbsearch/engine.h): the position
// searched under the time limit and a memory bound, its report line and, for a Breaker
// win, its proof (version 2, the position as its start) written to the given files.
#pragma once

#include <cstdint>
#include <string>

#include "cells.h"
#include "geometry.h"

namespace split {

// `search` is fixed, cost or stream (the search by cost in a table of memoryBytes, its proof
// spilled beside proofPath as it is proved); memoryBytes bounds the other two searches.
// Writes the report line to `reportPath` (standard output when empty) and the proof (when proved)
// to `proofPath`. The exit status for the job's wrapper: 0 proved, 1 not proved, 2 the position is
// refused or a file cannot be written.
// A threat search job proves Maker's wins only: its report says Maker wins (a search that
// finished, its proof written) or it was cut. The engine's jobs certify a Maker win they
// find by the complete threat search within the rest of the limit.
int proveInProcess(const board::Geometry& g, const board::Position& p, double limit,
                   std::int64_t callBudget, std::uint64_t memoryBytes, const std::string& search,
                   const std::string& reportPath, const std::string& proofPath);

}  // namespace split
