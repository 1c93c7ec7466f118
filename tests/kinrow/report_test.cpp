// The words for game values and the counts of stored values.
#include "report.h"

#include <gtest/gtest.h>

#include <climits>
#include <vector>

namespace {

// Only the sign counts: the extreme values show that no particular magnitude is expected.
TEST(ValueName, NamesBySign) {
    EXPECT_STREQ(kinrow::value_name(1), "win");
    EXPECT_STREQ(kinrow::value_name(INT32_MAX), "win");
    EXPECT_STREQ(kinrow::value_name(0), "draw");
    EXPECT_STREQ(kinrow::value_name(-1), "loss");
    EXPECT_STREQ(kinrow::value_name(INT32_MIN), "loss");
}

// An entry of 2 counts as unknown. The four counts, 4 + 1 + 2 + 3, add up to the ten entries.
TEST(CountMemoValues, CountsEveryEntryOnce) {
    const std::vector<int8_t> memo = {2, -1, 0, 1, 1, 2, 0, 1, 2, 2};
    const kinrow::MemoCounts counts = kinrow::count_memo_values(memo);
    EXPECT_EQ(counts.unknown, 4u);
    EXPECT_EQ(counts.loss, 1u);
    EXPECT_EQ(counts.draw, 2u);
    EXPECT_EQ(counts.win, 3u);
}

}  // namespace
