// A table of failed sub-searches of one pairing search, keyed by the pair (uncovered
// lines, or open groups, and used cells) that determines a sub-search, with a value per
// entry (32 bits unless the user names another type). Entries
// carry the stamp of the search that made them, so starting a new search clears nothing.
// The table never fills: once 3/4 of it is taken, further entries are dropped (a dropped
// entry only costs a repeated sub-search).
#pragma once

#include <cstdint>
#include <memory>

#include "core.h"

template <int BITS, class Value = std::uint32_t, class Key = LineSet>
class FailMemo {
  public:
    struct Entry {
        Key uncovered;
        CellSet used;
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
    const Entry* find(Key uncovered, CellSet used) const {
        const Entry& e = *slot(uncovered, used);
        return e.stamp == stamp_ ? &e : nullptr;
    }

    void insert(Key uncovered, CellSet used, const Value& value) {
        if (count_ >= SIZE / 4 * 3) return;
        Entry* e = slot(uncovered, used);
        if (e->stamp != stamp_) ++count_;
        *e = Entry{uncovered, used, stamp_, value};
    }

  private:
    static constexpr std::size_t SIZE = std::size_t{1} << BITS;

    Entry* slot(Key uncovered, CellSet used) const {
        const std::uint64_t h =
            (used * 0x9e3779b97f4a7c15ULL) ^ (uncovered * 0xc2b2ae3d27d4eb4fULL);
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
