// Set-up of the Solver (validation, line masks, move order, codes), the recursion's
// counters and the first-move list.
#include "solver.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "report.h"

namespace {

using kinrow::FirstMove;
using kinrow::Result;
using kinrow::Solver;

const char* const kBoardMessage = "exact ternary tablebase currently supports 1 <= n <= 4";
const char* const kLineMessage = "k must satisfy 1 <= k <= n";

// The expected message tells which of the two checks refused the pair.
struct BadRules {
    int32_t n;
    int32_t k;
    const char* message;
};

// The pairs 5, 9 and 0, 0 break both rules and must give the board message, which pins the order
// of the checks. The extreme values of n would overflow 32 bits if squared, so n has to be checked
// before any size is derived from it.
TEST(SolverSetup, RefusesBadBoardBeforeBadLine) {
    const BadRules cases[] = {
        {0, 1, kBoardMessage},         {5, 1, kBoardMessage},         {-1, 1, kBoardMessage},
        {INT32_MIN, 1, kBoardMessage}, {INT32_MAX, 1, kBoardMessage}, {5, 9, kBoardMessage},
        {0, 0, kBoardMessage},         {3, 0, kLineMessage},          {3, 4, kLineMessage},
        {1, 2, kLineMessage},          {4, -1, kLineMessage},         {4, INT32_MIN, kLineMessage},
    };
    for (const BadRules& c : cases) {
        SCOPED_TRACE("n=" + std::to_string(c.n) + " k=" + std::to_string(c.k));
        try {
            Solver solver(c.n, c.k);
            // Reached only when the constructor returns normally; without it an accepted bad pair
            // would pass unnoticed.
            ADD_FAILURE() << "accepted";
        } catch (const std::invalid_argument& error) {
            EXPECT_STREQ(error.what(), c.message);
        }
    }
}

// Bit r * n + c of a mask stands for row r, column c. The capacity is 3 to the power n * n, one
// entry per ternary code: 3^9 = 19683 for n = 3.
struct Geometry {
    int32_t n;
    int32_t k;
    int32_t capacity;
    std::vector<uint32_t> masks;
};

// Masks ascend as numbers, whatever their direction. For n = 3 the anti-diagonal, cells 2, 4 and
// 6, is 0x54 and so falls between column 0 (0x49) and column 1 (0x92).
TEST(SolverSetup, BuildsSortedDistinctLineMasks) {
    const Geometry cases[] = {
        {1, 1, 3, {0x1}},
        {2, 1, 81, {0x1, 0x2, 0x4, 0x8}},
        {2, 2, 81, {0x3, 0x5, 0x6, 0x9, 0xa, 0xc}},
        {3, 3, 19683, {0x7, 0x38, 0x49, 0x54, 0x92, 0x111, 0x124, 0x1c0}},
        // Rows 0..2, column 0, the anti-diagonal, columns 1 and 2, the diagonal, column 3,
        // row 3.
        {4,
         4,
         43046721,
         {0x000f, 0x00f0, 0x0f00, 0x1111, 0x1248, 0x2222, 0x4444, 0x8421, 0x8888, 0xf000}},
    };
    for (const Geometry& c : cases) {
        SCOPED_TRACE("n=" + std::to_string(c.n) + " k=" + std::to_string(c.k));
        const Solver solver(c.n, c.k);
        EXPECT_EQ(solver.cells(), c.n * c.n);
        EXPECT_EQ(solver.capacity(), c.capacity);
        EXPECT_EQ(solver.full_board(), (1u << (c.n * c.n)) - 1u);
        EXPECT_EQ(solver.masks(), c.masks);
        // Before any solve each entry must be kUnknown with distance 0, because a known value
        // would be taken for a finished result.
        EXPECT_EQ(solver.memo_value(), std::vector<int8_t>(c.capacity, Solver::kUnknown));
        EXPECT_EQ(solver.memo_dist(), std::vector<uint8_t>(c.capacity, 0));
        EXPECT_EQ(solver.computed_states(), 0u);
        EXPECT_EQ(solver.cache_hits(), 0u);
    }
}

// Each row and each column holds n - k + 1 runs, and each diagonal direction has that number
// squared. For n = 4, k = 3 this gives 2 * 4 * 2 + 2 * 2 * 2 = 24. With k = 1 the directions all
// yield the same single cells, so only n * n distinct masks remain.
TEST(SolverSetup, LineCountsFollowTheBoard) {
    for (int32_t n = 1; n <= 4; ++n) {
        for (int32_t k = 1; k <= n; ++k) {
            SCOPED_TRACE("n=" + std::to_string(n) + " k=" + std::to_string(k));
            const Solver solver(n, k);
            const int32_t runs = n - k + 1;
            const size_t expected = k == 1 ? n * n : 2 * n * runs + 2 * runs * runs;
            EXPECT_EQ(solver.masks().size(), expected);
        }
    }
    EXPECT_EQ(Solver(3, 2).masks().size(), 20u);
    EXPECT_EQ(Solver(4, 2).masks().size(), 42u);
    EXPECT_EQ(Solver(4, 3).masks().size(), 24u);
}

// Cells are sorted by Manhattan distance from the centre, and equal distances keep cell order. On
// 3x3 that puts cell 4 first, then the edges 1, 3, 5, 7, then the corners; on 2x2 all cells are
// equally far, so the order is plain.
TEST(SolverSetup, OrdersCellsCentreFirst) {
    EXPECT_EQ(Solver(1, 1).order(), (std::vector<int32_t>{0}));
    EXPECT_EQ(Solver(2, 2).order(), (std::vector<int32_t>{0, 1, 2, 3}));
    EXPECT_EQ(Solver(3, 3).order(), (std::vector<int32_t>{4, 1, 3, 5, 7, 0, 2, 6, 8}));
    EXPECT_EQ(Solver(4, 1).order(),
              (std::vector<int32_t>{5, 6, 9, 10, 1, 2, 4, 7, 8, 11, 13, 14, 0, 3, 12, 15}));
}

// Cell i weighs 3^i, with digit 1 for the side to move and 2 for the other side. An opposing stone
// on cell 4 gives 2 * 81 = 162. The same stone counts 81 one ply later, because the sides swap
// roles.
TEST(SolverSetup, EncodesCellZeroAsLeastSignificantDigit) {
    const Solver three(3, 3);
    EXPECT_EQ(three.encode(0, 0), 0);
    EXPECT_EQ(three.encode(0, 1u << 4), 162);             // first stone on the centre
    EXPECT_EQ(three.encode(1u << 4, 1u << 0), 81 + 2);    // the reply on cell 0
    EXPECT_EQ(three.encode(0x1ffu, 0), (19683 - 1) / 2);  // all ones
    const Solver four(4, 4);
    EXPECT_EQ(four.encode(0, 0xffffu), 43046721 - 1);  // the largest code
    EXPECT_EQ(four.encode(1u << 15, 1u << 8), 14348907 + 2 * 6561);
}

// Every computed state is stored once, so `computed` equals loss + draw + win in each row: 632 +
// 1068 + 2836 = 4536 for 3x3 with k = 3.
struct RootCounts {
    int32_t n;
    int32_t k;
    Result root;
    uint64_t computed;
    uint64_t hits;
    uint64_t loss, draw, win;
};

// The 2x2 row with k = 2 can be checked by hand: the empty board, 4 boards with one stone and 4 *
// 3 with two make 17 states. The 4 one-stone boards are losses for the side to move and the other
// 13 are wins.
TEST(SolverSolve, RootCallFillsTheMemo) {
    const RootCounts cases[] = {
        {1, 1, {1, 1}, 1, 0, 0, 0, 1},
        {2, 1, {1, 1}, 1, 0, 0, 0, 1},
        {2, 2, {1, 3}, 17, 0, 4, 0, 13},
        {3, 1, {1, 1}, 1, 0, 0, 0, 1},
        {3, 2, {1, 3}, 374, 336, 9, 0, 365},
        {3, 3, {0, 9}, 4536, 8850, 632, 1068, 2836},
        {4, 2, {1, 3}, 28117, 55584, 16, 0, 28101},
    };
    for (const RootCounts& c : cases) {
        SCOPED_TRACE("n=" + std::to_string(c.n) + " k=" + std::to_string(c.k));
        Solver solver(c.n, c.k);
        // The third argument is the code of the position, which is 0 for the empty board; that is
        // why the root's result is read from entry 0 below.
        const Result root = solver.solve(0, 0, 0);
        EXPECT_EQ(root.value, c.root.value);
        EXPECT_EQ(root.distance, c.root.distance);
        EXPECT_EQ(solver.computed_states(), c.computed);
        EXPECT_EQ(solver.cache_hits(), c.hits);
        const kinrow::MemoCounts counts = kinrow::count_memo_values(solver.memo_value());
        EXPECT_EQ(counts.loss, c.loss);
        EXPECT_EQ(counts.draw, c.draw);
        EXPECT_EQ(counts.win, c.win);
        EXPECT_EQ(solver.memo_value()[0], root.value);
        EXPECT_EQ(solver.memo_dist()[0], root.distance);

        // A second root call is one memo hit and changes nothing else.
        const Result again = solver.solve(0, 0, 0);
        EXPECT_EQ(again.value, root.value);
        EXPECT_EQ(again.distance, root.distance);
        EXPECT_EQ(solver.computed_states(), c.computed);
        EXPECT_EQ(solver.cache_hits(), c.hits + 1);
    }
}

// Neither side has a line here, and no move is left, so the distance is 0. The position still goes
// through the memo and counts as one computed state.
TEST(SolverSolve, FullBoardIsAStoredDraw) {
    Solver solver(3, 3);
    // Each group of three bits is a row, with row 0 on the right and the lowest column in the
    // lowest bit.
    const uint32_t me = 0b010'110'001u;   // cells 0, 4, 5, 7
    const uint32_t opp = 0b101'001'110u;  // cells 1, 2, 3, 6, 8
    const int32_t code = solver.encode(me, opp);
    const Result full = solver.solve(me, opp, code);
    EXPECT_EQ(full.value, 0);
    EXPECT_EQ(full.distance, 0);
    EXPECT_EQ(solver.computed_states(), 1u);
    EXPECT_EQ(solver.memo_value()[static_cast<size_t>(code)], 0);
    EXPECT_EQ(solver.memo_dist()[static_cast<size_t>(code)], 0);
}

TEST(SolverSolve, WinningRepliesAreNotStored) {
    // 2x2, one stone of the side that just moved: every reply lets it complete a line.
    Solver solver(2, 2);
    // The loss takes 2 plies: any reply, then the stone that completes a line. Each of the three
    // replies leaves two winning cells, and the boards those wins produce are not evaluated, or
    // the count would exceed 4.
    const Result lost = solver.solve(0, 1u << 0, solver.encode(0, 1u << 0));
    EXPECT_EQ(lost.value, -1);
    EXPECT_EQ(lost.distance, 2);
    EXPECT_EQ(solver.computed_states(), 4u);  // the position and its three replies
    EXPECT_EQ(solver.cache_hits(), 0u);
    const kinrow::MemoCounts counts = kinrow::count_memo_values(solver.memo_value());
    EXPECT_EQ(counts.loss, 1u);
    EXPECT_EQ(counts.win, 3u);
}

// One value and distance per case is enough because on these boards every first cell does equally
// well. Values are from the first player's view, the negation of the stored value for the opponent
// to move.
TEST(SolverFirstMoves, ListsEveryCellInCellOrder) {
    struct Case {
        int32_t n;
        int32_t k;
        int32_t value;
        int32_t distance;
    };
    const Case cases[] = {{1, 1, 1, 1}, {2, 1, 1, 1}, {3, 1, 1, 1}, {4, 1, 1, 1},
                          {2, 2, 1, 3}, {3, 2, 1, 3}, {3, 3, 0, 9}};
    for (const Case& c : cases) {
        SCOPED_TRACE("n=" + std::to_string(c.n) + " k=" + std::to_string(c.k));
        Solver solver(c.n, c.k);
        solver.solve(0, 0, 0);
        const uint64_t computed = solver.computed_states();
        const uint64_t hits = solver.cache_hits();
        // Copies, not references, so that the comparison at the end can detect a write made while
        // listing.
        const std::vector<int8_t> values = solver.memo_value();
        const std::vector<uint8_t> dists = solver.memo_dist();

        const std::vector<FirstMove> list = solver.first_move_values();
        ASSERT_EQ(list.size(), static_cast<size_t>(c.n * c.n));
        for (size_t i = 0; i < list.size(); ++i) {
            EXPECT_EQ(list[i].cell, static_cast<int32_t>(i));
            EXPECT_EQ(list[i].value, c.value);
            EXPECT_EQ(list[i].distance, c.distance);
        }
        // With k = 1 nothing is looked up; otherwise each entry is one memo hit.
        EXPECT_EQ(solver.computed_states(), computed);
        EXPECT_EQ(solver.cache_hits(), hits + (c.k == 1 ? 0 : list.size()));
        EXPECT_EQ(solver.memo_value(), values);
        EXPECT_EQ(solver.memo_dist(), dists);
    }
}

TEST(SolverFirstMoves, EvaluatesMissingPositionsOnAFreshSolver) {
    // Without the root call each first stone's position is evaluated on demand.
    Solver solver(2, 2);
    const std::vector<FirstMove> list = solver.first_move_values();
    ASSERT_EQ(list.size(), 4u);
    for (const FirstMove& move : list) {
        EXPECT_EQ(move.value, 1);
        EXPECT_EQ(move.distance, 3);
    }
    // These are the 4 boards with one stone and the 12 with two, each reached by a single path,
    // hence no hits. The list never evaluates the empty board, so entry 0 stays unknown.
    EXPECT_EQ(solver.computed_states(), 16u);  // all but the empty board
    EXPECT_EQ(solver.cache_hits(), 0u);
    EXPECT_EQ(solver.memo_value()[0], Solver::kUnknown);
}

}  // namespace
