// The prover as other programs use it: one Maker-Breaker proof search on any board
// geometry, from any legal position, under limits, with its proof written on demand.
//
// Contract:
// - A Prover is made for one board::Geometry (R x C <= 256 cells, lines of k); it holds its
//   own proof tree, table, counters and memos, and shares nothing with other provers but
//   a MemoryBudget it is given. Provers may run in different threads at once; one prover
//   is used by one thread at a time.
// - run() searches the position with the side to move it names. A run that finishes
//   (stopped == Stop::none) is a verdict either way: breakerWins, or else Maker wins. A run
//   that is stopped early (deadline, memory, call budget, stop flag) proves a Breaker win
//   when breakerWins is set and proves nothing otherwise.
// - The search is deterministic: the same geometry, position and reuse give the same
//   counters, tree and proof whatever runs beside it, as long as no limit stops it. Made
//   with ZoneRule::childZones, on the 7x7 board with k = 5 from mbsearch's starts, it is
//   mbsearch's search, counter for counter; with the default ZoneRule::withDominators its
//   every zone is sound (a Breaker win's proof is a certificate the checker accepts),
//   which takes a few more calls where a zone grows.
// - Every run starts with fresh counters. Reuse::none clears the tree and the table
//   first. Reuse::validEntries keeps the tree and those table entries whose verdict holds
//   whatever the limits: all of them after a finished run, the Breaker wins alone after a
//   stopped one (a stopped call is counted as a loss for Breaker, so the losses it led to
//   are not kept). A portfolio can so rerun a position with a larger call budget and
//   never repeat a proved sub-search. The report's "tt" and "nodes" count what is held,
//   kept entries included.
// - writeProof() writes the proof of the last run (version 2 of the proof file, naming the
//   board, k and the root position) when that run proved a Breaker win. The proof rests on
//   nodes of the prover's tree, so it can be written until the next run.
#pragma once

#include <atomic>
#include <cstdint>
#include <limits>
#include <memory>
#include <string>

#include "answer_order.h"
#include "budget.h"
#include "byte_sink.h"
#include "cells.h"
#include "counters.h"
#include "forcing_stats.h"
#include "geometry.h"
#include "progress.h"
#include "report_fields.h"
#include "zone_rule.h"

namespace engine {

struct Limits {
    // Monotonic clock reading (engine::monotonicNanos(), nanoseconds) after which no call
    // starts.
    std::int64_t deadline = std::numeric_limits<std::int64_t>::max();
    // Shared by every prover given the same budget; nullptr: a budget of the prover's
    // own of defaultMemoryBound() bytes.
    MemoryBudget* memory = nullptr;
    // Calls the run may make; a call past it is stopped as at the deadline.
    std::int64_t callBudget = std::numeric_limits<std::int64_t>::max();
    // When set and it becomes true, no further call starts (halt, or a portfolio whose
    // answer is known).
    const std::atomic<bool>* stop = nullptr;
    // The search by cost: the first round's call budget of each answer (0: the default,
    // COST_FIRST_BUDGET). Small budgets make even small proofs race their answers.
    std::int64_t firstAnswerBudget = 0;
    // The search by cost and the streamed search: the positions each test for a forcing
    // win of Maker's at a Breaker-to-move node may visit (forcing.h; 0: no test, the
    // search as without it). The search in fixed order never tests.
    int forcingBudget = 0;
    // When set, the run hands it its calls and proof nodes as it goes (progress.h); the
    // search, its counters and its result are the same either way.
    ProgressSink* progress = nullptr;
};

enum class Stop { none, deadline, memory, calls, flag };

enum class Reuse { none, validEntries };

struct Outcome {
    bool breakerWins = false;  // proved; when stopped == none and false, Maker wins
    Stop stopped = Stop::none;
    Counters counters;           // calls, ttHits, pairCalls, ... of this run
    ForcingStats forcing;        // what the forcing tests did (none without forcingBudget)
    std::int64_t tt = 0;         // table entries held
    std::int64_t nodes = 0;      // proof-tree nodes held
    std::int32_t rootNode = -1;  // the root's node in the tree (-2: the root call was stopped)
    double seconds = 0;          // the search's wall time
    bool finished() const { return stopped == Stop::none; }
};

class Prover {
  public:
    // A prover for the geometry (copied) whose search forms its AND zones by `zones`
    // (zone_rule.h): sound zones unless mbsearch's exact search is asked for. Every
    // geometry of up to 256 cells has one (shapes.h); nullptr only for a larger one.
    // `order` chooses the search (answer_order.h): byCost never with childZones.
    static std::unique_ptr<Prover> create(const board::Geometry& g,
                                          ZoneRule zones = ZoneRule::withDominators,
                                          AnswerOrder order = AnswerOrder::fixed);
    virtual ~Prover() = default;

    virtual const board::Geometry& geometry() const = 0;

    // Searches `p` with the side to move it names. Its cells must lie on the board and no
    // cell may be both sides'; false with a message in `error` (nothing searched) when
    // not. Whether a game reaches it is the caller's concern (board::parsePosition checks
    // that); a position where Maker owns a line is a Maker win.
    virtual bool run(const board::Position& p, const Limits& limits, Reuse reuse, Outcome& out,
                     std::string& error) = 0;

    // Writes the proof of the last run's root (see the contract); false with the reason
    // when that run proved no Breaker win, the proof writer cannot hold the board
    // (prover_start.h: writerHolds) or the sink fails. f and g go into the file's
    // header: Maker's first cell and Breaker's answer where the position is that start
    // (Maker on f, Breaker on g or, for a negative g, nowhere), else -1. The file is of
    // version proof_format::VERSION for such a start on 7x7 with k = 5, else version 2.
    virtual bool writeProof(ByteSink& sink, std::int32_t f, std::int32_t g, ProofStats& stats,
                            std::string& error) const = 0;

    // Parts of the last run, kept for the run that follows it elsewhere (a split whose job
    // was cut). A run that was stopped still leaves its proved Breaker wins standing: the
    // table and the tree keep every node the run established (a proved win never rests on
    // a cut call, and a cut call stores nothing, or in the fixed order only losses). So a
    // position q below the root that the run proved can be proved from the tree alone.
    //
    // provedPart: whether the last run's table holds a proved Breaker win of q exactly as
    // a search of q as a start keys it (Breaker to move: q's own state; Maker to move: q's
    // state after the reduction), and then the records of its proof, counted along the
    // tree as a proof holds them (the winning child of an OR node, every searched child of
    // an AND node) up to `cap` (at least 1): a measure of what the part cost. 0 when the
    // table holds no Breaker win of q, q is not a position of the board, or the prover
    // keeps no table (the streamed search). Nothing that a run reports changes.
    virtual std::int64_t provedPart(const board::Position& q, std::int64_t cap);
    // Writes the proof of such a q (version 2, start q, its root the proved node), as
    // writeProof writes the root's; false with the reason when provedPart(q) is 0 or the
    // sink fails.
    virtual bool writePart(const board::Position& q, ByteSink& sink, ProofStats& stats,
                           std::string& error);

    // Bytes of a proof-tree node and of a table slot for this geometry.
    virtual std::size_t nodeBytes() const = 0;
    virtual std::size_t slotBytes() const = 0;
};

// The report line's values for a run from Maker's first cell f and Breaker's answer g
// (report::format writes the line mbsearch prints).
report::Values reportValues(std::int32_t f, std::int32_t g, const Outcome& o);

}  // namespace engine
