// The AND/OR proof search as an object. Breaker-to-move positions are OR nodes (one
// winning Breaker move suffices), Maker-to-move positions AND nodes (every Maker move must
// be answered). Every call first tests the limits; a call that starts past one returns
// node -2 and counts as a failure for Breaker, so a proved Breaker win never rests on a
// cut call.
//
// One Search owns everything a run touches: the line tables of its geometry, the proof
// tree (NODES, CHILDREN, BLOCKS), the table TT, the pairing finder BF with its memos, the
// counters and the limits. Nothing is shared between searches but a MemoryBudget they are
// given, so searches run in several threads at once; one search is used by one thread.
// W is the width of its line sets in words, KT the longest line it is built for, CW the
// width of its cell sets (1 for boards of at most 64 cells, the search as it always was).
#pragma once

#include <atomic>
#include <cstdint>
#include <limits>

#include "answer_order.h"
#include "budget.h"
#include "counters.h"
#include "forcing.h"
#include "moves.h"
#include "nodes.h"
#include "open_positions.h"
#include "pairing.h"
#include "progress.h"
#include "record.h"
#include "tables.h"
#include "tt.h"
#include "zone_rule.h"

namespace cert {
class RecordSink;
}

namespace engine {

template <int W, int KT, int CW = 1>
class Search final : public cert::RecordSource {
  public:
    using LineSet = LineSetOf<W>;
    using CellSet = CellSetOf<CW>;
    using StateT = State<W, CW>;
    using NodeT = Node<W, CW>;
    using KeyT = Key<W, CW>;
    using Res = ResOf<CW>;
    using MoveList = MoveListOf<CW>;
    using Block = BlockOf<CW>;
    using BlockList = BlockListOf<CW>;
    using Potential = PotentialOf<KT>;
    static constexpr int MAX_CELLS = maxCellsOf<CW>();

    // k must not exceed KT and the lines must fit in W words (else std::invalid_argument).
    // The zone rule holds for the search's life (zone_rule.h); only mbsearch's exact
    // search asks for ZoneRule::childZones.
    explicit Search(const board::Geometry& g, ZoneRule zones = ZoneRule::withDominators);
    ~Search() override;
    Search(const Search&) = delete;
    Search& operator=(const Search&) = delete;

    const LineTables<W, CW> tables;
    const ZoneRule zoneRule;
    // Which search run() makes (the facade sets it; mbsearch keeps the fixed order).
    AnswerOrder answerOrder = AnswerOrder::fixed;
    // The first round's budget of each answer in the search by cost.
    std::int64_t costFirstBudget = COST_FIRST_BUDGET;
    // The positions each forcing test of the search by cost and the streamed search may
    // visit (search_policies.h, FourForcing); 0: no test. The fixed order never tests.
    int forcingBudget = 0;
    Counters counters;
    ForcingStats forcingStats;

    NodeArray<W, CW> NODES;
    ChildArray CHILDREN;
    BlockArrayOf<CW> BLOCKS;
    TransTable<W, CW> TT{NODES, counters.ttHits};
    BlockFinder<W, KT, CW> BF{tables, counters};
    // Terminal checks found undecided and move lists, for positions met again.
    OpenPositions<W, CW> OPEN;
    const ForcingFinder<W, CW> forcing{tables};

    // Limits. No call starts after DEADLINE (monotonic nanoseconds), past CALL_BUDGET
    // calls, once *STOP is true, or when the budget's searches hold more than its bound.
    std::int64_t DEADLINE = std::numeric_limits<std::int64_t>::max();
    std::int64_t CALL_BUDGET = std::numeric_limits<std::int64_t>::max();
    const std::atomic<bool>* STOP = nullptr;
    // When set, the limit test hands it the calls and nodes since its last report, at most
    // once every PROGRESS_NANOS (reportProgress); PROGRESS_RECORDS, when set, holds the
    // run's proof nodes in place of NODES (the streamed search's sink).
    ProgressSink* PROGRESS = nullptr;
    const cert::RecordSink* PROGRESS_RECORDS = nullptr;
    // Makes `sink` the run's progress sink, its first report due PROGRESS_NANOS after
    // `now`. Called after the counters were cleared for the run.
    void startProgress(ProgressSink* sink, std::int64_t now) {
        if (sink != PROGRESS) progressNodes_ = 0;  // a new sink was told of no node
        PROGRESS = sink;
        progressCalls_ = 0;
        progressDue_ = now + PROGRESS_NANOS;
    }
    // Hands PROGRESS the calls and nodes since its last report (the run's end calls it
    // once more, so the calls handed sum to the run's).
    void reportProgress();
    // The search's own budget, of half the machine's memory unless set; `budget` names
    // the one in use, which several searches may share.
    MemoryBudget ownBudget{defaultMemoryBound()};
    MemoryBudget* budget() const { return budget_; }
    // Moves what the search holds from the budget in use to `b` (nullptr: its own).
    void setBudget(MemoryBudget* b) {
        if (b == nullptr) b = &ownBudget;
        if (b == budget_) return;
        budget_->change(reported_, 0);
        b->change(0, reported_);
        budget_ = b;
    }

    // What stopped the run: timedout is set by every limit, the others name it.
    bool timedout = false;
    bool memoryBoundReached = false;
    bool callBudgetReached = false;
    bool stopRequested = false;

    // The search in the fixed order: the AND/OR recursion (and_or.h) with the answers in
    // move-list order, the TransTable, every expanded node in the tree and the run's limits.
    // OR node: s has Breaker to move. Keys the table with s as given.
    Res breakerSearch(StateT s);
    // AND node: s has Maker to move. Reduces s first and keys the table with the result;
    // the returned zone of a Breaker win includes the reduction's removed cells.
    Res makerSearch(StateT s);

    // The search by cost (cost_search.cpp, AnswerOrder::byCost): the same recursion, table,
    // terminals, reduction, zones and domination as breakerSearch and makerSearch, with
    // Breaker's answers in rounds by cost (answer_rounds.h). `limit` is the call count at
    // which the call's subtree is cut (counters.calls reaching it); a cut returns node
    // NODE_CUT and stores nothing, so the table holds only verdicts that hold whatever the
    // limits.
    Res costBreakerSearch(StateT s, std::int64_t limit);
    Res costMakerSearch(StateT s, std::int64_t limit);

    // The terminal check (terminal.cpp), the reduction (reduce.cpp) and the move list
    // (moves.cpp); each is described where it is defined.
    // With anyPairing, the pairing test takes the existence decision's pairing
    // (BlockFinder::find's takeExistencePairing) under COST_PAIRING_BUDGET.
    Res terminalCheck(StateT s, bool makerToMove, CellSet baseZone, bool anyPairing = false);
    Reduced<W, CW> reduceState(StateT s);
    MoveList moveList(StateT s);

    // The first move of `moves` with which Maker completes a live line of p, or -1. For a
    // position whose terminal check found no line of Maker's: a move then wins only
    // through a line of its own cell (search_calls.h).
    int winningMakerMove(const StateT& p, const MoveList& moves) const;

    // The potential below which a Breaker-to-move position is a Breaker win: 2^k.
    Potential potentialThreshold() const { return Potential{1} << tables.k; }

    // Appends a node for state s with the given kind and every other field at its initial
    // value; returns its index (the first node of a run gets 0).
    std::int32_t newNode(const StateT& s, Kind kind);
    // Records the children of node i (all at once, in search order).
    void setChildren(std::int32_t i, const ChildEntry* entries, int n);
    // Records the pairing blocks of node i, in the order of choice.
    void setBlocks(std::int32_t i, const Block* blocks, int n);
    const ChildEntry* childrenOf(const NodeT& n) const {
        return n.count && n.kind >= Kind::breaker_or ? CHILDREN.at(n.first) : nullptr;
    }
    const Block* blocksOf(const NodeT& n) const {
        return n.count && n.kind == Kind::pairing_terminal ? BLOCKS.at(n.first) : nullptr;
    }
    // Empties NODES, CHILDREN and BLOCKS.
    void clearNodes();

    // Bytes held by NODES, CHILDREN, BLOCKS and TT, counting the table three times over: a
    // table that grows holds its old and its twice larger new slots at once.
    std::uint64_t searchMemoryBytes() const {
        return NODES.bytesReserved() + CHILDREN.bytesReserved() + BLOCKS.bytesReserved() +
               3 * static_cast<std::uint64_t>(TT.bytesReserved());
    }

    // Clears every counter and stop flag, NODES and TT, and sets the deadline and the call
    // budget to none: a fresh run.
    void resetRun();
    // Starts another run keeping the tree and the table entries whose verdict holds
    // whatever the limits (see engine.h): clears the counters and stop flags only.
    void resetKeepingValidEntries();

    // The proof tree as a proof writer reads it: the live lines in the board's line words
    // (a search of a wider shape holds zero words past them).
    int lineWords() const override { return tables.geometry.lineWords(); }
    std::size_t size() const override { return NODES.size(); }
    bool record(std::int32_t i, cert::Record& out, std::string& why) const override;

    // The limit test that opens every call (search_calls.h): true, with the flag that names
    // the limit set, when no further call may start.
    bool pastDeadline();
    // The cells ZoneRule::withDominators adds to the zone of a proved AND node at p, whose
    // every move-list cell was searched or skipped: for each free cell of `open` (the
    // dropped moves inside every child's zone) that no cell of `zone` outside `open`
    // dominates, one move-list cell that does.
    CellSet dominatorsToAdd(const StateT& p, const MoveList& moves, CellSet zone,
                            CellSet open) const;

  private:
    // Hands the budget what the search holds now.
    void reportMemory() {
        const std::uint64_t held = searchMemoryBytes();
        if (held != reported_) {
            budget_->change(reported_, held);
            reported_ = held;
        }
    }
    MemoryBudget* budget_ = &ownBudget;
    std::uint64_t reported_ = 0;  // bytes the budget counts as this search's
    // What PROGRESS was told: the run's calls, the nodes held, and when it is told next.
    std::int64_t progressCalls_ = 0, progressNodes_ = 0, progressDue_ = 0;
};

// The search of the 7x7 board with lines of five: mbsearch's.
using Search7x7 = Search<1, 5, 1>;

}  // namespace engine
