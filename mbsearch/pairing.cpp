#include "pairing.h"

BlockFinder BF;

bool BlockFinder::find(State s, BlockList& blocks, std::int64_t searchBudget) {
    ++pairCalls;
    if (s.live == 0) {
        ++pairFound;
        return true;
    }
    // A live line with fewer than two free cells has no candidate block at all.
    for (LineSet l = s.live; l; l &= l - 1) {
        if (popcount(LINES[lowestBit(l)] & s.free) < 2) return false;
    }
    free_ = s.free;
    live_ = s.live;
    aborted = false;
    nodeCount = 0;
    budget = searchBudget;
    blocks.clear();
    const bool ok = dfs(s.live, 0, blocks);
    if (ok) ++pairFound;
    return ok;
}

bool BlockFinder::dfs(LineSet uncovered, CellSet used, BlockList& blocks) {
    // The budget test comes first: the call that exceeds the budget fails even when
    // nothing is left to cover.
    if (++nodeCount > budget) {
        aborted = true;
        return false;
    }
    if (uncovered == 0) return true;

    // Branch on the uncovered line with the fewest available candidates, the lowest
    // such line on ties; a line with none fails the call, one with a single candidate
    // is taken at once. a available cells give a(a-1)/2 candidates, so comparing a is
    // comparing the candidate counts.
    const CellSet avail = free_ & ~used;
    int bestLine = -1, bestAvail = 99;
    for (LineSet l = uncovered; l; l &= l - 1) {
        const int j = lowestBit(l);
        const int a = popcount(LINES[j] & avail);
        if (a < 2) return false;
        if (a == 2) {
            bestLine = j;
            bestAvail = 2;
            break;
        }
        if (a < bestAvail) {
            bestLine = j;
            bestAvail = a;
        }
    }

    // The line's available candidates in list order, then stably by the number of
    // uncovered lines each covers, larger first.
    struct Option {
        CellSet cells;
        LineSet lines;
        int covers;
        Block block;
    };
    Option options[10];
    int n = 0;
    const CellSet onLine = LINES[bestLine] & avail;
    for (CellSet xs = onLine; xs; xs &= xs - 1) {
        const int x = lowestBit(xs);
        for (CellSet ys = xs & (xs - 1); ys; ys &= ys - 1) {
            const int y = lowestBit(ys);
            const LineSet lines = live_ & CELL_LBITS[x] & CELL_LBITS[y];
            Option o{cellBit(x) | cellBit(y), lines, popcount(uncovered & lines),
                     Block{static_cast<std::int8_t>(x), static_cast<std::int8_t>(y)}};
            int k = n++;
            while (k > 0 && options[k - 1].covers < o.covers) {
                options[k] = options[k - 1];
                --k;
            }
            options[k] = o;
        }
    }

    for (int i = 0; i < n; ++i) {
        blocks.push(options[i].block);
        if (dfs(uncovered & ~options[i].lines, used | options[i].cells, blocks)) return true;
        blocks.pop();
        if (aborted) return false;
    }
    return false;
}
