// The Solver against the plain reference: same results, same counters, and the same two
// tables entry for entry.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "reference_solver.h"
#include "solver.h"

namespace {

void expect_same_run(kinrow::Solver& solver, kinrow_test::ReferenceSolver& reference, uint32_t me,
                     uint32_t opp) {
    const kinrow::Result got = solver.solve(me, opp, solver.encode(me, opp));
    const auto want = reference.solve(me, opp);
    EXPECT_EQ(got.value, want.first);
    EXPECT_EQ(got.distance, want.second);
    EXPECT_EQ(solver.computed_states(), reference.computed);
    EXPECT_EQ(solver.cache_hits(), reference.hits);
    // Compared as whole tables; a mismatch is reported as one failure, not millions.
    EXPECT_TRUE(solver.memo_value() == reference.value);
    EXPECT_TRUE(solver.memo_dist() == reference.dist);
}

TEST(SolverMatchesReference, WholeGameUpToThreeByThree) {
    for (int32_t n = 1; n <= 3; ++n) {
        for (int32_t k = 1; k <= n; ++k) {
            SCOPED_TRACE("n=" + std::to_string(n) + " k=" + std::to_string(k));
            kinrow::Solver solver(n, k);
            kinrow_test::ReferenceSolver reference(n, k);
            expect_same_run(solver, reference, 0, 0);
            // Later lookups go through the same memo (a single stone is a line when k = 1).
            if (k == 1) continue;
            for (int32_t cell = 0; cell < n * n; ++cell) {
                expect_same_run(solver, reference, 0, 1u << cell);
            }
        }
    }
}

TEST(SolverMatchesReference, FourByFourMiddleGames) {
    // Positions with eight to ten empty cells spread over the board, so that every digit
    // of the 16-digit code takes part; both sides to move, blocked and open lines.
    struct Start {
        int32_t k;
        uint32_t me;
        uint32_t opp;
    };
    const Start starts[] = {
        {4, 0x0021u, 0x0840u},  // me 0 5, opp 6 11
        {4, 0x1208u, 0x8401u},  // me 3 9 12, opp 0 10 15
        {4, 0x4002u, 0x0890u},  // me 1 14, opp 4 7 11: the second player to move
        {4, 0x3004u, 0x0188u},  // me 2 12 13, opp 3 7 8
        {3, 0x0101u, 0x1002u},  // me 0 8, opp 1 12
        {3, 0x4012u, 0x0a01u},  // me 1 4 14, opp 0 9 11
    };
    for (const Start& s : starts) {
        SCOPED_TRACE("k=" + std::to_string(s.k) + " me=" + std::to_string(s.me) +
                     " opp=" + std::to_string(s.opp));
        kinrow::Solver solver(4, s.k);
        kinrow_test::ReferenceSolver reference(4, s.k);
        ASSERT_FALSE(reference.has_line(s.me));
        ASSERT_FALSE(reference.has_line(s.opp));
        expect_same_run(solver, reference, s.me, s.opp);
    }
}

}  // namespace
