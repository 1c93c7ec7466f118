// The table of the search in bounded memory: a fixed number of entries, chosen from a
// stated budget when the table is made, and replacement when a bucket is full.
//
// Unlike TransTable, whose slots name nodes of an in-memory tree, an entry holds all it
// stands for: the full key (free cells, live lines, Maker's cells, the side to move), the
// verdict, the zone as TransTable gives it back (an AND entry's zone without its
// reduction's removed cells), and for a Breaker win the id of its proof record in the
// spill. An entry is 8 + 24 CW + 8W bytes (40 on boards of at most 64 cells and 64 lines,
// 48 up to 128 lines; 8x8 cell words three times and the line set past 64 cells).
//
// Buckets of four entries, chosen by the key's hash (as many as the budget holds). A key found in
// its bucket is overwritten; a new key takes an empty entry, else replaces the entry of the
// smallest cost class (floor of log2 of the calls its subtree took; the first such entry), so
// verdicts that were expensive to reach are kept longest. Every entry is a verdict that
// holds whatever the limits, so a replaced entry costs only a repeated search.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <new>

#include "state.h"
#include "tt.h"

namespace engine {

template <int W, int CW = 1>
class BoundedTable {
  public:
    using KeyT = Key<W, CW>;
    using Res = ResOf<CW>;
    static constexpr int WAYS = 4;
    struct Entry {
        CellSetOf<CW> free = 0;
        CellSetOf<CW> maker = 0;
        CellSetOf<CW> zone = 0;
        LineSetOf<W> live{};
        // Bits 0-30 the record id, 31 the verdict (Breaker wins), 32 the side (Breaker to
        // move), 33-38 the cost class, 39 set on a used entry.
        std::uint64_t meta = 0;
    };
    static_assert(sizeof(Entry) == 8 + 24 * CW + 8 * W,
                  "an entry is three cell sets, the line set and a word");
    static constexpr std::size_t BUCKET_BYTES = WAYS * sizeof(Entry);

    // As many buckets as fit in `bytes` (at least one). Lookups that hit add 1 to `hits`.
    // The entries are zeroed pages that the system maps as they are first written, so a
    // small search of a large table holds only what it uses.
    BoundedTable(std::uint64_t bytes, std::int64_t& hits)
        : hits_(hits), buckets_(bytes / BUCKET_BYTES > 0 ? bytes / BUCKET_BYTES : 1) {
        allocate();
    }
    BoundedTable(const BoundedTable&) = delete;
    BoundedTable& operator=(const BoundedTable&) = delete;

    std::size_t capacity() const { return WAYS * buckets_; }
    std::size_t bytes() const { return capacity() * sizeof(Entry); }
    std::size_t size() const { return used_; }
    // Entries that a new key took from another.
    std::int64_t replacements() const { return replaced_; }

    // Empties every entry; the pages written go back to the system.
    void clear() {
        if (used_ == 0) return;  // no entry was ever stored: every one is still empty
        entries_.reset();
        allocate();
        used_ = 0;
        replaced_ = 0;
    }

    // On a hit writes the stored result (node: the record id of a Breaker win, else -1).
    bool lookup(const KeyT& key, Res& out) {
        const Entry* b = bucket(key);
        for (int w = 0; w < WAYS; ++w) {
            if (!matches(b[w], key)) continue;
            ++hits_;
            const bool win = (b[w].meta >> 31) & 1;
            out = Res{win, b[w].zone, win ? static_cast<std::int32_t>(b[w].meta & RECORD) : -1};
            return true;
        }
        return false;
    }

    // Stores res (a verdict; res.node the record id of a Breaker win) under key, found by
    // a search of `cost` calls.
    void store(const KeyT& key, const Res& res, std::int64_t cost) {
        Entry* b = bucket(key);
        int slot = -1, cheapest = 0;
        for (int w = 0; w < WAYS && slot < 0; ++w) {
            if (!(b[w].meta & USED) || matches(b[w], key)) slot = w;
        }
        if (slot < 0) {
            for (int w = 1; w < WAYS; ++w) {
                if (costClass(b[w]) < costClass(b[cheapest])) cheapest = w;
            }
            slot = cheapest;
            ++replaced_;
        } else if (!(b[slot].meta & USED)) {
            ++used_;
        }
        Entry& e = b[slot];
        e.free = key.free;
        e.maker = key.maker;
        e.live = key.live;
        e.zone = res.zone;
        const int cls = 63 - __builtin_clzll(static_cast<std::uint64_t>(cost | 1));
        e.meta = (res.breakerWins
                      ? (static_cast<std::uint64_t>(res.node) & RECORD) | (std::uint64_t{1} << 31)
                      : 0) |
                 (static_cast<std::uint64_t>(key.breakerToMove != 0) << 32) |
                 (static_cast<std::uint64_t>(cls) << 33) | USED;
    }

  private:
    struct Free {
        void operator()(Entry* p) const { std::free(p); }
    };
    // An all-zero entry is an empty one (Entry{}), so zeroed memory is an empty table.
    void allocate() {
        void* p = std::calloc(capacity(), sizeof(Entry));
        if (p == nullptr) throw std::bad_alloc();
        entries_.reset(static_cast<Entry*>(p));
    }

    static constexpr std::uint64_t RECORD = (std::uint64_t{1} << 31) - 1;
    static constexpr std::uint64_t USED = std::uint64_t{1} << 39;

    static int costClass(const Entry& e) { return static_cast<int>((e.meta >> 33) & 63); }
    static bool matches(const Entry& e, const KeyT& key) {
        return (e.meta & USED) && ((e.meta >> 32) & 1) == (key.breakerToMove != 0) &&
               e.free == key.free && e.maker == key.maker && e.live == key.live;
    }
    Entry* bucket(const KeyT& key) const {
        const std::uint64_t h = KH{}(key)*0x9e3779b97f4a7c15ULL;
        // The hash scaled to the bucket count: any count, no division.
        const auto i =
            static_cast<std::size_t>((static_cast<unsigned __int128>(h) * buckets_) >> 64);
        return entries_.get() + i * WAYS;
    }

    std::int64_t& hits_;
    std::size_t buckets_;
    std::unique_ptr<Entry, Free> entries_;
    std::size_t used_ = 0;
    std::int64_t replaced_ = 0;
};

}  // namespace engine
