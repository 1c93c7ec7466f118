// A deliberately plain tablebase used as an oracle: every rule is applied the literal way
// (each code built digit by digit, every line scanned for a win, moves tried centre first),
// with none of the shortcuts of kinrow::Solver.
#ifndef KINROW_TESTS_REFERENCE_SOLVER_H
#define KINROW_TESTS_REFERENCE_SOLVER_H

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <utility>
#include <vector>

namespace kinrow_test {

struct ReferenceSolver {
    int n;
    int k;
    int cells;
    uint32_t full;
    std::vector<uint32_t> lines;
    std::vector<int> moves;  // centre first
    std::vector<int8_t> value;
    std::vector<uint8_t> dist;
    uint64_t computed = 0;
    uint64_t hits = 0;

    ReferenceSolver(int n_in, int k_in) : n(n_in), k(k_in), cells(n_in * n_in) {
        full = (1u << cells) - 1u;
        size_t capacity = 1;
        for (int i = 0; i < cells; ++i) capacity *= 3;
        value.assign(capacity, 2);
        dist.assign(capacity, 0);
        // Every run of k cells in a row, a column or a diagonal, each cell checked on board.
        const int steps[4][2] = {{1, 0}, {0, 1}, {1, 1}, {1, -1}};
        for (int r = 0; r < n; ++r) {
            for (int c = 0; c < n; ++c) {
                for (const auto& step : steps) {
                    uint32_t line = 0;
                    bool on_board = true;
                    for (int j = 0; j < k; ++j) {
                        const int rr = r + j * step[0];
                        const int cc = c + j * step[1];
                        if (rr < 0 || rr >= n || cc < 0 || cc >= n) on_board = false;
                        if (on_board) line |= 1u << (rr * n + cc);
                    }
                    if (on_board && std::find(lines.begin(), lines.end(), line) == lines.end()) {
                        lines.push_back(line);
                    }
                }
            }
        }
        std::vector<std::pair<int, int>> keyed;  // twice the Manhattan distance, cell
        for (int i = 0; i < cells; ++i) {
            keyed.emplace_back(std::abs(2 * (i / n) - (n - 1)) + std::abs(2 * (i % n) - (n - 1)),
                               i);
        }
        std::sort(keyed.begin(), keyed.end());
        for (const auto& entry : keyed) moves.push_back(entry.second);
    }

    int code_of(uint32_t me, uint32_t opp) const {
        int code = 0;
        for (int i = cells - 1; i >= 0; --i) {
            code = code * 3 + ((me >> i & 1u) ? 1 : (opp >> i & 1u) ? 2 : 0);
        }
        return code;
    }

    bool has_line(uint32_t stones) const {
        for (const uint32_t line : lines) {
            if ((line & stones) == line) return true;
        }
        return false;
    }

    // (value, distance) for the side to move.
    std::pair<int, int> solve(uint32_t me, uint32_t opp) {
        const int code = code_of(me, opp);
        if (value[code] != 2) {
            ++hits;
            return {value[code], dist[code]};
        }
        ++computed;
        int best_v = -2;
        int best_d = 0;
        if ((me | opp) == full) {
            best_v = 0;
        } else {
            for (const int c : moves) {
                if ((me | opp) >> c & 1u) continue;
                const uint32_t after = me | (1u << c);
                int v = 1;
                int d = 1;
                if (!has_line(after)) {
                    const auto reply = solve(opp, after);
                    v = -reply.first;
                    d = reply.second + 1;
                }
                if (v > best_v) {
                    best_v = v;
                    best_d = d;
                } else if (v == best_v) {
                    best_d = v < 0 ? std::max(best_d, d) : std::min(best_d, d);
                }
            }
        }
        value[code] = static_cast<int8_t>(best_v);
        dist[code] = static_cast<uint8_t>(best_d);
        return {best_v, best_d};
    }
};

}  // namespace kinrow_test

#endif  // KINROW_TESTS_REFERENCE_SOLVER_H
