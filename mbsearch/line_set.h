// Sets of lines of any width: the one bit-set type of the project (board/bitset.h), line j
// in bit j % 64 of word j / 64. For W = 1 the set is a plain std::uint64_t, so a board with
// at most 64 lines runs on the same mask instructions as a set of cells; the helpers are
// written for both, so the search's code reads the same for any width.
#pragma once

#include <cstdint>

#include "bitset.h"

// The largest line-set width the engine is built for (1024 lines: 16x16 with k = 2 has 930).
constexpr int MAX_LINE_WORDS = bits::MAX_WORDS;

template <int W>
using WideSet = bits::Wide<W>;

// The set type of width W.
template <int W>
using LineSetOf = bits::SetOf<W>;

using bits::any;
using bits::lowestMember;
using bits::lowestOnly;
using bits::memberCount;
using bits::withoutLowest;
using bits::wordOf;

// The set {j}.
template <class S>
S singleLine(int j) {
    return bits::single<S>(j);
}

// The set {0, ..., n - 1}.
template <class S>
S firstLines(int n) {
    return bits::firstN<S>(n);
}

// Whether line j is a member.
template <class S>
bool hasLine(const S& s, int j) {
    return bits::has(s, j);
}
