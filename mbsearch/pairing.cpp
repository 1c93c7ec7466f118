#include "pairing.h"

#include <algorithm>

namespace engine {

template <int W, int KT, int CW>
HOT_POPCNT bool BlockFinder<W, KT, CW>::find(const State<W, CW>& s, BlockList& blocks,
                                             std::int64_t searchBudget, bool takeExistencePairing) {
    ++counters_.pairCalls;
    if (!any(s.live)) {
        ++counters_.pairFound;
        return true;
    }
    // A live line with fewer than two free cells has no candidate block at all.
    const Tally tally = Tally::of(tables_, s.live, s.free);
    if (any(tally.under2())) return false;
    free_ = s.free;
    live_ = s.live;
    blocks.clear();
    // When no pairing exists, the budgeted search could only fail (by running out of
    // choices or of budget), so its result is known without running it; as no call of it
    // is made, nodeCount is 0.
    const auto noSearch = [this] {
        nodeCount = 0;
        aborted = false;
        return false;
    };
    if (existence_.refutedByCore(s.free, s.live)) return noSearch();
    // Up to the call where a smaller budget runs out, the search makes the same calls in
    // the same order whatever its budget. So a short probe that finds a pairing, or fails
    // before its budget runs out, has the full search's result.
    const std::int64_t probe = std::min(searchBudget, PROBE_BUDGET);
    bool ok = search(tally, blocks, probe);
    if (!ok && aborted && probe < searchBudget) {
        const auto answer = existence_.decideBySearch(s.free, s.live, PairingExistence<W, CW>::CAP);
        if (answer == PairingExistence<W, CW>::Answer::none) return noSearch();
        if (answer == PairingExistence<W, CW>::Answer::some && takeExistencePairing &&
            takePairing(s.live, blocks)) {
            ++counters_.pairFound;
            return true;
        }
        ok = search(tally, blocks, searchBudget);
    }
    if (ok) ++counters_.pairFound;
    return ok;
}

template <int W, int KT, int CW>
bool BlockFinder<W, KT, CW>::takePairing(const LineSet& live, BlockList& blocks) {
    blocks.count = existence_.pairingBlocks(blocks.items.data());
    LineSet covered{};
    for (int i = 0; i < blocks.count; ++i) {
        covered |= tables_.CELL_LBITS[blocks.items[i].a] & tables_.CELL_LBITS[blocks.items[i].b];
    }
    // Lines outside the decision's groups are not covered by its pairing.
    if (!any(live & ~covered)) return true;
    blocks.clear();
    return false;
}

template <int W, int KT, int CW>
bool BlockFinder<W, KT, CW>::search(const Tally& tally, BlockList& blocks,
                                    std::int64_t searchBudget) {
    aborted = false;
    nodeCount = 0;
    budget = searchBudget;
    fails_.begin();
    return dfs(live_, 0, tally, blocks);
}

template <int W, int KT, int CW>
HOT_POPCNT bool BlockFinder<W, KT, CW>::dfs(LineSet uncovered, CellSet used, const Tally& t,
                                            BlockList& blocks) {
    if (!any(uncovered)) {
        // The budget test comes first: the call that exceeds the budget fails even when
        // nothing is left to cover.
        if (++nodeCount > budget) {
            aborted = true;
            return false;
        }
        return true;
    }
    const int line = t.branchLine(uncovered);
    if (line < 0) {
        // A line without an available candidate: the call fails at once.
        if (++nodeCount > budget) aborted = true;
        return false;
    }
    if (const auto* seen = fails_.find(uncovered, used)) {
        nodeCount += seen->value;
        if (nodeCount > budget) {
            // The sub-search would have aborted at the call that passed the budget.
            nodeCount = budget + 1;
            aborted = true;
        }
        return false;
    }
    const std::int64_t before = nodeCount;
    if (++nodeCount > budget) {
        aborted = true;
        return false;
    }

    // The line's available candidates in list order, then stably by the number of
    // uncovered lines each covers, larger first. A line of KT cells has KT(KT-1)/2; past
    // the tally's length (KT = 256) a line gives its first L(L-1)/2 only, L the tally's
    // length, which keeps the frame of a deep search small.
    struct Option {
        LineSet lines;
        int covers;
        Block block;
    };
    constexpr int MAX_OPTIONS = tallyLength<KT>() * (tallyLength<KT>() - 1) / 2;
    constexpr bool CAPPED = KT > tallyLength<KT>();
    Option options[MAX_OPTIONS];
    int n = 0;
    const CellSet onLine = tables_.LINES[static_cast<std::size_t>(line)] & free_ & ~used;
    for (CellSet xs = onLine; xs && (!CAPPED || n < MAX_OPTIONS); xs = withoutLowest(xs)) {
        const int x = lowestMember(xs);
        for (CellSet ys = withoutLowest(xs); ys && (!CAPPED || n < MAX_OPTIONS);
             ys = withoutLowest(ys)) {
            const int y = lowestMember(ys);
            const LineSet lines = live_ & tables_.CELL_LBITS[static_cast<std::size_t>(x)] &
                                  tables_.CELL_LBITS[static_cast<std::size_t>(y)];
            using Cell = typename Block::Cell;
            const Option o{lines, memberCount(uncovered & lines),
                           Block{static_cast<Cell>(x), static_cast<Cell>(y)}};
            int k = n++;
            while (k > 0 && options[k - 1].covers < o.covers) {
                options[k] = options[k - 1];
                --k;
            }
            options[k] = o;
        }
    }

    for (int i = 0; i < n; ++i) {
        const Option& o = options[i];
        blocks.push(o.block);
        const CellSet cells = cellBit<CellSet>(o.block.a) | cellBit<CellSet>(o.block.b);
        if (dfs(uncovered & ~o.lines, used | cells,
                t.without(tables_, o.block.a).without(tables_, o.block.b), blocks)) {
            return true;
        }
        blocks.pop();
        if (aborted) return false;
    }
    fails_.insert(uncovered, used, static_cast<std::uint32_t>(nodeCount - before));
    return false;
}

#define ENGINE_BLOCK_FINDER(W, KT, CW) template class BlockFinder<W, KT, CW>;
ENGINE_FOR_EACH_SHAPE(ENGINE_BLOCK_FINDER)

}  // namespace engine
