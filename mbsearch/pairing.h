// The pairing-strategy finder: a set of pairwise disjoint two-cell blocks of free cells
// such that every live line holds both cells of some block. Whenever Maker takes one
// cell of a block Breaker takes the other, so Maker never completes a live line.
//
// The search is a depth-first search over blocks under a budget of `dfs` calls. At each
// call it branches on the most constrained uncovered line and tries that line's blocks,
// those covering more uncovered lines first. Its result, and the blocks it returns, are
// defined by that search and its budget.
#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "counters.h"
#include "fail_memo.h"
#include "line_tally.h"
#include "nodes.h"
#include "pairing_exists.h"

namespace engine {

// A pairing in the order of choice, outermost first; at most half the cells.
template <int CW>
struct BlockListOf {
    using CellSet = CellSetOf<CW>;
    std::array<BlockOf<CW>, maxCellsOf<CW>() / 2> items{};
    int count = 0;
    void push(BlockOf<CW> b) { items[count++] = b; }
    void pop() { --count; }
    void clear() { count = 0; }
    CellSet cells() const {
        CellSet c = 0;
        for (int i = 0; i < count; ++i) {
            c |= cellBit<CellSet>(items[i].a) | cellBit<CellSet>(items[i].b);
        }
        return c;
    }
};
using BlockList = BlockListOf<1>;

template <int W, int KT, int CW = 1>
class BlockFinder {
  public:
    using LineSet = LineSetOf<W>;
    using CellSet = CellSetOf<CW>;
    using Block = BlockOf<CW>;
    using BlockList = BlockListOf<CW>;

    // Reads the search's line tables and counts into its counters.
    BlockFinder(const LineTables<W, CW>& tables, Counters& counters)
        : tables_(tables), counters_(counters), existence_(tables) {}
    BlockFinder(const BlockFinder&) = delete;
    BlockFinder& operator=(const BlockFinder&) = delete;

    // True when a pairing of the position's free cells covers every live line and the
    // search finds it within `budget` dfs calls; `blocks` then holds it. Counts the call
    // in pairCalls and a success in pairFound. Reads only free and live.
    // With takeExistencePairing the result is free of the search's choice order: where the
    // existence decision finds a pairing, that pairing is taken as it is, and the budgeted
    // search runs only where the decision gives up (the search by cost's terminals).
    bool find(const State<W, CW>& s, BlockList& blocks, std::int64_t budget,
              bool takeExistencePairing = false);

    // The existence decision the finder consults, for its figures.
    const PairingExistence<W, CW>& existence() const { return existence_; }

    std::int64_t nodeCount = 0;  // dfs calls of the current search
    std::int64_t budget = 0;     // the largest nodeCount the search may reach
    bool aborted = false;        // set when the budget was exceeded

  private:
    using Tally = LineTally<W, KT, CW>;

    // Puts the pairing of the existence decision's last "some" into `blocks`; false (and
    // `blocks` empty) when it leaves a live line uncovered.
    bool takePairing(const LineSet& live, BlockList& blocks);
    // Runs the budgeted search on the position in free_ and live_ from its start.
    bool search(const Tally& tally, BlockList& blocks, std::int64_t searchBudget);
    // The budgeted search: one dfs call per invocation, counted in nodeCount. The tally
    // of the available cells of every live line is carried along.
    bool dfs(LineSet uncovered, CellSet used, const Tally& t, BlockList& blocks);

    const LineTables<W, CW>& tables_;
    Counters& counters_;

    // The candidates of a line are exactly the pairs of its free cells (both lie on the
    // line, which is live while it is uncovered), and their list order is the order of
    // (smaller cell, larger cell). So the available candidates of a line are the pairs
    // of its free cells outside `used`, their number is a(a-1)/2 for a such cells, and
    // no candidate table needs to be built.
    CellSet free_ = 0;
    LineSet live_{};

    // Failed sub-searches of the current search with the number of dfs calls each made.
    // A sub-search is a function of (uncovered, used), so meeting the pair again means
    // the same calls and the same failure: they are added to nodeCount without being
    // made again, and when they would pass the budget the search aborts, as it would have
    // inside them.
    FailMemo<15, LineSet, std::uint32_t, CellSet> fails_;

    PairingExistence<W, CW> existence_;
};

constexpr std::int64_t PAIRING_BUDGET = 20000;
// The budget of the finder's first, short run, after which it asks whether a pairing
// exists at all before it searches with its full budget.
constexpr std::int64_t PROBE_BUDGET = 100;

}  // namespace engine
