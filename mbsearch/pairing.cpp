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
    // When no pairing can exist, the search below could only fail (by exhausting its
    // choices or its budget), so its result is known without running it.
    if (noPairingExists(s.free, s.live)) return false;
    free_ = s.free;
    live_ = s.live;
    if (!fails_ || ++stamp_ == 0) {
        if (!fails_) fails_.reset(new FailEntry[std::size_t{1} << FAIL_BITS]);
        for (std::size_t i = 0; i < (std::size_t{1} << FAIL_BITS); ++i) fails_[i] = FailEntry{};
        stamp_ = 1;
    }
    failCount_ = 0;
    aborted = false;
    nodeCount = 0;
    budget = searchBudget;
    blocks.clear();
    const bool ok = dfs(s.live, 0, blocks);
    if (ok) ++pairFound;
    return ok;
}

BlockFinder::FailEntry* BlockFinder::failSlot(LineSet uncovered, CellSet used) {
    std::uint64_t h = (used * 0x9e3779b97f4a7c15ULL) ^ (uncovered * 0xc2b2ae3d27d4eb4fULL);
    std::size_t i = static_cast<std::size_t>(h >> (64 - FAIL_BITS));
    constexpr std::size_t MASK = (std::size_t{1} << FAIL_BITS) - 1;
    for (;; i = (i + 1) & MASK) {
        FailEntry& e = fails_[i];
        if (e.stamp != stamp_ || (e.uncovered == uncovered && e.used == used)) return &e;
    }
}

HOT_POPCNT bool BlockFinder::dfs(LineSet uncovered, CellSet used, BlockList& blocks) {
    // Lines by their number of available cells (cells free and outside `used`); every
    // live line has at least two free cells when the search starts.
    Tally t{};
    for (LineSet l = live_; l; l &= l - 1) {
        const int j = lowestBit(l);
        const LineSet bit = LineSet{1} << j;
        switch (popcount(LINES[j] & free_ & ~used)) {
            case 0:
            case 1:
                t.under2 |= bit;
                break;
            case 2:
                t.two |= bit;
                break;
            case 3:
                t.three |= bit;
                break;
            case 4:
                t.four |= bit;
                break;
            default:
                t.five |= bit;
                break;
        }
    }
    return search(uncovered, used, t, blocks);
}

// The tally after `c`, an available cell, is taken: each line through it has one
// available cell fewer.
inline BlockFinder::Tally BlockFinder::Tally::without(int c) const {
    const LineSet l = CELL_LBITS[c];
    Tally r;
    r.under2 = under2 | (two & l);
    r.two = (two & ~l) | (three & l);
    r.three = (three & ~l) | (four & l);
    r.four = (four & ~l) | (five & l);
    r.five = five & ~l;
    return r;
}

HOT_POPCNT bool BlockFinder::search(LineSet uncovered, CellSet used, const Tally& t,
                                    BlockList& blocks) {
    // The line to branch on. The lines of `uncovered` are visited in ascending order: the
    // first with fewer than two available cells (no candidate) fails the call, the first
    // with exactly two (a single candidate) is taken at once; otherwise the line with the
    // fewest, the lowest on ties (a available cells give a(a-1)/2 candidates, so fewer
    // cells is fewer candidates). The tally answers this without visiting the lines.
    int line = -1;
    if (const LineSet tight = uncovered & (t.under2 | t.two)) {
        const LineSet first = tight & (~tight + 1);
        if (first & t.under2) {
            // A call that fails at once: one dfs call, under the budget test.
            if (++nodeCount > budget) aborted = true;
            return false;
        }
        line = lowestBit(first);
    } else if (uncovered == 0) {
        // The budget test comes first: the call that exceeds the budget fails even when
        // nothing is left to cover.
        if (++nodeCount > budget) {
            aborted = true;
            return false;
        }
        return true;
    } else {
        const LineSet next = (uncovered & t.three)  ? uncovered & t.three
                             : (uncovered & t.four) ? uncovered & t.four
                                                    : uncovered & t.five;
        line = lowestBit(next);
    }

    FailEntry* seen = failSlot(uncovered, used);
    if (seen->stamp == stamp_) {
        nodeCount += seen->calls;
        if (nodeCount > budget) aborted = true;
        return false;
    }
    const std::int64_t before = nodeCount;
    if (++nodeCount > budget) {
        aborted = true;
        return false;
    }

    // The line's available candidates in list order, (smaller cell, larger cell), then
    // stably by the number of uncovered lines each covers, larger first.
    struct Option {
        LineSet lines;
        int covers;
        Block block;
    };
    Option options[10];
    int n = 0;
    const CellSet onLine = LINES[line] & free_ & ~used;
    for (CellSet xs = onLine; xs; xs &= xs - 1) {
        const int x = lowestBit(xs);
        for (CellSet ys = xs & (xs - 1); ys; ys &= ys - 1) {
            const int y = lowestBit(ys);
            const LineSet lines = live_ & CELL_LBITS[x] & CELL_LBITS[y];
            const Option o{lines, popcount(uncovered & lines),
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
        const Option& o = options[i];
        blocks.push(o.block);
        const CellSet cells = cellBit(o.block.a) | cellBit(o.block.b);
        if (search(uncovered & ~o.lines, used | cells, t.without(o.block.a).without(o.block.b),
                   blocks)) {
            return true;
        }
        blocks.pop();
        if (aborted) return false;
    }
    if (failCount_ < (3u << FAIL_BITS) / 4) {
        ++failCount_;
        seen = failSlot(uncovered, used);
        *seen = FailEntry{uncovered, used, stamp_, static_cast<std::uint32_t>(nodeCount - before)};
    }
    return false;
}

void BlockFinder::buildGroups() {
    groupCount_ = 0;
    LineSet assigned = 0;
    const int n = static_cast<int>(LINES.size());
    for (int j = 0; j < n; ++j) {
        if (assigned >> j & 1) continue;
        LineSet g = LineSet{1} << j;
        for (int k = j + 1; k < n; ++k) {
            if (popcount(LINES[j] & LINES[k]) >= 2) g |= LineSet{1} << k;
        }
        assigned |= g;
        groupLines_[groupCount_++] = g;
    }
    groupsBuiltFor_ = LINES.data();
}

// A necessary condition for a pairing, as a matching of cells to groups: every group
// with a live line needs its own blocks on its carrier, at least one (two free cells on
// its live lines) and at least two (four cells) when no two free cells lie on all of
// its live lines; a cell serves one block only. If the free cells cannot supply every
// group's demand at once, no pairing exists.
HOT_POPCNT bool BlockFinder::noPairingExists(CellSet free, LineSet live) {
    if (groupsBuiltFor_ != LINES.data()) buildGroups();
    CellSet pool[64];
    int demand[64];
    int groups = 0, total = 0;
    CellSet reach = 0;
    for (int g = 0; g < groupCount_; ++g) {
        LineSet l = live & groupLines_[g];
        if (!l) continue;
        CellSet any = 0, all = ~CellSet{0};
        for (; l; l &= l - 1) {
            const CellSet cells = LINES[lowestBit(l)] & free;
            any |= cells;
            all &= cells;
        }
        pool[groups] = any;
        demand[groups] = popcount(all) >= 2 ? 2 : 4;
        total += demand[groups];
        reach |= any;
        ++groups;
    }
    if (total > popcount(reach)) return true;

    // Augmenting paths for the capacitated matching, one unit of demand at a time.
    std::int8_t owner[BOARD_CELLS];
    for (auto& o : owner) o = -1;
    struct Frame {
        int group;
        CellSet options;
    };
    for (int g = 0; g < groups; ++g) {
        for (int unit = 0; unit < demand[g]; ++unit) {
            // Depth-first search for a path g -> cell -> owner -> cell ... -> unowned cell.
            std::uint64_t seenGroups = std::uint64_t{1} << g;
            int parentCell[64];
            Frame stack[64];
            int top = 0;
            stack[top++] = Frame{g, pool[g]};
            int found = -1;
            while (top > 0 && found < 0) {
                Frame& f = stack[top - 1];
                if (!f.options) {
                    --top;
                    continue;
                }
                const int c = lowestBit(f.options);
                f.options &= f.options - 1;
                const int h = owner[c];
                if (h < 0) {
                    found = c;
                    break;
                }
                if (seenGroups >> h & 1) continue;
                seenGroups |= std::uint64_t{1} << h;
                parentCell[top] = c;
                stack[top++] = Frame{h, pool[h]};
            }
            if (found < 0) return true;
            // Shift ownership along the path: each group on it takes the next cell.
            int c = found;
            for (int level = top - 1; level >= 0; --level) {
                owner[c] = static_cast<std::int8_t>(stack[level].group);
                if (level > 0) c = parentCell[level];
            }
        }
    }
    return false;
}
