#include "tt.h"

#include <cassert>
#include <new>

namespace engine {

namespace {
constexpr int INITIAL_BITS = 12;
constexpr std::size_t NPOS = ~std::size_t{0};

template <int W, int CW>
bool nodeHasKey(const Node<W, CW>& n, const Key<W, CW>& key) {
    return n.free == key.free && n.live == key.live && n.maker == key.maker &&
           ((n.flags & NODE_OR_KEY) != 0) == (key.breakerToMove != 0);
}

// The result stored for node i, as the table gives it back.
template <int W, int CW>
ResOf<CW> storedResult(const NodeArray<W, CW>& nodes, std::int32_t i) {
    const Node<W, CW>& n = nodes[static_cast<std::size_t>(i)];
    return ResOf<CW>{(n.flags & NODE_PROVED) != 0, n.zone & n.free, i};
}
}  // namespace

// The slot position is the top bits of the tag, so the table can grow without
// recomputing any key's hash.
template <int W, int CW>
std::uint32_t TransTable<W, CW>::tagOf(const KeyT& key) {
    return static_cast<std::uint32_t>((KH{}(key)*0x9e3779b97f4a7c15ULL) >> 32);
}

template <int W, int CW>
std::size_t TransTable<W, CW>::find(const KeyT& key, std::uint32_t tag) const {
    if (!slots_) return NPOS;
    for (std::size_t i = tag >> (32 - bits_);; i = (i + 1) & mask_) {
        const Slot s = slots_[i];
        if (s == 0) return NPOS;
        if (static_cast<std::uint32_t>(s >> 32) == tag &&
            nodeHasKey(nodes_[static_cast<std::uint32_t>(s) - 1], key)) {
            return i;
        }
    }
}

template <int W, int CW>
bool TransTable<W, CW>::lookup(const KeyT& key, Res& out) {
    const std::size_t i = find(key, tagOf(key));
    if (i == NPOS) return false;
    ++hits_;
    out =
        storedResult(nodes_, static_cast<std::int32_t>(static_cast<std::uint32_t>(slots_[i]) - 1));
    return true;
}

template <int W, int CW>
void TransTable<W, CW>::store(const KeyT& key, const Res& res) {
    Node<W, CW>& n = nodes_[static_cast<std::size_t>(res.node)];
    if (key.breakerToMove) n.flags |= NODE_OR_KEY;
    // The search marks a node proved when it establishes the win, before it stores it.
    assert(nodeHasKey(n, key));
    assert(storedResult(nodes_, res.node).breakerWins == res.breakerWins);
    assert(storedResult(nodes_, res.node).zone == res.zone);
    const std::uint32_t tag = tagOf(key);
    const Slot slot = (static_cast<Slot>(tag) << 32) | (static_cast<std::uint32_t>(res.node) + 1);
    // One walk of the probe chain: it ends at the key's own slot, which is overwritten,
    // or at the empty slot where the key goes.
    if (!slots_ || (size_ + 1) * 4 > capacity() * 3) grow();
    std::size_t i = tag >> (32 - bits_);
    for (; slots_[i] != 0; i = (i + 1) & mask_) {
        if (static_cast<std::uint32_t>(slots_[i] >> 32) == tag &&
            nodeHasKey(nodes_[static_cast<std::uint32_t>(slots_[i]) - 1], key)) {
            slots_[i] = slot;
            return;
        }
    }
    slots_[i] = slot;
    ++size_;
}

template <int W, int CW>
void TransTable<W, CW>::grow() {
    const int bits = slots_ ? bits_ + 1 : INITIAL_BITS;
    // Slot positions come from the 32-bit tag, which bounds the table at 2^32 slots.
    if (bits > 32) throw std::bad_alloc();
    const std::size_t cap = std::size_t{1} << bits;
    std::unique_ptr<Slot[]> next(new Slot[cap]());
    for (std::size_t j = 0; slots_ && j <= mask_; ++j) {
        const Slot s = slots_[j];
        if (s == 0) continue;
        std::size_t i = static_cast<std::uint32_t>(s >> 32) >> (32 - bits);
        while (next[i] != 0) i = (i + 1) & (cap - 1);
        next[i] = s;
    }
    slots_ = std::move(next);
    bits_ = bits;
    mask_ = cap - 1;
}

template <int W, int CW>
void TransTable<W, CW>::clear() {
    slots_.reset();
    mask_ = size_ = 0;
    bits_ = 0;
}

template <int W, int CW>
void TransTable<W, CW>::retainProved() {
    if (!slots_) return;
    // Reinserting the kept slots in their old order rebuilds every probe chain.
    std::unique_ptr<Slot[]> old = std::move(slots_);
    const std::size_t cap = mask_ + 1;
    slots_.reset(new Slot[cap]());
    size_ = 0;
    for (std::size_t j = 0; j < cap; ++j) {
        const Slot s = old[j];
        if (s == 0 || !(nodes_[static_cast<std::uint32_t>(s) - 1].flags & NODE_PROVED)) continue;
        std::size_t i = static_cast<std::uint32_t>(s >> 32) >> (32 - bits_);
        while (slots_[i] != 0) i = (i + 1) & mask_;
        slots_[i] = s;
        ++size_;
    }
}

#define ENGINE_TT(W, CW) template class TransTable<W, CW>;
ENGINE_FOR_EACH_WIDTHS(ENGINE_TT)

}  // namespace engine
