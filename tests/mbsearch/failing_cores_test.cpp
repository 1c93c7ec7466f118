// The store of failing cores: a core refutes exactly the positions in which none of its
// lines is dead and none of its fixed cells free; once the store is full each new core
// replaces the oldest, and a replaced core refutes nothing any more.
#include "failing_cores.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

namespace {

using FailingCores = engine::FailingCores<2>;
using engine::CellSet;

using Lines = std::vector<std::uint8_t>;

bool refutes(const FailingCores& store, const Lines& dead, CellSet free) {
    FailingCores::LineBits bits{};
    for (int j : dead) bits[j / 64] |= std::uint64_t{1} << (j % 64);
    return store.refutes(bits, free);
}

void insert(FailingCores& store, const Lines& lines, CellSet fixed) {
    store.insert(lines.data(), static_cast<int>(lines.size()), fixed);
}

TEST(FailingCores, RefutesWhereItsLinesAreLiveAndItsFixedCellsNotFree) {
    auto store = std::make_unique<FailingCores>();
    EXPECT_FALSE(refutes(*store, {}, 0));
    // Lines 1 and 127 (the highest number kept), fixed cells 5 and 63.
    insert(*store, {1, 127}, CellSet{1} << 5 | CellSet{1} << 63);
    EXPECT_EQ(store->size(), 1);
    struct Case {
        Lines dead;
        CellSet free;
        bool refuted;
    };
    const Case cases[] = {
        {{}, 0, true},
        {{0, 2, 126}, ~(CellSet{1} << 5 | CellSet{1} << 63), true},
        {{1}, 0, false},
        {{0, 127}, 0, false},
        {{}, CellSet{1} << 5, false},
        {{}, CellSet{1} << 63, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(refutes(*store, c.dead, c.free), c.refuted)
            << "dead " << c.dead.size() << " free " << c.free;
    }
}

TEST(FailingCores, AFullStoreReplacesTheOldestCore) {
    auto store = std::make_unique<FailingCores>();
    // The first core holds line 1; all the others line 2, which the queries declare dead.
    insert(*store, {1}, 0);
    for (int i = 1; i < FailingCores::CAPACITY; ++i) {
        insert(*store, {2}, 0);
        // The partly filled chunk: its empty slots refute nothing.
        if (i == 70) {
            EXPECT_FALSE(refutes(*store, {1, 2}, 0));
        }
    }
    EXPECT_EQ(store->size(), FailingCores::CAPACITY);
    EXPECT_TRUE(refutes(*store, {2}, 0));
    EXPECT_FALSE(refutes(*store, {1, 2}, 0));
    // One more: it takes the first core's slot, so line 1 no longer matters.
    insert(*store, {3}, CellSet{1} << 9);
    EXPECT_EQ(store->size(), FailingCores::CAPACITY);
    EXPECT_TRUE(refutes(*store, {1, 2}, CellSet{1} << 8));
    EXPECT_FALSE(refutes(*store, {1, 2}, CellSet{1} << 9));
    EXPECT_FALSE(refutes(*store, {1, 2, 3}, 0));
    // The next one goes to the second slot; the store keeps refuting through the wrap.
    insert(*store, {4}, 0);
    EXPECT_TRUE(refutes(*store, {2, 3}, 0));
    EXPECT_FALSE(refutes(*store, {2, 3, 4}, 0));
}

}  // namespace
