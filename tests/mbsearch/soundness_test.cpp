// The prover's verdicts against an exhaustive Maker-Breaker solver, on positions small
// enough to solve completely. Every refinement of the search (reduction, relevance
// zones, domination, pairings, the potential test, the table) is a claim that some
// moves need not be tried; plain minimax over every move checks those claims.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "positions.h"
#include "search.h"
#include "search_7x7.h"
#include "support/lines_of_five.h"

namespace {

// Minimax over every free cell with a memo. Maker wins when she owns a whole line;
// Breaker wins when every line holds one of his cells, or when nothing is left to take.
// The memo is indexed by the position's base-3 code over the cells free at the start
// (0 free, 1 Maker's, 2 Breaker's); whose turn it is follows from the number of cells
// taken since the start, so the code names the position. Lines blocked at the start stay
// blocked, so only the others are looked at.
class Exhaustive {
  public:
    explicit Exhaustive(std::vector<CellSet> lines) : lines_(std::move(lines)) {}

    bool makerWins(CellSet free, CellSet maker, CellSet breaker, bool makerToMove) {
        std::uint32_t power = 1;
        for (CellSet f = free; f; f &= f - 1, power *= 3) power_[lowestBit(f)] = power;
        memo_.assign(power, UNKNOWN);
        open_.clear();
        for (const CellSet l : lines_) {
            if ((l & breaker) == 0) open_.push_back(l);
        }
        return solve(free, maker, breaker, makerToMove, 0);
    }

  private:
    static constexpr std::uint8_t UNKNOWN = 0, MAKER = 1, BREAKER = 2;

    bool solve(CellSet free, CellSet maker, CellSet breaker, bool makerToMove, std::uint32_t code) {
        bool open = false;
        for (const CellSet l : open_) {
            if ((l & ~maker) == 0) return true;
            if ((l & breaker) == 0) open = true;
        }
        if (!open || free == 0) return false;
        if (memo_[code] != UNKNOWN) return memo_[code] == MAKER;
        // Maker to move loses unless some move wins; Breaker to move wins unless every
        // move loses.
        bool result = !makerToMove;
        for (CellSet f = free; f; f &= f - 1) {
            const int c = lowestBit(f);
            const CellSet m = cellBit(c);
            if (makerToMove ? solve(free & ~m, maker | m, breaker, false, code + power_[c])
                            : !solve(free & ~m, maker, breaker | m, true, code + 2 * power_[c])) {
                result = makerToMove;
                break;
            }
        }
        memo_[code] = result ? MAKER : BREAKER;
        return result;
    }

    std::vector<CellSet> lines_;
    std::vector<CellSet> open_;  // the lines without a Breaker cell at the start
    // 3^(rank of the cell among the free cells at the start)
    std::array<std::uint32_t, BOARD_CELLS> power_{};
    std::vector<std::uint8_t> memo_;
};

int nthCell(CellSet s, std::uint64_t n) {
    for (; n; --n) s &= s - 1;
    return lowestBit(s);
}

struct Drawn {
    CellSet free = 0, maker = 0, breaker = 0;
};

// One game of alternating moves from the empty board, Maker first, stopped when 10 to
// 14 cells are left. Uniformly random play blocks nearly every line long before that and
// leaves positions the prover settles in one or two calls, so each side plays the cell
// on the fewest open lines among a few random picks (Maker of 5, Breaker of 8): the
// stones fill the board around the open lines, and the last free cells lie on many of
// them. With these picks the sample holds both verdicts in similar numbers and many
// positions that take the search several plies. The draw uses the generator's raw
// output only, so the sample is the same with every standard library.
Drawn drawPosition(std::mt19937_64& rng, const std::vector<CellSet>& lines) {
    Drawn d;
    d.free = BOARD_MASK;
    const int left = 10 + static_cast<int>(rng() % 5);
    for (int k = 0; popcount(d.free) > left; ++k) {
        const bool makerMoves = k % 2 == 0;
        int best = -1, bestOpen = 0;
        for (int t = 0; t < (makerMoves ? 5 : 8); ++t) {
            const int c = nthCell(d.free, rng() % static_cast<std::uint64_t>(popcount(d.free)));
            int open = 0;
            for (const CellSet l : lines) open += (l & cellBit(c)) && !(l & d.breaker);
            if (best < 0 || open < bestOpen) {
                best = c;
                bestOpen = open;
            }
        }
        d.free &= ~cellBit(best);
        (makerMoves ? d.maker : d.breaker) |= cellBit(best);
    }
    return d;
}

std::string describe(const Drawn& d, bool breakerToMove) {
    std::ostringstream o;
    o << "free=" << d.free << " maker=" << d.maker << " breaker=" << d.breaker
      << (breakerToMove ? " Breaker" : " Maker") << " to move";
    return o.str();
}

}  // namespace

// 300 positions, each searched once with Breaker and once with Maker to move.
TEST(Soundness, VerdictsMatchExhaustiveSolverOnSmallPositions) {
    buildTables();
    // The lines of five from the geometry alone, so that the reference shares nothing with
    // the prover's tables.
    const std::vector<CellSet> lines = test_support::linesOfFive();
    Exhaustive ref(lines);
    std::mt19937_64 rng(20240611);
    int makerWinsSeen = 0, breakerWinsSeen = 0;
    for (int positions = 0; positions < 300;) {
        const Drawn d = drawPosition(rng, lines);
        // A completed line or no open line at all leaves nothing to search.
        bool complete = false, open = false;
        for (const CellSet l : lines) {
            complete |= (l & ~d.maker) == 0;
            open |= (l & d.breaker) == 0;
        }
        if (complete || !open) continue;
        ++positions;

        for (const bool breakerToMove : {true, false}) {
            const bool makerWins = ref.makerWins(d.free, d.maker, d.breaker, !breakerToMove);
            (makerWins ? makerWinsSeen : breakerWinsSeen)++;

            resetRun();
            const State s = mbsearch_test::position(d.maker, d.free, breakerToMove);
            const Res r = breakerToMove ? breakerSearch(s) : makerSearch(s);
            ASSERT_FALSE(timedout) << describe(d, breakerToMove);
            ASSERT_GE(r.node, 0) << describe(d, breakerToMove);
            ASSERT_EQ(r.breakerWins, !makerWins) << describe(d, breakerToMove);
        }
    }
    // The sample must test both kinds of claim: proofs of Breaker wins and refutations.
    EXPECT_GE(makerWinsSeen, 150);
    EXPECT_GE(breakerWinsSeen, 150);
}
