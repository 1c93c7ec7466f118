// The portfolio of Breaker's answers: from a position where Breaker is to move, race the
// answers under a call budget that doubles every round, until one answer proves
// Breaker's win or every answer is refuted.
//
// Round r (from 0) gives each answer not yet refuted a budget of budget * 2^r calls, in
// the order given (the search's own order of Breaker's moves). An answer is refuted when
// its search finishes without a Breaker win: then Maker wins after it. The first answer
// whose search proves Breaker's win ends the race; the searches running beside it stop.
//
// Each thread owns one prover and keeps its table from run to run, as far as the prover
// says the entries stay valid (Reuse::validEntries: every verdict that holds whatever the
// limits, whatever root it was found from), so a later round never repeats a proved
// sub-search of an earlier one. A run stopped by the memory budget is retried once on a
// cleared prover; the provers of all threads share one memory budget.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine.h"

namespace prove {

struct PortfolioSettings {
    std::uint64_t budget = 3000;  // calls per answer in the first round
    int threads = 1;
    std::int64_t deadline = std::numeric_limits<std::int64_t>::max();  // engine clock
    engine::MemoryBudget* memory = nullptr;  // shared by every thread's prover
    // Handed every prover's calls and nodes as they go, from every thread at once.
    engine::ProgressSink* progress = nullptr;
};

struct PortfolioResult {
    // The verdict from the start: an answer proved (breakerWins), or every answer refuted
    // (Maker wins: neither flag), or the deadline or the memory budget ended the race
    // first (timedout).
    bool breakerWins = false;
    bool timedout = false;
    bool memoryBound = false;  // the memory budget stopped the race
    int answer = -1;           // the proved answer g*; -1 when none
    int answers = 0;           // answers raced
    int refuted = 0;
    int rounds = 0;          // rounds started
    std::int64_t runs = 0;   // searches started
    std::int64_t calls = 0;  // their calls together
    double seconds = 0;      // wall time of the race
    // The run that proved g*, and the prover that holds its proof (nullptr when none).
    engine::Outcome winning;
    std::unique_ptr<engine::Prover> winner;
};

// Breaker's moves from `start` (Breaker to move) in the order the search tries them at
// that root: the moves no other move dominates, strongest first. Empty when the start is
// decided without a move (a Breaker win by pairing or potential, or no line left open).
std::vector<int> breakerAnswers(const board::Geometry& g, const board::Position& start);

// Races `answers` (cells empty in `start`, where Breaker is to move) on `settings.threads`
// threads, each with its own prover of `g`.
PortfolioResult racePortfolio(const board::Geometry& g, const board::Position& start,
                              const std::vector<int>& answers, const PortfolioSettings& settings);

}  // namespace prove
