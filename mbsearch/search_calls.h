// What every search's calls share: the limit test that opens each call, Maker's winning
// move, and the buffer that collects a node's children. Included by the
// search's own sources only.
#pragma once

#include "lines.h"
#include "search.h"

namespace engine {

// The deadline test that opens every call. Reaching the memory bound stops the search
// the same way, for good: the tree and the table never shrink.
template <int W, int KT, int CW>
inline bool Search<W, KT, CW>::pastDeadline() {
    const std::int64_t now = monotonicNanos();
    if (now > DEADLINE || memoryBoundReached) {
        timedout = true;
        return true;
    }
    if (PROGRESS != nullptr && now >= progressDue_) {
        progressDue_ = now + PROGRESS_NANOS;
        reportProgress();
    }
    if (counters.calls >= CALL_BUDGET) {
        callBudgetReached = timedout = true;
        return true;
    }
    if (STOP != nullptr && STOP->load(std::memory_order_relaxed)) {
        stopRequested = timedout = true;
        return true;
    }
    // Node indices are signed 32-bit and runs of children or blocks are named by 32-bit
    // positions: a machine large enough to reach those limits before the memory bound
    // stops there. The margin covers what the calls still open append while they unwind.
    constexpr std::size_t MARGIN = std::size_t{1} << 16;
    reportMemory();
    if (budget_->exceeded() || NODES.size() > (std::size_t{1} << 31) - MARGIN ||
        CHILDREN.size() > (std::size_t{1} << 32) - MARGIN ||
        BLOCKS.size() > (std::size_t{1} << 32) - MARGIN) {
        memoryBoundReached = true;
        timedout = true;
        return true;
    }
    return false;
}

template <int W, int KT, int CW>
inline int Search<W, KT, CW>::winningMakerMove(const StateT& p, const MoveList& moves) const {
    for (const auto m : moves) {
        if (makerWin(tables, p.playMaker(m).maker, p.live & tables.CELL_LBITS[m])) return m;
    }
    return -1;
}

// A node's children, collected on the caller's frame while its child searches run and
// recorded in one run when the node is done: the entries of a node stay contiguous.
template <int CW>
struct ChildBufferOf {
    ChildEntry entries[maxCellsOf<CW>()];
    int count = 0;
    void add(std::int32_t move, std::int32_t node) { entries[count++] = childEntry(move, node); }
};

// The set of the answers of a Breaker-to-move node still open in the search by cost: bit
// j for the move list's entry j (as many as the board has cells).
template <int CW>
using OpenAnswers = CellSetOf<CW>;

}  // namespace engine
