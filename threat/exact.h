// A position of the threat search: Maker's and Breaker's cells as they are on the board
// (no reduction). Every move of the search is played through playMaker or playBreaker, and
// a Breaker pass plays nothing.
#pragma once

namespace threat {

template <class S>
struct Exact {
    S maker{}, breaker{};

    // The position after Maker's (Breaker's) move on the free cell c.
    Exact playMaker(int c) const { return Exact{maker | S{1} << c, breaker}; }
    Exact playBreaker(int c) const { return Exact{maker, breaker | S{1} << c}; }
    // The cells of `board` that neither side holds.
    S freeOn(const S& board) const { return board & ~maker & ~breaker; }
};

}  // namespace threat
