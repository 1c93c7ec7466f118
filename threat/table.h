// The transposition table of the Maker search: exact positions (Maker's cells, the free
// cells, the side to move) with a proved win (its record and zone) or a failure at a depth
// (Maker found no win within that many moves of Maker's). Buckets of four slots in one
// fixed array, no allocation after construction; a full bucket gives up its shallowest
// failure, else its first slot. Losing an entry costs a search again, never a wrong answer:
// a win's record stays in the tree.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "bitset.h"

namespace threat {

template <class S>
class Table {
  public:
    static constexpr std::uint8_t EMPTY = 0, MAKER_TO_MOVE = 1, BREAKER_TO_MOVE = 2;
    static constexpr std::int32_t FAILED = -1;

    struct Entry {
        S maker{}, free{}, zone{};
        std::int32_t node = FAILED;  // the win's record, FAILED for a failure
        std::uint16_t depth = 0;     // a failure's depth
        std::uint8_t side = EMPTY;
    };

    // 2^bits slots (bits >= 2).
    explicit Table(int bits) : mask_((std::size_t{1} << bits) - 1), slots_(mask_ + 1) {}

    std::size_t slots() const { return slots_.size(); }
    static constexpr std::size_t slotBytes() { return sizeof(Entry); }

    void clear() {
        for (Entry& e : slots_) e.side = EMPTY;
    }

    // The entry of the position, or nullptr.
    const Entry* find(const S& maker, const S& free, bool breakerToMove) const {
        const std::uint8_t side = breakerToMove ? BREAKER_TO_MOVE : MAKER_TO_MOVE;
        const std::size_t b = bucket(maker, free, side);
        for (std::size_t i = 0; i < WAYS; ++i) {
            const Entry& e = slots_[(b + i) & mask_];
            if (e.side == side && e.maker == maker && e.free == free) return &e;
        }
        return nullptr;
    }

    void storeWin(const S& maker, const S& free, bool breakerToMove, std::int32_t node,
                  const S& zone) {
        Entry& e = slotFor(maker, free, breakerToMove);
        e.node = node;
        e.zone = zone;
        e.depth = 0;
    }

    void storeFailure(const S& maker, const S& free, bool breakerToMove, int depth) {
        Entry& e = slotFor(maker, free, breakerToMove);
        if (e.node != FAILED) return;  // a win stands
        if (e.depth < depth) e.depth = static_cast<std::uint16_t>(depth);
    }

  private:
    static constexpr std::size_t WAYS = 4;

    static std::uint64_t mix(std::uint64_t x) {
        x ^= x >> 31;
        x *= 0x7fb5d329728ea185ULL;
        x ^= x >> 27;
        x *= 0x81dadef4bc2dd44dULL;
        return x ^ (x >> 33);
    }
    std::size_t bucket(const S& maker, const S& free, std::uint8_t side) const {
        std::uint64_t h = side;
        for (int i = 0; i < bits::wordsOf<S>(); ++i) {
            h = mix(h ^ bits::wordOf(maker, i));
            h = mix(h ^ (bits::wordOf(free, i) * 0x9e3779b97f4a7c15ULL));
        }
        return static_cast<std::size_t>(h) & mask_;
    }
    // The slot of the position: its own, else an empty one, else the bucket's shallowest
    // failure, else its first slot; reset to the position with no verdict.
    Entry& slotFor(const S& maker, const S& free, bool breakerToMove) {
        const std::uint8_t side = breakerToMove ? BREAKER_TO_MOVE : MAKER_TO_MOVE;
        const std::size_t b = bucket(maker, free, side);
        Entry* victim = nullptr;
        for (std::size_t i = 0; i < WAYS; ++i) {
            Entry& e = slots_[(b + i) & mask_];
            if (e.side == side && e.maker == maker && e.free == free) return e;
            if (e.side == EMPTY) {
                if (victim == nullptr || victim->side != EMPTY) victim = &e;
            } else if (e.node == FAILED && (victim == nullptr ||
                                            (victim->side != EMPTY && (victim->node != FAILED ||
                                                                       e.depth < victim->depth)))) {
                victim = &e;
            }
        }
        if (victim == nullptr) victim = &slots_[b];
        victim->maker = maker;
        victim->free = free;
        victim->side = side;
        victim->node = FAILED;
        victim->depth = 0;
        return *victim;
    }

    std::size_t mask_;
    std::vector<Entry> slots_;
};

}  // namespace threat
