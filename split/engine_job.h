// One job proved in this process by the search engine (mbsearch/engine.h): the position
// searched under the time limit and a memory bound, its report line and, for a Breaker
// win, its proof (version 2, the position as its start) written to the given files.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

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
//
// A job of the engine that is cut keeps its finished parts: the positions the split makes
// of it next that its run proved. For a Maker-to-move job J those are J + m for each Maker
// move m; for a Breaker-to-move job, J + y + m for each answer y and Maker move m. Each
// part whose proof holds at least `minRecords` records goes to `keep` (its proof written
// as a job's: start the part, version 2), the hint's parts first and then the largest, at
// most `maxParts` of them. Its report line then says so: "partsKept" (the parts `keep`
// took), and for a Breaker-to-move job "hint" (the answer below which the run proved the
// most parts, ties by the split's move order; -1 when none) and "hintParts" (the parts
// kept below the hint; for a Maker-to-move job, below the job itself). Without `parts`
// (or with no `keep`) no part is written; the hint is still given.
struct PartSettings {
    std::function<bool(const board::Position& q, const std::vector<std::uint8_t>& proof,
                       std::uint64_t records)>
        keep;
    std::int64_t minRecords = 64;
    int maxParts = 256;
};

int proveInProcess(const board::Geometry& g, const board::Position& p, double limit,
                   std::int64_t callBudget, std::uint64_t memoryBytes, const std::string& search,
                   const std::string& reportPath, const std::string& proofPath,
                   const PartSettings* parts = nullptr);

}  // namespace split
