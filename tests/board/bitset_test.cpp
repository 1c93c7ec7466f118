// The wide set against the number it stands for: every operator of bits::Wide<2> agrees
// with unsigned 128-bit arithmetic, and the helpers agree between a word and a wide set.
#include "bitset.h"

#include <gtest/gtest.h>

#include <random>

namespace {

using U128 = unsigned __int128;
using W2 = bits::Wide<2>;

// Low word first: 2^64 + 5 becomes w[0] = 5, w[1] = 1.
W2 wide(U128 v) {
    W2 r;
    r.w[0] = static_cast<std::uint64_t>(v);
    r.w[1] = static_cast<std::uint64_t>(v >> 64);
    return r;
}

// Unsigned overflow wraps modulo 2^128, so sums past the top and differences below zero are
// compared too. The fixed seed makes a failing case repeatable.
TEST(Bitset, WideArithmeticIsTheNumbers) {
    std::mt19937_64 rng(20261225);
    const auto draw = [&] {
        U128 v = (static_cast<U128>(rng()) << 64) | rng();
        switch (rng() % 4) {  // words of all ones or zeros carry and borrow across words
            case 0:
                // The mask is the low 64 bits. This case empties the high word; the next fills the
                // low word with ones, where adding even 1 carries into the high word.
                v &= ~static_cast<U128>(0) >> 64;
                break;
            case 1:
                v |= ~static_cast<U128>(0) >> 64;
                break;
            default:
                break;
        }
        return v;
    };
    for (int i = 0; i < 20000; ++i) {
        const U128 a = draw(), b = draw();
        // Stays in 0..127, as shifting the 128-bit number by 128 is undefined.
        const int n = static_cast<int>(rng() % 128);
        ASSERT_EQ(wide(a) - wide(b), wide(a - b));
        ASSERT_EQ(wide(a) + wide(b), wide(a + b));
        ASSERT_EQ(wide(a) << n, wide(a << n));
        ASSERT_EQ(wide(a) >> n, wide(a >> n));
        ASSERT_EQ(wide(a) & wide(b), wide(a & b));
        ASSERT_EQ(wide(a) | wide(b), wide(a | b));
        ASSERT_EQ(wide(a) ^ wide(b), wide(a ^ b));
        ASSERT_EQ(~wide(a), wide(~a));
        ASSERT_EQ(wide(a) < wide(b), a < b);
        // Holds for the empty set as well: 0 - 1 wraps to all ones, and 0 & that is 0.
        ASSERT_EQ(wide(a) & (wide(a) - 1), bits::withoutLowest(wide(a)));
        if (a != 0) {
            // __builtin_ctzll is undefined for 0, hence the test of a above and of the low word
            // here. For a = 2^70 the low word is empty, and the answer is 64 + 6 = 70.
            ASSERT_EQ(bits::lowestMember(wide(a)),
                      a << 64 == 0 ? 64 + __builtin_ctzll(static_cast<std::uint64_t>(a >> 64))
                                   : __builtin_ctzll(static_cast<std::uint64_t>(a)));
            // ~a + 1 is -a, and a & -a keeps the lowest bit: 12 gives 4.
            ASSERT_EQ(bits::lowestOnly(wide(a)), wide(a & (~a + 1)));
        }
    }
}

TEST(Bitset, HelpersAgreeForAWordAndAWideSet) {
    using W4 = bits::Wide<4>;
    EXPECT_EQ(bits::firstN<W4>(0), W4{});
    EXPECT_EQ(bits::firstN<W4>(256), ~W4{});
    // 130 ends inside the third word: two full words and bits 128 and 129.
    EXPECT_EQ(bits::firstN<W4>(130), (W4{1} << 130) - 1);
    EXPECT_EQ(bits::memberCount(bits::firstN<W4>(200)), 200);
    EXPECT_EQ(bits::single<W4>(255), W4{1} << 255);
    EXPECT_TRUE(bits::has(bits::single<W4>(129), 129));
    EXPECT_FALSE(bits::has(bits::single<W4>(129), 128));
    EXPECT_TRUE(bits::within(bits::single<W4>(80), 81));
    EXPECT_FALSE(bits::within(bits::single<W4>(81), 81));
    // Bits 0, 8 and 63. The top bit shows that widening does not spread a sign into the high
    // words.
    const std::uint64_t word = 0x8000'0000'0000'0101ULL;
    const W4 widened = bits::resize<W4>(word);
    EXPECT_EQ(bits::resize<std::uint64_t>(widened), word);
    EXPECT_EQ(bits::memberCount(widened), bits::memberCount(word));
    EXPECT_EQ(bits::lowestMember(widened), bits::lowestMember(word));
    EXPECT_EQ(bits::resize<std::uint64_t>(W4{1} << 64), 0u);  // the high words are dropped
    EXPECT_EQ(bits::wordsFor(64), 1);
    EXPECT_EQ(bits::wordsFor(65), 2);
    EXPECT_EQ(bits::wordsFor(256), 4);
}

}  // namespace
