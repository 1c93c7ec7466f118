// The store of failing cores: a core refutes exactly the positions in which none of its
// lines is dead and none of its fixed cells free; once the store is full each new core
// replaces the oldest, and a replaced core refutes nothing any more. The store clears dead
// lines through the cells whose lines are all dead, and the rest one by one: its answer is
// compared with the definition on random cores and positions of both kinds.
#include "failing_cores.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <deque>
#include <memory>
#include <random>
#include <vector>

namespace {

using FailingCores = engine::FailingCores<2>;
using engine::CellSet;

using Lines = std::vector<std::uint8_t>;

// 128 lines of two cells on 64 cells, four through every cell: line j holds the cells j
// and j + 1 (modulo 64) when j < 64, j - 64 and j - 57 otherwise.
std::vector<CellSet> lineCells() {
    std::vector<CellSet> lines;
    for (int j = 0; j < 128; ++j) {
        const int a = j % 64, b = (j < 64 ? a + 1 : a + 7) % 64;
        lines.push_back(CellSet{1} << a | CellSet{1} << b);
    }
    return lines;
}

bool refutes(const FailingCores& store, const Lines& dead, CellSet free) {
    FailingCores::LineBits bits{};
    for (int j : dead) bits[j / 64] |= std::uint64_t{1} << (j % 64);
    return store.refutes(bits, free);
}

void insert(FailingCores& store, const Lines& lines, CellSet fixed) {
    store.insert(lines.data(), static_cast<int>(lines.size()), fixed);
}

TEST(FailingCores, RefutesWhereItsLinesAreLiveAndItsFixedCellsNotFree) {
    auto store = std::make_unique<FailingCores>(lineCells());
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
    auto store = std::make_unique<FailingCores>(lineCells());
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

// Random cores against the definition, the store full and wrapping. A query is a
// position: Breaker's cells (whose lines are dead, cleared by cell), further dead lines
// (cleared one by one) and free cells; half of them are made from a stored core, with its
// lines live and its fixed cells taken, and then, half the time, one line of it dead or
// one fixed cell of it free: so the store must find one core among thousands and miss by
// no more than one line or cell.
TEST(FailingCores, AgreesWithTheDefinitionOnRandomCoresAndPositions) {
    const std::vector<CellSet> lines = lineCells();
    auto store = std::make_unique<FailingCores>(lines);
    struct Core {
        std::uint64_t lines[2];
        CellSet fixed;
    };
    std::deque<Core> held;  // the newest CAPACITY cores, as the store should keep them
    std::mt19937_64 rng(31);
    int refuted = 0, queries = 0, made = 0;
    for (int round = 0; round < 3 * FailingCores::CAPACITY / 256; ++round) {
        for (int i = 0; i < 256; ++i) {
            Lines numbers;
            Core core{{0, 0}, 0};
            const int n = 6 + static_cast<int>(rng() % 5);
            for (int k = 0; k < n; ++k) {
                const int j = static_cast<int>(rng() % 128);
                if (core.lines[j / 64] & std::uint64_t{1} << (j % 64)) continue;
                core.lines[j / 64] |= std::uint64_t{1} << (j % 64);
                numbers.push_back(static_cast<std::uint8_t>(j));
                if (rng() % 4) core.fixed |= lines[static_cast<std::size_t>(j)] & (rng() | rng());
            }
            insert(*store, numbers, core.fixed);
            held.push_back(core);
            if (held.size() > static_cast<std::size_t>(FailingCores::CAPACITY)) held.pop_front();
        }
        for (int q = 0; q < 200; ++q) {
            CellSet breaker = 0, free = 0;
            std::uint64_t dead[2] = {0, 0};
            for (int c = 0; c < 64; ++c) {
                const unsigned u = static_cast<unsigned>(rng() % 100);
                if (u < 12) breaker |= CellSet{1} << c;
                if (u >= 5) free |= CellSet{1} << c;
            }
            for (int j = 0; j < 128; ++j) {
                if ((lines[static_cast<std::size_t>(j)] & breaker) || rng() % 10 == 0) {
                    dead[j / 64] |= std::uint64_t{1} << (j % 64);
                }
            }
            if (q % 2 == 0) {
                const Core& c = held[static_cast<std::size_t>(rng() % held.size())];
                for (int w = 0; w < 2; ++w) dead[w] &= ~c.lines[w];
                free &= ~c.fixed;
                // One line of the core dead, or one fixed cell free.
                if (rng() % 2) {
                    std::uint64_t own[2] = {c.lines[0], c.lines[1]};
                    for (int skip = static_cast<int>(rng() % 4); skip > 0; --skip) {
                        const int w = own[0] ? 0 : 1;
                        if (__builtin_popcountll(own[0]) + __builtin_popcountll(own[1]) > 1)
                            own[w] &= own[w] - 1;
                    }
                    const int w = own[0] ? 0 : 1;
                    dead[w] |= own[w] & (~own[w] + 1);
                } else if (rng() % 2 && c.fixed) {
                    free |= c.fixed & (~c.fixed + 1);
                }
            }
            // Breaker's cells are not free; a Breaker cell whose lines a core holds only
            // shows through the dead lines.
            free &= ~breaker;
            bool expected = false;
            for (const Core& c : held) {
                expected = expected || ((c.lines[0] & dead[0]) == 0 &&
                                        (c.lines[1] & dead[1]) == 0 && (c.fixed & free) == 0);
            }
            FailingCores::LineBits bits{dead[0], dead[1]};
            ASSERT_EQ(store->refutes(bits, free), expected) << "round " << round << " query " << q;
            refuted += expected ? 1 : 0;
            ++queries;
            if (q % 2 == 0) made += expected ? 1 : 0;
        }
    }
    // Both answers, of the positions made from a core and of the others.
    EXPECT_GT(made, queries / 4);
    EXPECT_LT(made, queries / 2);
    EXPECT_GT(refuted - made, queries / 20);
    EXPECT_LT(refuted - made, queries / 4);
}

}  // namespace
