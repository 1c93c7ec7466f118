// The search for Maker's wins: a depth-first AND/OR search on exact positions (no
// reduction) in which Breaker may pass, deepened on the number of Maker's moves left, whose
// every proved node is a record of a Maker-win certificate (cert/record.h, kinds
// maker_line, maker_fork, maker_move, breaker_replies). docs/threat-search.md describes it.
//
// Contract:
// - A MakerSearch is made for one board::Geometry (up to 256 cells); it owns its tree,
//   table and counters, and shares nothing; one thread uses it at a time.
// - run() searches the position with the side to move it names. makerWins: Maker's win is
//   proved and writeProof() writes its certificate. breakerWins: the search ran to the
//   depth at which it is complete (every Maker move, every depth up to the free cells) and
//   found no win, so Breaker wins (no certificate: that is the Breaker-side engine's). Both
//   false: stopped by a limit, or by Limits::maxDepth before the complete depth.
// - The search is deterministic: the same geometry, position and limits give the same
//   counters and proof, as long as no deadline or stop flag ends it.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <string>

#include "byte_sink.h"
#include "cells.h"
#include "geometry.h"
#include "record.h"

namespace threat {

// Receives what a run did since it last reported: more calls made, and the change of the
// proof nodes held (negative when a fresh run cleared the tree). The searching thread
// calls it at most once every PROGRESS_NANOS and once as the run ends, so the calls it was
// handed sum to the run's calls.
class ProgressSink {
  public:
    virtual ~ProgressSink() = default;
    virtual void add(std::int64_t calls, std::int64_t nodes) = 0;
};

// The least time between two reports of a run.
constexpr std::int64_t PROGRESS_NANOS = 250'000'000;

struct Limits {
    // steady_clock reading in nanoseconds after which no call starts.
    std::int64_t deadline = std::numeric_limits<std::int64_t>::max();
    // Calls the run may make.
    std::int64_t callBudget = std::numeric_limits<std::int64_t>::max();
    // When set and it becomes true, no further call starts.
    const std::atomic<bool>* stop = nullptr;
    // The deepest number of Maker's moves searched (0: up to the complete depth).
    int maxDepth = 0;
    // The bytes the proof tree may take (0: no bound); past them the search stops.
    std::uint64_t treeBytes = 0;
    // When set, the run hands it its calls and proof nodes as it goes; the search, its
    // counters and its result are the same either way.
    ProgressSink* progress = nullptr;
    // Negative: the full search (complete). From 0 up: the threat-space search, in which
    // Maker's first `quietMoves` moves on every line of play may be any candidate and every
    // later one must be a threat (it makes a four, or it lets Maker make two fours on
    // different cells with one more move). Sound (every proof is an ordinary certificate)
    // but not complete: it never reports breakerWins.
    int quietMoves = -1;
    // With quietMoves > 0: the Maker moves each line of play may take after its quiet ones
    // (0: as many as the iterative deepening leaves). Set, the deepening is over the quiet
    // moves alone.
    int threatDepth = 0;
    // With Breaker to move at the root: every free cell searched as Breaker's reply there,
    // without Breaker's pass (whose zone after a quiet opening is wide).
    bool everyReply = false;
};

enum class Stop { none, deadline, calls, flag, depth, memory };

struct Outcome {
    bool makerWins = false;
    bool breakerWins = false;  // only from a complete search
    Stop stopped = Stop::none;
    std::int64_t calls = 0;      // search calls (Maker's and Breaker's nodes)
    std::int64_t ttHits = 0;     // calls answered by the table
    std::int64_t nodes = 0;      // records held in the tree
    int depth = 0;               // the last depth searched (Maker's moves)
    std::int32_t rootNode = -1;  // the root's record when Maker wins
    double seconds = 0;
};

// The steady clock in nanoseconds (the clock of Limits::deadline).
std::int64_t nowNanos();

class MakerSearch {
  public:
    // A search for the geometry (copied) whose table takes at most `tableBytes` (the most
    // slots, a power of two, that fit; 16 at least); nullptr for a board past 256 cells.
    static std::unique_ptr<MakerSearch> create(const board::Geometry& g,
                                               std::uint64_t tableBytes = std::uint64_t{32} << 20);
    virtual ~MakerSearch() = default;

    virtual const board::Geometry& geometry() const = 0;

    // Searches `p` (cells on the board, no cell both sides'); false with the reason in
    // `error` when the position is not of the board. Every run starts afresh.
    virtual bool run(const board::Position& p, const Limits& limits, Outcome& out,
                     std::string& error) = 0;

    // The tree of the last run as certificate records.
    virtual const cert::RecordSource& records() const = 0;

    // Writes the certificate of the last run's Maker win (f, g: Maker's first cell and
    // Breaker's answer where the root is that start, else -1); false with the reason when
    // the last run proved no Maker win or the sink fails.
    virtual bool writeProof(ByteSink& sink, std::int32_t f, std::int32_t g, ProofStats& stats,
                            std::string& error) const = 0;

    // Bytes of a tree node, of a child entry and of a table slot for this geometry.
    virtual std::size_t nodeBytes() const = 0;
    virtual std::size_t childBytes() const = 0;
    virtual std::size_t slotBytes() const = 0;
};

}  // namespace threat
