// Maker's forcing wins by fours (mbsearch/forcing.h) against the exhaustive solver: every
// win the finder claims is a Maker win, and so is every position after a Breaker cell
// outside its zone (the claim the search's narrowing of Breaker's answers rests on).
#include "forcing.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "cells.h"
#include "exhaustive.h"
#include "geometry.h"
#include "tables.h"

namespace {

struct Case {
    int rows, cols, k, positions;
};

// A position of `stones` cells taken in turn from the empty board (Maker first), none
// with a line of Maker's.
board::Position randomPosition(const board::Geometry& g, int stones, std::mt19937_64& rng) {
    for (;;) {
        board::Position p;
        for (int placed = 0; placed < stones; ++placed) {
            std::vector<int> empty;
            for (int c = 0; c < g.cells(); ++c) {
                if (!((p.maker | p.breaker) >> c & 1)) empty.push_back(c);
            }
            const int c =
                empty[std::uniform_int_distribution<std::size_t>(0, empty.size() - 1)(rng)];
            (placed % 2 == 0 ? p.maker : p.breaker) |= board::Cells{1} << c;
        }
        bool makerLine = false;
        for (const board::Cells line : g.lines) makerLine = makerLine || (line & ~p.maker) == 0;
        if (!makerLine) return p;
    }
}

class ForcingWins : public testing::TestWithParam<Case> {};

TEST_P(ForcingWins, AreMakerWinsThatNoBreakerCellOutsideTheirZoneStops) {
    const Case c = GetParam();
    board::Geometry g;
    std::string error;
    ASSERT_TRUE(board::makeGeometry(c.rows, c.cols, c.k, g, error)) << error;
    const engine::LineTables<1, 1> tables(g);
    const engine::ForcingFinder<1, 1> finder(tables);
    std::mt19937_64 rng(static_cast<std::uint64_t>(c.rows * 100 + c.cols * 10 + c.k));
    int wins = 0, narrowed = 0;
    for (int i = 0; i < c.positions; ++i) {
        const board::Position p = randomPosition(g, 2 * (1 + i % 4), rng);
        SCOPED_TRACE(board::positionText(g, p));
        const auto one = [](const board::Cells& s) { return bits::resize<std::uint64_t>(s); };
        const std::uint64_t free = one(g.boardMask() & ~p.maker & ~p.breaker);
        std::uint64_t zone = 0;
        std::int64_t visited = 0;
        if (!finder.find(free, tables.linesAvoiding(one(p.breaker)), one(p.maker),
                         engine::FORCING_NODE_BUDGET, zone, visited)) {
            continue;
        }
        ++wins;
        EXPECT_GE(visited, 1);
        board::Position makerToMove = p;
        makerToMove.breakerToMove = false;
        engine_test::Exhaustive makerSolver(g, makerToMove);
        EXPECT_TRUE(makerSolver.makerWins(makerToMove));
        // Breaker to move: every answer outside the zone loses.
        board::Position breakerToMove = p;
        breakerToMove.breakerToMove = true;
        engine_test::Exhaustive solver(g, breakerToMove);
        for (int b = 0; b < g.cells(); ++b) {
            const std::uint64_t bit = std::uint64_t{1} << b;
            if (!(free & bit) || (zone & bit)) continue;
            ++narrowed;
            board::Position after = breakerToMove;
            after.breaker |= board::Cells{1} << b;
            after.breakerToMove = false;
            EXPECT_TRUE(solver.makerWins(after)) << "Breaker's answer " << b;
        }
    }
    // The sample has forcing wins, and answers outside their zones.
    EXPECT_GT(wins, 0);
    EXPECT_GT(narrowed, 0);
    RecordProperty("wins", wins);
}

std::string caseName(const testing::TestParamInfo<Case>& info) {
    return std::to_string(info.param.rows) + "x" + std::to_string(info.param.cols) + "k" +
           std::to_string(info.param.k);
}
INSTANTIATE_TEST_SUITE_P(Engine, ForcingWins,
                         testing::Values(Case{4, 4, 3, 60}, Case{4, 4, 4, 60}, Case{3, 5, 3, 60},
                                         Case{2, 8, 4, 60}, Case{1, 12, 4, 60}),
                         caseName);

// The finder on fixed rows: a fork at once, a line completed at once, and a four whose
// forced reply leaves nothing.
TEST(ForcingWins, OnARow) {
    struct Row {
        int cols, k;
        std::uint64_t maker, breaker;
        bool wins;
        std::uint64_t zone;
    };
    const Row rows[] = {
        // Maker on cells 2 and 3 of 7, k = 4: cell 1 makes fours missing 0 and 4.
        {7, 4, 0b0001100, 0, true, 0b0011111},
        // Maker on 0, 1, 2 of 5: cell 3 completes the line 0..3.
        {5, 4, 0b00111, 0, true, 0b01111},
        // Breaker on 1: Maker's fours on 2..5 are answered, nothing follows.
        {7, 4, 0b0001100, 0b0000010, false, 0},
    };
    for (const Row& r : rows) {
        board::Geometry g;
        std::string error;
        ASSERT_TRUE(board::makeGeometry(1, r.cols, r.k, g, error)) << error;
        const engine::LineTables<1, 1> tables(g);
        const engine::ForcingFinder<1, 1> finder(tables);
        std::uint64_t zone = 0;
        std::int64_t visited = 0;
        const std::uint64_t free =
            bits::resize<std::uint64_t>(g.boardMask()) & ~r.maker & ~r.breaker;
        EXPECT_EQ(finder.find(free, tables.linesAvoiding(r.breaker), r.maker, 8, zone, visited),
                  r.wins);
        if (r.wins) {
            EXPECT_EQ(zone, r.zone);
        }
    }
}

}  // namespace
