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

#include "nodes.h"
#include "state.h"

namespace engine {

template <int W, int CW = 1>
struct Key {
    CellSetOf<CW> free = 0;
    LineSetOf<W> live{};
    CellSetOf<CW> maker = 0;
    std::uint8_t breakerToMove = 0;  // 1 for an OR node's entry, 0 for an AND node's
};

template <int W, int CW>
bool operator==(const Key<W, CW>& a, const Key<W, CW>& b) {
    return a.free == b.free && a.live == b.live && a.maker == b.maker &&
           a.breakerToMove == b.breakerToMove;
}

// The hash of a key. The words of a wide line set past the first are rotated further;
// so are the words of a wide cell set, each multiplied first (for one word of each, the
// hash of the boards of at most 64 cells as it always was).
struct KH {
    static std::uint64_t rotl(std::uint64_t x, int r) { return (x << r) | (x >> (64 - r)); }
    template <int W, int CW>
    std::uint64_t operator()(const Key<W, CW>& k) const {
        std::uint64_t y = wordOf(k.free, 0) * 0x9e3779b97f4a7c15ULL;
        for (int i = 1; i < CW; ++i) y ^= rotl(wordOf(k.free, i) * 0x9e3779b97f4a7c15ULL, 7 * i);
        y ^= rotl(wordOf(k.live, 0), 17);
        for (int i = 1; i < W; ++i) y ^= rotl(wordOf(k.live, i), (17 + 11 * i) % 63);
        y ^= rotl(wordOf(k.maker, 0), 37);
        for (int i = 1; i < CW; ++i)
            y ^= rotl(wordOf(k.maker, i) * 0xc2b2ae3d27d4eb4fULL, 37 + 5 * i);
        y ^= k.breakerToMove;
        return y ^ (y >> 32);
    }
};

// Open addressing with linear probing over 8-byte slots, at most 3/4 full; the table
// doubles when that is reached. A slot is 0 when empty, else (tag << 32) | (node + 1).
// The table reads the nodes of the search that owns it and counts hits in its ttHits.
template <int W, int CW = 1>
class TransTable {
  public:
    using Slot = std::uint64_t;
    static_assert(sizeof(Slot) == 8, "a table slot is one 64-bit word");

    using Res = ResOf<CW>;
    using KeyT = Key<W, CW>;

    TransTable(NodeArray<W, CW>& nodes, std::int64_t& hits) : nodes_(nodes), hits_(hits) {}
    TransTable(const TransTable&) = delete;
    TransTable& operator=(const TransTable&) = delete;

    // On a hit, adds 1 to ttHits, writes the stored result and returns true.
    bool lookup(const KeyT& key, Res& out);
    // Stores res under key; res.node must be the node created for the keyed position.
    void store(const KeyT& key, const Res& res);

    std::size_t size() const { return size_; }
    std::size_t capacity() const { return mask_ + 1; }
    std::size_t bytesReserved() const { return slots_ ? capacity() * sizeof(Slot) : 0; }
    void clear();
    // Drops every entry whose node is not a proved Breaker win.
    void retainProved();

  private:
    static std::uint32_t tagOf(const KeyT& key);
    std::size_t find(const KeyT& key, std::uint32_t tag) const;  // slot index or npos
    void grow();

    NodeArray<W, CW>& nodes_;
    std::int64_t& hits_;
    std::unique_ptr<Slot[]> slots_;
    std::size_t mask_ = 0;
    std::size_t size_ = 0;
    int bits_ = 0;
};

}  // namespace engine
