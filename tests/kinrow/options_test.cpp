// Reading option values and name/value pairs.
#include "options.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

namespace {

using kinrow::parse_options;
using kinrow::ParsedOptions;
using kinrow::read_integer;

// No text is refused: without a leading number the result is 0, and a number too large for 32 bits
// wraps instead of clamping. As 64 bits, -2147483649 is 0xffffffff7fffffff, and its low half
// 0x7fffffff is INT32_MAX.
TEST(ReadInteger, ReadsTheLeadingNumberAndKeepsTheLow32Bits) {
    const struct {
        const char* text;
        int32_t value;
    } cases[] = {
        {"3", 3},
        {"  3", 3},
        {"\t\n\v\f\r 4", 4},
        {"3x", 3},
        {"3 4", 3},
        {"+2", 2},
        {"-2", -2},
        {"007", 7},
        {"", 0},
        {"abc", 0},
        {"--k", 0},
        {"- 3", 0},
        {"0x10", 0},
        {"4294967299", 3},  // 2^32 + 3
        {"2147483647", INT32_MAX},
        {"2147483648", INT32_MIN},  // 2^31
        {"4294967295", -1},
        {"-2147483649", INT32_MAX},
        {"9223372036854775807", -1},      // 2^63 - 1
        {"99999999999999999999999", -1},  // saturates at 2^63 - 1
        {"-99999999999999999999999", 0},  // saturates at -2^63
    };
    for (const auto& c : cases) {
        EXPECT_EQ(read_integer(c.text), c.value) << '"' << c.text << '"';
    }
}

TEST(ParseOptions, DefaultsAndLastOccurrenceWins) {
    const ParsedOptions none = parse_options({});
    ASSERT_TRUE(none.ok);
    EXPECT_EQ(none.options.n, 4);
    EXPECT_EQ(none.options.k, 4);
    EXPECT_EQ(none.options.json_out, "");

    // The repeated names are interleaved, so each option must keep its own last value: 2 replaces
    // 3 for --size, while --k, given once, keeps its 2.
    const ParsedOptions many = parse_options(
        {"--k", "2", "--size", "3", "--json-out", "a", "--size", "2", "--json-out", "b"});
    ASSERT_TRUE(many.ok);
    EXPECT_EQ(many.options.n, 2);
    EXPECT_EQ(many.options.k, 2);
    EXPECT_EQ(many.options.json_out, "b");

    // A value that looks like an option is still a value.
    const ParsedOptions swallowed = parse_options({"--size", "--k"});
    // The text "--k" reads as the number 0, and no name is left to move k from its default 4.
    // Parsing still succeeds, so a caller cannot take `ok` to mean that n is in range.
    ASSERT_TRUE(swallowed.ok);
    EXPECT_EQ(swallowed.options.n, 0);
    EXPECT_EQ(swallowed.options.k, 4);
}

// A name is reported when it is unknown, compared exactly and with case, or when no value follows
// it. In the last case the pair --k 3 is accepted, then -k is reported and --nope is not.
TEST(ParseOptions, NamesTheFirstBadNamePosition) {
    const struct {
        std::vector<std::string> args;
        const char* bad;
    } cases[] = {
        {{"--size"}, "--size"},
        {{"--size", "3", "--k"}, "--k"},
        {{"--json-out"}, "--json-out"},
        {{"--size=3"}, "--size=3"},
        {{"--SIZE", "3"}, "--SIZE"},
        {{"--siz", "3"}, "--siz"},
        {{"--sizes", "3"}, "--sizes"},
        {{"3"}, "3"},
        {{""}, ""},
        {{"--k", "3", "-k", "3", "--nope"}, "-k"},
    };
    for (const auto& c : cases) {
        const ParsedOptions parsed = parse_options(c.args);
        EXPECT_FALSE(parsed.ok) << c.bad;
        EXPECT_EQ(parsed.bad_argument, c.bad);
    }
}

}  // namespace
