// Exact k-in-a-row tablebase on an n x n board (n <= 4).
//
// A position is named by its ternary code: one base-3 digit per cell, cell 0 least
// significant, 0 = empty, 1 = stone of the side to move, 2 = stone of the side that just
// moved. Because the digits name roles and not colours, the code indexes the two memo
// tables directly, one byte per position and table.
#ifndef KINROW_SOLVER_H
#define KINROW_SOLVER_H

#include <array>
#include <cstdint>
#include <vector>

namespace kinrow {

// Game value for the side to move (1 win, 0 draw, -1 loss) and the number of plies until
// the game ends, counting the move that ends it.
struct Result {
    int32_t value;
    int32_t distance;
};

// What the first player gets by putting the first stone on `cell`, from the first
// player's point of view, the first stone included in `distance`.
struct FirstMove {
    int32_t distance;
    int32_t value;
    int32_t cell;
};

class Solver {
  public:
    // Marker of a `memo_value` entry that has not been computed yet.
    static constexpr int8_t kUnknown = 2;

    // Validates n (1..4, tested first) and k (1..n), then allocates both memo tables and
    // builds the line masks and the centre-first cell order. Throws std::invalid_argument on a bad
    // n or k before allocating anything; std::bad_alloc propagates if the tables do not fit.
    Solver(int32_t n, int32_t k);

    Solver(const Solver&) = delete;
    Solver& operator=(const Solver&) = delete;

    // Value and distance of (me, opp) for the side to move, `code` being encode(me, opp).
    // A stored position is one memo hit; otherwise the whole tree below it is expanded and
    // every position evaluated is stored and counted. Precondition: me and opp are
    // disjoint and neither holds a line.
    Result solve(uint32_t me, uint32_t opp, int32_t code);

    // One record per cell in ascending cell order; reads the memo through `solve`.
    std::vector<FirstMove> first_move_values();

    // Ternary code of the position where `me` is to move and `opp` has just moved.
    int32_t encode(uint32_t me, uint32_t opp) const;

    int32_t n() const { return n_; }
    int32_t k() const { return k_; }
    int32_t cells() const { return cells_; }
    int32_t capacity() const { return capacity_; }
    uint32_t full_board() const { return full_board_; }
    // Every line as a cell mask, ascending, without repeats.
    const std::vector<uint32_t>& masks() const { return masks_; }
    // All cells by Manhattan distance from the centre point, ties by ascending cell.
    const std::vector<int32_t>& order() const { return order_; }
    const std::vector<int8_t>& memo_value() const { return memo_value_; }
    const std::vector<uint8_t>& memo_dist() const { return memo_dist_; }
    uint64_t computed_states() const { return computed_states_; }
    uint64_t cache_hits() const { return cache_hits_; }

  private:
    void build_masks();
    void build_order();
    void build_byte_sums();

    // Evaluates a position known not to be stored yet, stores it and returns its result.
    Result evaluate(uint32_t me, uint32_t opp, int32_t code);

    // Sum of 3^i over the cells i of `mask`.
    int32_t ternary_sum(uint32_t mask) const {
        return low_byte_sum_[mask & 0xffu] + high_byte_sum_[(mask >> 8) & 0xffu];
    }

    int32_t n_;
    int32_t k_;
    int32_t cells_ = 0;
    int32_t capacity_ = 0;
    uint32_t full_board_ = 0;
    std::vector<uint32_t> masks_;
    std::vector<int8_t> memo_value_;
    std::vector<uint8_t> memo_dist_;
    std::vector<int32_t> order_;
    uint64_t computed_states_ = 0;
    uint64_t cache_hits_ = 0;

    static constexpr int kMaxCells = 16;
    // 3^i summed over the set bits of a byte: the low table weighs bit i as 3^i (cells
    // 0..7), the high one as 3^(i+8) (cells 8..15). Read-only after set-up.
    std::array<int32_t, 256> low_byte_sum_{};
    std::array<int32_t, 256> high_byte_sum_{};
};

}  // namespace kinrow

#endif  // KINROW_SOLVER_H
