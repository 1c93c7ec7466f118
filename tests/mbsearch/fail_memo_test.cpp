// The memo of failed sub-searches holds exactly what was inserted since the search began,
// up to its limit, after which inserts are dropped: compared with a plain map over
// searches of every length, short ones after long ones (whose entries lie in slots the
// short ones reach again) and ones that run into the limit. Keys collide on purpose in
// one part: few distinct line keys, so that many entries share most of their hash.
#include "fail_memo.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <memory>
#include <random>
#include <utility>

namespace {

using Memo = engine::FailMemo<10, std::uint64_t, std::uint32_t, std::uint64_t>;

TEST(FailMemo, HoldsWhatWasInsertedSinceTheSearchBeganUpToItsLimit) {
    auto memo = std::make_unique<Memo>();
    std::mt19937_64 rng(7);
    std::size_t full = 0;
    for (int search = 0; search < 300; ++search) {
        memo->begin();
        std::map<std::pair<std::uint64_t, std::uint64_t>, std::uint32_t> model;
        // Up to twice the limit, so that some searches drop their late entries.
        const int inserts = static_cast<int>(rng() % (2 * Memo::LIMIT));
        const bool narrow = search % 3 == 0;
        auto key = [&] {
            const std::uint64_t lines = narrow ? rng() % 4 : rng();
            return std::make_pair(lines, rng() % 4096);
        };
        for (int i = 0; i < inserts; ++i) {
            const auto k = key();
            const std::uint32_t value = static_cast<std::uint32_t>(rng());
            memo->insert(k.first, k.second, value);
            if (model.size() < Memo::LIMIT) model[k] = value;
            // A key inserted before, and one most likely never inserted.
            const auto probe = (i % 2 == 0 && !model.empty()) ? model.begin()->first : key();
            const auto* e = memo->find(probe.first, probe.second);
            const auto m = model.find(probe);
            ASSERT_EQ(e != nullptr, m != model.end()) << "search " << search << " insert " << i;
            if (e != nullptr) {
                EXPECT_EQ(e->value, m->second);
                EXPECT_EQ(e->uncovered, probe.first);
                EXPECT_EQ(e->used, probe.second);
            }
        }
        for (const auto& [k, value] : model) {
            const auto* e = memo->find(k.first, k.second);
            ASSERT_NE(e, nullptr) << "search " << search;
            EXPECT_EQ(e->value, value);
        }
        full += model.size() == Memo::LIMIT ? 1 : 0;
    }
    EXPECT_GT(full, 50u);
}

}  // namespace
