// The positions whose terminal check came out undecided lately, with their move lists. The
// search by cost searches a cut answer again in the next round, and every node of the cut
// part that the table did not decide is expanded again: its terminal check (a pairing test
// that failed, often after an existence decision) and its move list are made once more.
// Both are functions of the position alone (the terminal check's of its options as well),
// so the search keeps the latest of them in a cache of fixed size and takes them from it.
//
// The cache is direct-mapped: a position's slot holds its own facts or another
// position's, which a new fact replaces. A fact is only ever read for the position it
// was found for, so what the cache holds changes the time a search takes and nothing else.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "moves.h"
#include "state.h"

namespace engine {

template <int W, int CW = 1>
class OpenPositions {
  public:
    using StateT = State<W, CW>;
    using MoveList = MoveListOf<CW>;

    // The terminal check's options that change its result: bit 0 with Maker to move, bit
    // 1 taking the existence decision's pairing.
    static unsigned test(bool makerToMove, bool anyPairing) {
        return (makerToMove ? 1u : 0u) | (anyPairing ? 2u : 0u);
    }

    // Whether the terminal check with options `t` was found undecided at s.
    bool undecided(const StateT& s, unsigned t) const {
        const Entry* e = find(s);
        return e != nullptr && (e->undecided >> t & 1u);
    }
    void setUndecided(const StateT& s, unsigned t) { own(s).undecided |= std::uint8_t(1u << t); }

    // The move list of s and the number of free cells it dropped, where known.
    bool moves(const StateT& s, MoveList& out, int& dropped) const {
        const Entry* e = find(s);
        if (e == nullptr || !e->hasMoves) return false;
        out = e->list;
        dropped = e->dropped;
        return true;
    }
    void setMoves(const StateT& s, const MoveList& list, int dropped) {
        Entry& e = own(s);
        e.hasMoves = true;
        e.dropped = static_cast<std::int16_t>(dropped);
        e.list = list;
    }

  private:
    struct Entry {
        CellSetOf<CW> free = 0;
        CellSetOf<CW> maker = 0;
        LineSetOf<W> live{};
        std::uint8_t undecided = 0;  // one bit per option set of the terminal check
        bool hasMoves = false;
        std::int16_t dropped = 0;
        MoveList list{};
    };
    // About 1 MiB of slots, a power of two of them.
    static constexpr std::size_t SLOTS = [] {
        std::size_t n = 1;
        while (2 * n * sizeof(Entry) <= (std::size_t{1} << 20)) n *= 2;
        return n;
    }();

    std::size_t slotOf(const StateT& s) const {
        std::uint64_t h = 0;
        for (int i = 0; i < bits::wordsOf<CellSetOf<CW>>(); ++i) {
            h = (h ^ wordOf(s.free, i)) * 0x9e3779b97f4a7c15ULL;
            h = (h ^ wordOf(s.maker, i)) * 0xc2b2ae3d27d4eb4fULL;
        }
        for (int i = 0; i < bits::wordsOf<LineSetOf<W>>(); ++i) {
            h = (h ^ wordOf(s.live, i)) * 0xff51afd7ed558ccdULL;
        }
        return static_cast<std::size_t>(h >> 32) & (SLOTS - 1);
    }
    static bool holds(const Entry& e, const StateT& s) {
        return e.free == s.free && e.maker == s.maker && e.live == s.live;
    }
    const Entry* find(const StateT& s) const {
        if (!slots_) return nullptr;
        const Entry& e = slots_[slotOf(s)];
        return holds(e, s) ? &e : nullptr;
    }
    // The slot of s, holding facts of s only: another position's are dropped.
    Entry& own(const StateT& s) {
        if (!slots_) slots_.reset(new Entry[SLOTS]());
        Entry& e = slots_[slotOf(s)];
        if (!holds(e, s)) {
            e = Entry{};
            e.free = s.free;
            e.maker = s.maker;
            e.live = s.live;
        }
        return e;
    }

    std::unique_ptr<Entry[]> slots_;
};

}  // namespace engine
