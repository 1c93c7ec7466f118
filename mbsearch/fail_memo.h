// A table of failed sub-searches of one pairing search, keyed by the pair (uncovered
// lines, or open groups, and used cells) that determines a sub-search, with a value per
// entry (32 bits unless the user names another type). Entries
// carry the stamp of the search that made them, so starting a new search clears nothing.
// The table never fills: once 3/4 of it is taken, further entries are dropped (a dropped
// entry only costs a repeated sub-search). Each search owns its memos.
#pragma once

#include <cstdint>
#include <memory>
#include <type_traits>

#include "state.h"

namespace engine {

template <int BITS, class LineKey = std::uint64_t, class Value = std::uint32_t,
          class CellKey = std::uint64_t>
class FailMemo {
  public:
    struct Entry {
        LineKey uncovered;
        CellKey used;
        std::uint32_t stamp;
        Value value;
    };

    // Starts a new search: forgets every entry.
    void begin() {
        if (!slots_ || ++stamp_ == 0) {
            if (!slots_) slots_.reset(new Entry[SIZE]);
            for (std::size_t i = 0; i < SIZE; ++i) slots_[i] = Entry{};
            stamp_ = 1;
        }
        count_ = 0;
    }

    // The entry for the pair, or nullptr.
    const Entry* find(const LineKey& uncovered, const CellKey& used) const {
        const Entry& e = *slot(uncovered, used);
        return e.stamp == stamp_ ? &e : nullptr;
    }

    void insert(const LineKey& uncovered, const CellKey& used, const Value& value) {
        if (count_ >= SIZE / 4 * 3) return;
        Entry* e = slot(uncovered, used);
        if (e->stamp != stamp_) ++count_;
        *e = Entry{uncovered, used, stamp_, value};
    }

  private:
    static constexpr std::size_t SIZE = std::size_t{1} << BITS;

    static std::uint64_t lineHash(const LineKey& uncovered) {
        std::uint64_t h = wordOf(uncovered, 0);
        if constexpr (!std::is_integral_v<LineKey>) {
            for (std::size_t i = 1; i < uncovered.w.size(); ++i) {
                h = (h ^ uncovered.w[i]) * 0xff51afd7ed558ccdULL;
            }
        }
        return h;
    }

    static std::uint64_t cellHash(const CellKey& used) {
        std::uint64_t h = wordOf(used, 0);
        if constexpr (!std::is_integral_v<CellKey>) {
            for (std::size_t i = 1; i < used.w.size(); ++i)
                h = (h ^ used.w[i]) * 0xff51afd7ed558ccdULL;
        }
        return h;
    }

    Entry* slot(const LineKey& uncovered, const CellKey& used) const {
        const std::uint64_t h = (cellHash(used) * 0x9e3779b97f4a7c15ULL) ^
                                (lineHash(uncovered) * 0xc2b2ae3d27d4eb4fULL);
        for (std::size_t i = static_cast<std::size_t>(h >> (64 - BITS));;
             i = (i + 1) & (SIZE - 1)) {
            Entry& e = slots_[i];
            if (e.stamp != stamp_ || (e.uncovered == uncovered && e.used == used)) return &e;
        }
    }

    std::unique_ptr<Entry[]> slots_;
    std::uint32_t stamp_ = 0;
    std::size_t count_ = 0;
};

}  // namespace engine
