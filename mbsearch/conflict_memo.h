// A table of the failed states of one existence search, keyed by (open groups, used
// cells), each with the conflict that explains its failure. Entries carry the stamp of
// the search that made them, so starting a new search clears nothing. Once 3/4 of the
// table is taken further entries are dropped: a dropped entry only costs a repeated
// sub-search.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "core.h"

// Why a state failed: the groups `groups` have no choices, pairwise disjoint, that avoid
// the cells `cells`. A conflict found at a state names only groups open there and cells
// used there, so it holds at every state whose open groups include `groups` and whose
// used cells include `cells`.
struct Conflict {
    std::uint32_t groups = 0;
    CellSet cells = 0;
};

template <int BITS>
class ConflictMemo {
  public:
    // Starts a new search: forgets every entry.
    void begin() {
        if (!slots_ || ++stamp_ == 0) {
            if (!slots_) slots_.reset(new Entry[SIZE]);
            for (std::size_t i = 0; i < SIZE; ++i) slots_[i] = Entry{};
            stamp_ = 1;
        }
        count_ = 0;
    }

    // The conflict stored for the state, or nullptr.
    const Conflict* find(std::uint32_t open, CellSet used) const {
        const Entry& e = *slot(open, used);
        return e.stamp == stamp_ ? &e.why : nullptr;
    }

    void insert(std::uint32_t open, CellSet used, const Conflict& why) {
        if (count_ >= SIZE / 4 * 3) return;
        Entry* e = slot(open, used);
        if (e->stamp != stamp_) ++count_;
        *e = Entry{used, why, open, stamp_};
    }

  private:
    struct Entry {
        CellSet used;
        Conflict why;
        std::uint32_t open;
        std::uint32_t stamp;
    };
    static constexpr std::size_t SIZE = std::size_t{1} << BITS;

    Entry* slot(std::uint32_t open, CellSet used) const {
        const std::uint64_t h = (used * 0x9e3779b97f4a7c15ULL) ^ (open * 0xc2b2ae3d27d4eb4fULL);
        for (std::size_t i = static_cast<std::size_t>(h >> (64 - BITS));;
             i = (i + 1) & (SIZE - 1)) {
            Entry& e = slots_[i];
            if (e.stamp != stamp_ || (e.open == open && e.used == used)) return &e;
        }
    }

    std::unique_ptr<Entry[]> slots_;
    std::uint32_t stamp_ = 0;
    std::size_t count_ = 0;
};
