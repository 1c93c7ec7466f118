// A table of failed sub-searches of one pairing search, keyed by the pair (uncovered
// lines, or open groups, and used cells) that determines a sub-search, with a value per
// entry (32 bits unless the user names another type). Entries
// carry the stamp of the search that made them, so starting a new search clears nothing.
// The table never fills: once it holds LIMIT entries (3/4 of its 2^BITS slots), further
// entries are dropped (a dropped entry only costs a repeated sub-search). Each search owns
// its memos.
//
// What the table holds is a function of the inserts alone: an entry is found exactly when
// it was inserted since begin() and not dropped, and dropping depends on the count only.
// So the slots a search uses are its own affair: it starts on the first 2^MIN_BITS of
// them and doubles its share whenever half is taken. Most pairing searches are short, and
// their entries then lie together in a few kilobytes that stay in the cache from one
// search to the next, where slots spread over the whole table would each cost a miss.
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
    // The cell key first: with a 32-bit line key, key and stamp share a word's room.
    struct Entry {
        CellKey used;
        LineKey uncovered;
        std::uint32_t stamp;
        Value value;
    };

    // The most entries a search keeps.
    static constexpr std::size_t LIMIT = (std::size_t{1} << BITS) / 4 * 3;

    // Starts a new search: forgets every entry.
    void begin() {
        if (!slots_ || ++stamp_ == 0) {
            if (!slots_) {
                slots_.reset(new Entry[SIZE]);
                moved_.reset(new Entry[SIZE / 4]);
            }
            for (std::size_t i = 0; i < SIZE; ++i) slots_[i] = Entry{};
            stamp_ = 1;
        }
        count_ = 0;
        bits_ = MIN_BITS;
    }

    // The entry for the pair, or nullptr.
    const Entry* find(const LineKey& uncovered, const CellKey& used) const {
        const Entry& e = *slot(uncovered, used);
        return e.stamp == stamp_ ? &e : nullptr;
    }

    void insert(const LineKey& uncovered, const CellKey& used, const Value& value) {
        if (count_ >= LIMIT) return;
        Entry* e = slot(uncovered, used);
        if (e->stamp != stamp_) {
            // A new entry: past half of the search's share, the share doubles first.
            if (bits_ < BITS && 2 * (count_ + 1) > (std::size_t{1} << bits_)) {
                grow();
                e = slot(uncovered, used);
            }
            ++count_;
        }
        *e = Entry{used, uncovered, stamp_, value};
    }

  private:
    static constexpr std::size_t SIZE = std::size_t{1} << BITS;
    static constexpr int MIN_BITS = BITS < 10 ? BITS : 10;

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

    // The slot of the pair within the search's share: its own, or the empty one where it
    // would go.
    Entry* slot(const LineKey& uncovered, const CellKey& used) const {
        const std::uint64_t h = (cellHash(used) * 0x9e3779b97f4a7c15ULL) ^
                                (lineHash(uncovered) * 0xc2b2ae3d27d4eb4fULL);
        const std::size_t mask = (std::size_t{1} << bits_) - 1;
        for (std::size_t i = static_cast<std::size_t>(h >> (64 - bits_));; i = (i + 1) & mask) {
            Entry& e = slots_[i];
            if (e.stamp != stamp_ || (e.uncovered == uncovered && e.used == used)) return &e;
        }
    }

    // Doubles the search's share: its entries (at most a quarter of the table, as the share
    // is at most half of it) are taken out and put back by their place in the larger one.
    // The new half holds only older searches' stamps, so it starts empty.
    void grow() {
        const std::size_t share = std::size_t{1} << bits_;
        std::size_t n = 0;
        for (std::size_t i = 0; i < share; ++i) {
            if (slots_[i].stamp == stamp_) {
                moved_[n++] = slots_[i];
                slots_[i].stamp = 0;  // no search's stamp
            }
        }
        ++bits_;
        for (std::size_t i = 0; i < n; ++i) {
            *slot(moved_[i].uncovered, moved_[i].used) = moved_[i];
        }
    }

    std::unique_ptr<Entry[]> slots_;
    std::unique_ptr<Entry[]> moved_;  // grow()'s room
    std::uint32_t stamp_ = 0;
    std::size_t count_ = 0;
    int bits_ = MIN_BITS;  // the search's share: slots 0 .. 2^bits_ - 1
};

}  // namespace engine
