// Sets of bits of any width, the one type behind every set of cells and every set of
// lines: W 64-bit words, member j in bit j % 64 of word j / 64. For W = 1 the set is a
// plain std::uint64_t, so a board of at most 64 cells (or 64 lines) runs on plain mask
// instructions; wider sets are a small array with the same operators, arithmetic
// included (the set read as a W-word unsigned number), so code written for a word reads
// the same for any width: `s & (s - 1)` drops the lowest member, `Set{1} << c` is {c}.
//
// The helpers below (any, memberCount, lowestMember, ...) are written for both forms.
// This header is a leaf: the board geometry, the search, the certificate and the viewer
// all use it, and it uses nothing of theirs.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <type_traits>

namespace bits {

// The widest set the project builds: 1024 members (the 930 lines of 16x16 with k = 2).
constexpr int MAX_WORDS = 16;

template <int W>
struct Wide {
    static_assert(W >= 2 && W <= MAX_WORDS, "a wide set has 2 to 16 words");
    std::array<std::uint64_t, W> w{};

    constexpr Wide() = default;
    // The set whose first word is `low` (the number `low`): lets `Set x = 0` and
    // `Set{1} << c` read as for a word.
    constexpr Wide(std::uint64_t low) : w{} { w[0] = low; }  // NOLINT: implicit by design

    constexpr explicit operator bool() const {
        std::uint64_t a = 0;
        for (int i = 0; i < W; ++i) a |= w[i];
        return a != 0;
    }
    constexpr Wide operator~() const {
        Wide r;
        for (int i = 0; i < W; ++i) r.w[i] = ~w[i];
        return r;
    }
    constexpr Wide& operator&=(const Wide& o) {
        for (int i = 0; i < W; ++i) w[i] &= o.w[i];
        return *this;
    }
    constexpr Wide& operator|=(const Wide& o) {
        for (int i = 0; i < W; ++i) w[i] |= o.w[i];
        return *this;
    }
    constexpr Wide& operator^=(const Wide& o) {
        for (int i = 0; i < W; ++i) w[i] ^= o.w[i];
        return *this;
    }
    // Subtraction and addition modulo 2^(64 W).
    constexpr Wide& operator-=(const Wide& o) {
        std::uint64_t borrow = 0;
        for (int i = 0; i < W; ++i) {
            const std::uint64_t a = w[i], b = o.w[i];
            const std::uint64_t d = a - b - borrow;
            borrow = (a < b || (a == b && borrow)) ? 1 : 0;
            w[i] = d;
        }
        return *this;
    }
    constexpr Wide& operator+=(const Wide& o) {
        std::uint64_t carry = 0;
        for (int i = 0; i < W; ++i) {
            const std::uint64_t s = w[i] + o.w[i] + carry;
            carry = (s < w[i] || (s == w[i] && carry)) ? 1 : 0;
            w[i] = s;
        }
        return *this;
    }
    // Shifts by 0 .. 64 W - 1 bits; bits shifted out are lost.
    constexpr Wide& operator<<=(int n) {
        const int words = n / 64, b = n % 64;
        for (int i = W - 1; i >= 0; --i) {
            const int from = i - words;
            std::uint64_t v = from >= 0 ? w[from] << b : 0;
            if (b && from - 1 >= 0) v |= w[from - 1] >> (64 - b);
            w[i] = v;
        }
        return *this;
    }
    constexpr Wide& operator>>=(int n) {
        const int words = n / 64, b = n % 64;
        for (int i = 0; i < W; ++i) {
            const int from = i + words;
            std::uint64_t v = from < W ? w[from] >> b : 0;
            if (b && from + 1 < W) v |= w[from + 1] << (64 - b);
            w[i] = v;
        }
        return *this;
    }
    friend constexpr Wide operator&(Wide a, const Wide& b) { return a &= b; }
    friend constexpr Wide operator|(Wide a, const Wide& b) { return a |= b; }
    friend constexpr Wide operator^(Wide a, const Wide& b) { return a ^= b; }
    friend constexpr Wide operator-(Wide a, const Wide& b) { return a -= b; }
    friend constexpr Wide operator+(Wide a, const Wide& b) { return a += b; }
    friend constexpr Wide operator<<(Wide a, int n) { return a <<= n; }
    friend constexpr Wide operator>>(Wide a, int n) { return a >>= n; }
    friend constexpr bool operator==(const Wide& a, const Wide& b) { return a.w == b.w; }
    friend constexpr bool operator!=(const Wide& a, const Wide& b) { return a.w != b.w; }
    // As numbers: the highest word decides first.
    friend constexpr bool operator<(const Wide& a, const Wide& b) {
        for (int i = W - 1; i >= 0; --i) {
            if (a.w[i] != b.w[i]) return a.w[i] < b.w[i];
        }
        return false;
    }
};

// The set type of width W.
template <int W>
using SetOf = std::conditional_t<W == 1, std::uint64_t, Wide<W>>;

// The words of a set type.
template <class S>
constexpr int wordsOf() {
    if constexpr (std::is_same_v<S, std::uint64_t>) {
        return 1;
    } else {
        return static_cast<int>(std::tuple_size<decltype(S::w)>::value);
    }
}

// The words a set of n members needs (at least 1).
constexpr int wordsFor(int n) {
    return n <= 64 ? 1 : (n + 63) / 64;
}

// Word i of a set (the set itself for W = 1).
inline std::uint64_t wordOf(std::uint64_t s, int) {
    return s;
}
template <int W>
std::uint64_t wordOf(const Wide<W>& s, int i) {
    return s.w[static_cast<std::size_t>(i)];
}
// Sets word i of a set.
inline void setWord(std::uint64_t& s, int, std::uint64_t v) {
    s = v;
}
template <int W>
void setWord(Wide<W>& s, int i, std::uint64_t v) {
    s.w[static_cast<std::size_t>(i)] = v;
}

inline bool any(std::uint64_t s) {
    return s != 0;
}
template <int W>
bool any(const Wide<W>& s) {
    return static_cast<bool>(s);
}

inline int memberCount(std::uint64_t s) {
    return __builtin_popcountll(s);
}
template <int W>
int memberCount(const Wide<W>& s) {
    int n = 0;
    for (int i = 0; i < W; ++i) n += __builtin_popcountll(s.w[i]);
    return n;
}

// The number of the lowest member (the set must not be empty).
inline int lowestMember(std::uint64_t s) {
    return __builtin_ctzll(s);
}
template <int W>
int lowestMember(const Wide<W>& s) {
    for (int i = 0;; ++i) {
        if (s.w[i]) return 64 * i + __builtin_ctzll(s.w[i]);
    }
}

// The set without its lowest member.
inline std::uint64_t withoutLowest(std::uint64_t s) {
    return s & (s - 1);
}
template <int W>
Wide<W> withoutLowest(Wide<W> s) {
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
Wide<W> lowestOnly(const Wide<W>& s) {
    Wide<W> r;
    for (int i = 0; i < W; ++i) {
        if (s.w[i]) {
            r.w[i] = s.w[i] & (~s.w[i] + 1);
            break;
        }
    }
    return r;
}

// The set {j}.
template <class S>
S single(int j) {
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
S firstN(int n) {
    if constexpr (std::is_same_v<S, std::uint64_t>) {
        return n >= 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << n) - 1;
    } else {
        S r;
        for (std::size_t i = 0; i < r.w.size(); ++i) {
            const int b = n - 64 * static_cast<int>(i);
            r.w[i] = b >= 64 ? ~std::uint64_t{0} : b <= 0 ? 0 : (std::uint64_t{1} << b) - 1;
        }
        return r;
    }
}

// Whether j is a member.
template <class S>
bool has(const S& s, int j) {
    return (wordOf(s, j / 64) >> (j % 64) & 1) != 0;
}

// A set of one width as a set of another: the first words, the rest dropped or zero.
template <class To, class From>
To resize(const From& s) {
    To r{};
    constexpr int n = wordsOf<To>() < wordsOf<From>() ? wordsOf<To>() : wordsOf<From>();
    for (int i = 0; i < n; ++i) setWord(r, i, wordOf(s, i));
    return r;
}

// Whether every member lies below n (the set fits a width of wordsFor(n)).
template <class S>
bool within(const S& s, int n) {
    return !any(s & ~firstN<S>(n));
}

}  // namespace bits
