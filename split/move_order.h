// The split's order of moves, for either side: the sum over the live lines through the
// cell of 2 to the number of Maker cells on the line (the Erdos-Selfridge weight a move
// takes away or adds), highest first, ties by the lower cell. The plan orders Breaker's
// answers and Maker's moves by it, and a cut job breaks the ties of its answer hint by it,
// so both must read the same order.
#pragma once

#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

#include "bitset.h"
#include "cells.h"
#include "geometry.h"

namespace split {

inline std::vector<int> moveOrder(const board::Geometry& g, const board::Position& p,
                                  board::Cells among) {
    std::vector<std::pair<std::int64_t, int>> scored;
    for (board::Cells m = among; m; m &= m - 1) {
        const int c = bits::lowestMember(m);
        std::int64_t score = 0;
        for (const int j : g.linesThrough[static_cast<std::size_t>(c)]) {
            const board::Cells line = g.lines[static_cast<std::size_t>(j)];
            if (line & p.breaker) continue;
            score += std::int64_t{1} << std::min(62, bits::memberCount(line & p.maker));
        }
        scored.emplace_back(-score, c);
    }
    std::sort(scored.begin(), scored.end());
    std::vector<int> cells;
    cells.reserve(scored.size());
    for (const auto& s : scored) cells.push_back(s.second);
    return cells;
}

}  // namespace split
