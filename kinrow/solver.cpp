#include "solver.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <utility>

namespace kinrow {

namespace {

// Directions as (row step, column step): down a column, along a row, down-right, down-left.
constexpr int32_t dirs[4][2] = {{1, 0}, {0, 1}, {1, 1}, {1, -1}};

}  // namespace

Solver::Solver(int32_t n, int32_t k) : n_(n), k_(k) {
    // n - 1 is taken unsigned so that every n outside 1..4 (zero, negatives, the most
    // negative value) is refused without signed arithmetic overflowing; n is tested before
    // k so a bad board wins over a bad line length.
    if (static_cast<uint32_t>(n) - 1u > 3u) {
        throw std::invalid_argument("exact ternary tablebase currently supports 1 <= n <= 4");
    }
    if (k <= 0 || k > n) throw std::invalid_argument("k must satisfy 1 <= k <= n");

    cells_ = n * n;
    capacity_ = 1;
    for (int32_t i = 0; i < cells_; ++i) capacity_ *= 3;
    // A 32-cell board would need the all-ones word; a shift by 32 is never used.
    full_board_ = cells_ >= 32 ? ~0u : (1u << cells_) - 1u;

    memo_value_.assign(static_cast<size_t>(capacity_), kUnknown);
    memo_dist_.assign(static_cast<size_t>(capacity_), 0);

    build_masks();
    build_order();
    build_byte_sums();
}

void Solver::build_masks() {
    masks_.clear();
    for (int32_t r = 0; r < n_; ++r) {
        for (int32_t c = 0; c < n_; ++c) {
            for (const auto& dir : dirs) {
                const int32_t dr = dir[0];
                const int32_t dc = dir[1];
                // The start cell is on the board, so only the far end needs testing.
                const int32_t end_r = r + dr * (k_ - 1);
                const int32_t end_c = c + dc * (k_ - 1);
                if (end_r < 0 || end_r >= n_ || end_c < 0 || end_c >= n_) continue;
                uint32_t mask = 0;
                for (int32_t j = 0; j < k_; ++j) {
                    mask |= 1u << ((r * n_ + c) + j * (dr * n_ + dc));
                }
                masks_.push_back(mask);
            }
        }
    }
    // With k = 1 each cell is a line in all four directions; keep one copy of each.
    std::sort(masks_.begin(), masks_.end());
    masks_.erase(std::unique(masks_.begin(), masks_.end()), masks_.end());
}

void Solver::build_order() {
    // Manhattan distance from the centre point; equal distances keep ascending cell order.
    const double centre = (n_ - 1) * 0.5;
    std::vector<std::pair<double, int32_t>> keyed;
    keyed.reserve(static_cast<size_t>(cells_));
    for (int32_t i = 0; i < cells_; ++i) {
        const int32_t row = i / n_;
        const int32_t col = i % n_;
        keyed.emplace_back(std::fabs(row - centre) + std::fabs(col - centre), i);
    }
    std::sort(keyed.begin(), keyed.end());
    order_.clear();
    for (const auto& entry : keyed) order_.push_back(entry.second);
}

void Solver::build_byte_sums() {
    for (uint32_t byte = 0; byte < 256; ++byte) {
        int32_t low = 0;
        int32_t weight = 1;
        for (int bit = 0; bit < 8; ++bit) {
            if (byte & (1u << bit)) low += weight;
            weight *= 3;
        }
        low_byte_sum_[byte] = low;
        high_byte_sum_[byte] = low * 6561;  // 3^8
    }
}

int32_t Solver::encode(uint32_t me, uint32_t opp) const {
    int32_t code = 0;
    for (int32_t i = cells_ - 1; i >= 0; --i) {
        const uint32_t bit = 1u << i;
        const int32_t digit = (me & bit) ? 1 : (opp & bit) ? 2 : 0;
        code = code * 3 + digit;
    }
    return code;
}

}  // namespace kinrow
