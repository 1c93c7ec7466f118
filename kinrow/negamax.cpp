// The negamax recursion over the memo tables and the first-move list built from it.
#include <algorithm>

#include "solver.h"

namespace kinrow {

namespace {

// Folds one move's worth into the best so far: the greater value wins; among equal values
// a loss keeps the longer distance and a draw or win the shorter one. The fold is
// commutative, so the result does not depend on the order in which moves are visited.
inline void combine(int32_t value, int32_t distance, int32_t& best_value, int32_t& best_distance) {
    if (value > best_value) {
        best_value = value;
        best_distance = distance;
    } else if (value == best_value) {
        best_distance =
            best_value < 0 ? std::max(best_distance, distance) : std::min(best_distance, distance);
    }
}

}  // namespace

Result Solver::solve(uint32_t me, uint32_t opp, int32_t code) {
    const int8_t stored = memo_value_[static_cast<size_t>(code)];
    if (stored != kUnknown) {
        ++cache_hits_;
        return {stored, memo_dist_[static_cast<size_t>(code)]};
    }
    return evaluate(me, opp, code);
}

Result Solver::evaluate(uint32_t me, uint32_t opp, int32_t code) {
    // Raw pointers: byte stores into the tables may alias anything, and the compiler
    // would otherwise reload the table addresses after each of them.
    int8_t* const values = memo_value_.data();
    uint8_t* const dists = memo_dist_.data();

    ++computed_states_;
    const uint32_t occupied = me | opp;
    if (occupied == full_board_) {
        values[code] = 0;
        dists[code] = 0;
        return {0, 0};
    }

    // Empty cells where the mover completes a line: those a line lacks when it lacks
    // exactly one cell of `me`. No line lies inside `me` already, so a line always lacks
    // at least one. A move is an immediate win exactly when its cell is in this set.
    uint32_t winning = 0;
    for (const uint32_t mask : masks_) {
        const uint32_t missing = mask & ~me;
        winning |= (missing & (missing - 1)) == 0 ? missing : 0u;
    }
    winning &= ~occupied;

    int32_t best_value = -2;
    int32_t best_distance = 0;
    if (winning != 0) {
        // Won on this ply. The positions after winning moves are never looked up or
        // stored, and no later move can beat (1, 1).
        best_value = 1;
        best_distance = 1;
    }

    // After a move on cell c the roles swap. The position (opp, me) has the code
    // T(opp) + 2 T(me) = 3 T(occupied) - code, where T sums 3^i over a mask, and the new
    // stone adds the digit 2 on c, that is 2 T({c}).
    const int32_t swapped = 3 * ternary_sum(occupied) - code;

    // First pass: list the other moves and read the stored entries of the positions they
    // lead to. The reads are independent of one another, so their cache misses overlap.
    // An entry read here cannot change before the second pass uses it: the positions after
    // sibling moves all hold the same number of stones, and the subtree below one of them
    // holds only positions with more stones.
    struct Move {
        int32_t code;  // code of the position after the move
        uint32_t bit;  // the cell of the move
        int8_t stored;
        uint8_t dist;
    };
    Move moves[kMaxCells];
    int32_t count = 0;
    for (uint32_t open = full_board_ & ~(occupied | winning); open != 0; open &= open - 1) {
        const uint32_t bit = open & (0u - open);
        Move& move = moves[count++];
        move.bit = bit;
        move.code = swapped + 2 * ternary_sum(bit);
        move.stored = values[move.code];
        move.dist = dists[move.code];
    }

    // Second pass, from the highest cell down. Every move is expanded even once a win is
    // known, so the memo ends up holding every position reachable without a completed
    // line. Values, distances and both counters do not depend on the order of expansion
    // (the fold is commutative and every move is expanded); the order only decides which
    // table addresses are touched together. Placing the most significant digit first keeps
    // each subtree inside a narrow band of codes, which runs the 4x4 board in well under
    // half the time that the centre-first order takes.
    uint64_t hits = 0;
    for (int32_t i = count - 1; i >= 0; --i) {
        const Move& move = moves[i];
        Result reply;
        if (move.stored != kUnknown) {
            ++hits;
            reply = {move.stored, move.dist};
        } else {
            reply = evaluate(opp, me | move.bit, move.code);
        }
        combine(-reply.value, reply.distance + 1, best_value, best_distance);
    }
    cache_hits_ += hits;

    values[code] = static_cast<int8_t>(best_value);
    dists[code] = static_cast<uint8_t>(best_distance);
    return {best_value, best_distance};
}

std::vector<FirstMove> Solver::first_move_values() {
    std::vector<FirstMove> list;
    list.reserve(static_cast<size_t>(cells_));
    for (int32_t i = 0; i < cells_; ++i) {
        const uint32_t stone = 1u << i;
        // Only a one-cell line (k = 1) can lie inside a single stone.
        const bool completes = std::any_of(masks_.begin(), masks_.end(),
                                           [stone](uint32_t mask) { return (mask & ~stone) == 0; });
        if (completes) {
            list.push_back({1, 1, i});
            continue;
        }
        const Result reply = solve(0, stone, encode(0, stone));
        list.push_back({reply.distance + 1, -reply.value, i});
    }
    return list;
}

}  // namespace kinrow
