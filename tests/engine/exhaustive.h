// The Maker-Breaker game solved by plain exhaustive minimax, for the differential tests:
// no reduction, no pairing, no potential, no move order. Maker wins exactly when Maker can
// force owning every cell of some line; otherwise Breaker wins. The only shortcut is that
// a position where every line holds a Breaker cell is Breaker's (Maker cannot complete
// any line), which keeps the number of positions small without any game knowledge.
//
// The solver is made for one root position with at most MAX_FREE empty cells and answers
// for the root and every position reached from it. Each position is remembered by its
// base-3 code over the root's empty cells (0 empty, 1 Maker, 2 Breaker), so the memo is
// a plain array and no position is solved twice.
#pragma once

#include <cassert>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "cells.h"
#include "geometry.h"

namespace engine_test {

class Exhaustive {
  public:
    static constexpr int MAX_FREE = 16;

    Exhaustive(const board::Geometry& g, const board::Position& root) : g_(g), root_(root) {
        const board::Cells empty = g.boardMask() & ~root.maker & ~root.breaker;
        std::uint32_t weight = 1;
        for (int c = 0; c < g.cells(); ++c) {
            if (!(empty >> c & 1)) continue;
            free_.push_back(c);
            weight_.push_back(weight);
            weight *= 3;
        }
        assert(free_.size() <= static_cast<std::size_t>(MAX_FREE));
        memo_.assign(weight, UNKNOWN);
    }

    // True when Maker wins from `p` with best play by both sides. `p` is the root or a
    // position reached from it (the root's cells kept, the side to move alternating).
    bool makerWins(const board::Position& p) {
        assert((p.maker & root_.maker) == root_.maker &&
               (p.breaker & root_.breaker) == root_.breaker);
        assert(p.breakerToMove ==
               (root_.breakerToMove != (bits::memberCount(p.maker | p.breaker) -
                                        bits::memberCount(root_.maker | root_.breaker)) %
                                           2));
        std::uint32_t code = 0;
        for (std::size_t i = 0; i < free_.size(); ++i) {
            const board::Cells bit = board::Cells{1} << free_[i];
            if (p.maker & bit) code += weight_[i];
            if (p.breaker & bit) code += 2 * weight_[i];
        }
        return solve(p.maker, p.breaker, p.breakerToMove, code);
    }

    // Positions solved so far.
    std::size_t solved() const { return solved_; }

  private:
    static constexpr std::uint8_t UNKNOWN = 0, MAKER = 1, BREAKER = 2;

    bool solve(board::Cells maker, board::Cells breaker, bool breakerToMove, std::uint32_t code) {
        if (memo_[code] != UNKNOWN) return memo_[code] == MAKER;
        bool anyOpenLine = false;
        for (const board::Cells line : g_.lines) {
            if ((line & ~maker) == 0) return remember(code, true);
            if ((line & breaker) == 0) anyOpenLine = true;
        }
        if (!anyOpenLine) return remember(code, false);

        // Breaker to move: Maker wins unless some move saves Breaker; Maker to move:
        // Breaker wins unless some move wins for Maker. A full board is Breaker's.
        bool result = breakerToMove;
        bool anyMove = false;
        for (std::size_t i = 0; i < free_.size(); ++i) {
            const board::Cells bit = board::Cells{1} << free_[i];
            if ((maker | breaker) & bit) continue;
            anyMove = true;
            if (breakerToMove) {
                if (!solve(maker, breaker | bit, false, code + 2 * weight_[i])) {
                    result = false;
                    break;
                }
            } else if (solve(maker | bit, breaker, true, code + weight_[i])) {
                result = true;
                break;
            }
        }
        return remember(code, anyMove && result);
    }

    bool remember(std::uint32_t code, bool makerWins) {
        memo_[code] = makerWins ? MAKER : BREAKER;
        ++solved_;
        return makerWins;
    }

    const board::Geometry& g_;
    board::Position root_;
    std::vector<int> free_;              // the root's empty cells, ascending
    std::vector<std::uint32_t> weight_;  // 3^i for free_[i]
    std::vector<std::uint8_t> memo_;     // by code: UNKNOWN, MAKER or BREAKER
    std::size_t solved_ = 0;
};

}  // namespace engine_test
