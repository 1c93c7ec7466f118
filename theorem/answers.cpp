#include "answers.h"

#include <algorithm>
#include <bitset>
#include <stdexcept>

std::vector<int> rootAnswers(const board::Geometry& g, int f) {
    if (f < 0 || f >= g.cells()) throw std::out_of_range("cell outside the board");
    // Every line is live at the start; a line set is a bit set over the line numbers (a
    // line is named by its first cell and its direction, so there are at most 4 per cell).
    using LineSet = std::bitset<4 * board::MAX_CELLS>;
    const int n = g.cells();
    std::vector<LineSet> through(static_cast<std::size_t>(n));
    std::vector<int> score(static_cast<std::size_t>(n), 0);
    for (int c = 0; c < n; ++c) {
        for (const int line : g.linesThrough[c]) {
            through[c].set(static_cast<std::size_t>(line));
            score[c] += (g.lines[line] >> f & 1) ? 2 : 1;
        }
    }
    // A cell y whose lines include those of x lies on x's first line: only its k cells are
    // tried (every cell where x lies on no line), k tests per cell and not one per cell.
    std::vector<int> kept;
    for (int x = 0; x < n; ++x) {
        if (x == f) continue;
        const auto& mine = g.linesThrough[static_cast<std::size_t>(x)];
        bool dominated = false;
        for (board::Cells rest = mine.empty() ? g.boardMask() : g.lines[mine.front()];
             bits::any(rest) && !dominated; rest = bits::withoutLowest(rest)) {
            const int y = bits::lowestMember(rest);
            if (y == x || y == f) continue;
            const bool subset = (through[x] & ~through[y]).none();
            dominated = subset && (through[x] != through[y] || y < x);
        }
        if (!dominated) kept.push_back(x);
    }
    std::stable_sort(kept.begin(), kept.end(), [&](int a, int b) { return score[a] > score[b]; });
    return kept;
}
