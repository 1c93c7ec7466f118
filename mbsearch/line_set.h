// Sets of lines of any width: W 64-bit words, line j in bit j % 64 of word j / 64. For
// W = 1 the set is a plain std::uint64_t, so a board with at most 64 lines runs on the
// same mask instructions as a set of cells. Wider sets are a small array with the same
// operators; every helper below is written for both, so the search's code reads the same
// for any width.
#pragma once

#include <array>
#include <cstdint>
#include <type_traits>

// The largest line-set width the engine is built for (256 lines: 8x8 with k = 2 has 210).
constexpr int MAX_LINE_WORDS = 4;

template <int W>
struct WideSet {
    static_assert(W >= 2 && W <= MAX_LINE_WORDS, "a wide set has 2 to 4 words");
    std::array<std::uint64_t, W> w{};

    explicit operator bool() const {
        std::uint64_t any = 0;
        for (int i = 0; i < W; ++i) any |= w[i];
        return any != 0;
    }
    WideSet operator~() const {
        WideSet r;
        for (int i = 0; i < W; ++i) r.w[i] = ~w[i];
        return r;
    }
    WideSet& operator&=(const WideSet& o) {
        for (int i = 0; i < W; ++i) w[i] &= o.w[i];
        return *this;
    }
    WideSet& operator|=(const WideSet& o) {
        for (int i = 0; i < W; ++i) w[i] |= o.w[i];
        return *this;
    }
    WideSet& operator^=(const WideSet& o) {
        for (int i = 0; i < W; ++i) w[i] ^= o.w[i];
        return *this;
    }
    friend WideSet operator&(WideSet a, const WideSet& b) { return a &= b; }
    friend WideSet operator|(WideSet a, const WideSet& b) { return a |= b; }
    friend WideSet operator^(WideSet a, const WideSet& b) { return a ^= b; }
    friend bool operator==(const WideSet& a, const WideSet& b) { return a.w == b.w; }
    friend bool operator!=(const WideSet& a, const WideSet& b) { return a.w != b.w; }
};

// The set type of width W.
template <int W>
using LineSetOf = std::conditional_t<W == 1, std::uint64_t, WideSet<W>>;

// Word i of a set (the set itself for W = 1).
inline std::uint64_t wordOf(std::uint64_t s, int) {
    return s;
}
template <int W>
std::uint64_t wordOf(const WideSet<W>& s, int i) {
    return s.w[static_cast<std::size_t>(i)];
}

inline bool any(std::uint64_t s) {
    return s != 0;
}
template <int W>
bool any(const WideSet<W>& s) {
    return static_cast<bool>(s);
}

// The number of the lowest member (the set must not be empty).
inline int lowestMember(std::uint64_t s) {
    return __builtin_ctzll(s);
}
template <int W>
int lowestMember(const WideSet<W>& s) {
    for (int i = 0;; ++i) {
        if (s.w[i]) return 64 * i + __builtin_ctzll(s.w[i]);
    }
}

// The set without its lowest member.
inline std::uint64_t withoutLowest(std::uint64_t s) {
    return s & (s - 1);
}
template <int W>
WideSet<W> withoutLowest(WideSet<W> s) {
    for (int i = 0; i < W; ++i) {
        if (s.w[i]) {
            s.w[i] &= s.w[i] - 1;
            break;
        }
    }
    return s;
}

// The set of the lowest member alone (empty for an empty set).
inline std::uint64_t lowestOnly(std::uint64_t s) {
    return s & (~s + 1);
}
template <int W>
WideSet<W> lowestOnly(const WideSet<W>& s) {
    WideSet<W> r;
    for (int i = 0; i < W; ++i) {
        if (s.w[i]) {
            r.w[i] = s.w[i] & (~s.w[i] + 1);
            break;
        }
    }
    return r;
}

inline int memberCount(std::uint64_t s) {
    return __builtin_popcountll(s);
}
template <int W>
int memberCount(const WideSet<W>& s) {
    int n = 0;
    for (int i = 0; i < W; ++i) n += __builtin_popcountll(s.w[i]);
    return n;
}

// The set {j}.
template <class S>
S singleLine(int j) {
    if constexpr (std::is_same_v<S, std::uint64_t>) {
        return std::uint64_t{1} << j;
    } else {
        S r;
        r.w[static_cast<std::size_t>(j / 64)] = std::uint64_t{1} << (j % 64);
        return r;
    }
}

// The set {0, ..., n - 1}.
template <class S>
S firstLines(int n) {
    if constexpr (std::is_same_v<S, std::uint64_t>) {
        return n >= 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << n) - 1;
    } else {
        S r;
        for (std::size_t i = 0; i < r.w.size(); ++i) {
            const int bits = n - 64 * static_cast<int>(i);
            r.w[i] = bits >= 64  ? ~std::uint64_t{0}
                     : bits <= 0 ? 0
                                 : (std::uint64_t{1} << bits) - 1;
        }
        return r;
    }
}

// Whether line j is a member.
template <class S>
bool hasLine(const S& s, int j) {
    return (wordOf(s, j / 64) >> (j % 64) & 1) != 0;
}
