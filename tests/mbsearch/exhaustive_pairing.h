// A plain exhaustive pairing search, the reference of the existence tests: any block
// covering an uncovered line is two available cells of that line, so trying all of them
// for one line is complete; the line with the fewest available cells is taken. Failed
// (available, uncovered) states are remembered.
#pragma once

#include <array>
#include <cstdint>
#include <set>
#include <utility>

#include "tables.h"

namespace mbsearch_test {

template <int W>
class ExhaustivePairing {
  public:
    using LineSet = LineSetOf<W>;
    explicit ExhaustivePairing(const engine::LineTables<W>& t) : t_(t) {}

    // Whether disjoint blocks of free cells cover every line of `live`.
    bool exists(engine::CellSet free, LineSet live) {
        live_ = live;
        failed_.clear();
        return search(free, live);
    }

  private:
    using Key = std::pair<engine::CellSet, std::array<std::uint64_t, W>>;
    static Key keyOf(engine::CellSet avail, const LineSet& uncovered) {
        Key k{avail, {}};
        for (int w = 0; w < W; ++w) k.second[static_cast<std::size_t>(w)] = wordOf(uncovered, w);
        return k;
    }

    bool search(engine::CellSet avail, LineSet uncovered) {
        using engine::lowestBit;
        if (!any(uncovered)) return true;
        const Key key = keyOf(avail, uncovered);
        if (failed_.count(key)) return false;
        int line = -1, fewest = 65;
        for (LineSet l = uncovered; any(l); l = withoutLowest(l)) {
            const int j = lowestMember(l);
            const int n = engine::popcount(t_.LINES[j] & avail);
            if (n < fewest) {
                line = j;
                fewest = n;
            }
        }
        const engine::CellSet on = t_.LINES[line] & avail;
        for (engine::CellSet xs = on; xs; xs &= xs - 1) {
            const int x = lowestBit(xs);
            for (engine::CellSet ys = xs & (xs - 1); ys; ys &= ys - 1) {
                const int y = lowestBit(ys);
                const LineSet covered = live_ & t_.CELL_LBITS[x] & t_.CELL_LBITS[y];
                if (search(avail & ~engine::cellBit(x) & ~engine::cellBit(y),
                           uncovered & ~covered)) {
                    return true;
                }
            }
        }
        failed_.insert(key);
        return false;
    }

    const engine::LineTables<W>& t_;
    LineSet live_{};
    std::set<Key> failed_;
};

}  // namespace mbsearch_test
