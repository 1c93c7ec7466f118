// The transposition table: the verdict of every position the search has decided.
//
// Every stored result names the node that the storing call created for exactly the
// keyed position (the unreduced position at an OR node, the reduced one at an AND node),
// and each key is stored once. So a slot holds only that node's index and 32 bits of the
// key's hash; the full key is compared against the node, and the stored result is read
// back from the node:
//   breakerWins = the node's NODE_PROVED flag,
//   zone        = the node's zone without the cells that are not free at the node.
// The second rule gives back the stored zone of both kinds of entry: an OR node's zone
// lies inside its free cells, and an AND node's zone lies inside its unreduced free
// cells, so clearing the reduction's removed cells is the same as keeping the reduced
// position's free cells.
#pragma once

#include <cstdint>
#include <memory>

#include "core.h"

struct Key {
    CellSet free = 0;
    LineSet live = 0;
    CellSet maker = 0;
    std::uint8_t breakerToMove = 0;  // 1 for an OR node's entry, 0 for an AND node's
};

inline bool operator==(const Key& a, const Key& b) {
    return a.free == b.free && a.live == b.live && a.maker == b.maker &&
           a.breakerToMove == b.breakerToMove;
}

// The hash of a key.
struct KH {
    static std::uint64_t rotl(std::uint64_t x, int r) { return (x << r) | (x >> (64 - r)); }
    std::uint64_t operator()(const Key& k) const {
        std::uint64_t y = k.free * 0x9e3779b97f4a7c15ULL;
        y ^= rotl(k.live, 17);
        y ^= rotl(k.maker, 37);
        y ^= k.breakerToMove;
        return y ^ (y >> 32);
    }
};

// Open addressing with linear probing over 8-byte slots, at most 3/4 full; the table
// doubles when that is reached. A slot is 0 when empty, else (tag << 32) | (node + 1).
class TransTable {
  public:
    using Slot = std::uint64_t;
    static_assert(sizeof(Slot) == 8, "a table slot is one 64-bit word");

    // On a hit, adds 1 to ttHits, writes the stored result and returns true.
    bool lookup(const Key& key, Res& out);
    // Stores res under key; res.node must be the node created for the keyed position.
    void store(const Key& key, const Res& res);

    std::size_t size() const { return size_; }
    std::size_t capacity() const { return mask_ + 1; }
    std::size_t bytesReserved() const { return slots_ ? capacity() * sizeof(Slot) : 0; }
    void clear();

  private:
    static std::uint32_t tagOf(const Key& key);
    std::size_t find(const Key& key, std::uint32_t tag) const;  // slot index or npos
    void grow();

    std::unique_ptr<Slot[]> slots_;
    std::size_t mask_ = 0;
    std::size_t size_ = 0;
    int bits_ = 0;
};

extern TransTable TT;
