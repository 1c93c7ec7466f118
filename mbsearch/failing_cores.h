// A store of failing cores: facts of the form "the lines L have no pairing when at most
// the cells F of their cells are free". Such a fact refutes every position in which the
// lines of L are all live and no cell of L's lines is free outside F: a block covering a
// line of L lies on that line, so a pairing of the position would hold disjoint blocks of
// free cells covering L, all of them inside F. A core is kept as its lines and its fixed
// cells (the cells of its lines outside F); it refutes (live, free) exactly when no line
// of it is dead and no fixed cell of it is free.
//
// The store holds at most CAPACITY cores; once full, each new core takes the place of
// the oldest. Cores are grouped 64 to a chunk and indexed by columns: per chunk one word
// per line (the chunk's cores holding the line), one per cell they fix (those fixing the
// cell) and one per cell they touch (those with a line through the cell).
//
// A query rules out first the cores with a dead line, for all chunks at once, by cells: a
// cell all of whose lines are dead (one of Breaker's) rules out with its touch word every
// core with a line through it, which are exactly the cores holding one of its lines. A
// position's dead lines are mostly those through Breaker's few cells, so this costs a
// word per chunk and Breaker cell, read in order: a cell's touch words of all chunks lie
// side by side. Then, chunk by chunk from the newest, it clears the cores that a dead line
// through no such cell or a free fixed cell rules out, and moves to the next chunk as soon
// as none is left. So a query costs a few word operations per chunk and never a search.
//
// W is the number of 64-bit words of the search's line sets; lines are named by their
// numbers, of which there may be up to 64 W (a byte each up to 256 lines, 16 bits past
// them). CW is the number of words of its cell sets.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <type_traits>
#include <vector>

#include "state.h"

namespace engine {

template <int W, int CW = 1>
class FailingCores {
  public:
    using CellSet = CellSetOf<CW>;
    static constexpr int MAX_LINES = 64 * W;
    static constexpr int MAX_CELLS = maxCellsOf<CW>();
    using LineNumber = std::conditional_t<(W <= 4), std::uint8_t, std::uint16_t>;
    static constexpr int CHUNKS = 128;
    static constexpr int CAPACITY = CHUNKS * 64;

    // Bytes the store holds once it has taken its first core.
    static constexpr std::size_t BYTES =
        (sizeof(std::uint64_t) * (MAX_LINES + 2 * MAX_CELLS) + sizeof(CellSet)) * CHUNKS;

    // A set of line numbers, bit j of word j / 64 for line j.
    static constexpr int LINE_WORDS = W;
    using LineBits = std::array<std::uint64_t, LINE_WORDS>;

    // Reads the cells of every line, line j's in lineCells[j] (at most MAX_LINES lines).
    explicit FailingCores(const std::vector<CellSet>& lineCells) : lineCells_(lineCells) {
        for (std::size_t j = 0; j < lineCells_.size(); ++j) {
            for (CellSet c = lineCells_[j]; c; c = withoutLowest(c)) {
                cellLines_[static_cast<std::size_t>(lowestMember(c))][j / 64] |= std::uint64_t{1}
                                                                                 << (j % 64);
            }
            onLines_ |= lineCells_[j];
        }
    }

    // True when a stored core refutes the position whose dead lines are `dead` and whose
    // free cells are `free`.
    HOT_POPCNT bool refutes(const LineBits& dead, const CellSet& free) const {
        if (stored_ == 0) return false;
        const int chunks = stored_ < CAPACITY ? (stored_ + 63) / 64 : CHUNKS;
        // The cores of each chunk that no cell ruled out; slots fill in order, so only
        // the chunk being filled for the first time is partly empty.
        std::uint64_t alive[CHUNKS];
        for (int k = 0; k < chunks; ++k) alive[k] = ~std::uint64_t{0};
        if (stored_ % 64 != 0 && stored_ < CAPACITY) {
            alive[stored_ / 64] = (std::uint64_t{1} << (stored_ % 64)) - 1;
        }
        // The cells whose lines are all dead, each taken where it adds a dead line not yet
        // had: those not free first (Breaker's, whose lines are the dead ones as a rule),
        // then the free ones where dead lines are left.
        LineBits rest = dead;
        const auto byCells = [&](CellSet cells) {
            for (; cells; cells = withoutLowest(cells)) {
                const int c = lowestMember(cells);
                const LineBits& on = cellLines_[static_cast<std::size_t>(c)];
                bool inside = true, adds = false;
                for (int w = 0; w < LINE_WORDS; ++w) {
                    inside = inside && (on[w] & ~dead[w]) == 0;
                    adds = adds || (on[w] & rest[w]) != 0;
                }
                if (!inside || !adds) continue;
                for (int w = 0; w < LINE_WORDS; ++w) rest[w] &= ~on[w];
                const std::uint64_t* touch = touch_.get() + std::size_t{CHUNKS} * c;
                for (int k = 0; k < chunks; ++k) alive[k] &= ~touch[k];
            }
        };
        byCells(onLines_ & ~free);
        bool left = false;
        for (int w = 0; w < LINE_WORDS; ++w) left = left || rest[w] != 0;
        if (left) byCells(onLines_ & free);
        LineNumber restList[MAX_LINES];
        int restCount = 0;
        for (int w = 0; w < LINE_WORDS; ++w) {
            for (std::uint64_t b = rest[w]; b; b &= b - 1) {
                restList[restCount++] = static_cast<LineNumber>(64 * w + lowestBit(b));
            }
        }
        // The newest chunk first: the positions a search meets one after another are
        // alike, so a core that refutes one tends to refute the next.
        int k = static_cast<int>((next_ == 0 ? CAPACITY - 1 : next_ - 1) / 64);
        for (int n = 0; n < chunks; ++n, k = k == 0 ? CHUNKS - 1 : k - 1) {
            std::uint64_t live = alive[k];
            if (!live) continue;
            // Cores stored one after another are alike too: a free fixed cell common to
            // all cores of the chunk rules the chunk out at once.
            if (any(commonFixed_[static_cast<std::size_t>(k)] & free)) continue;
            const std::uint64_t* words = chunk(k);
            for (int i = 0; i < restCount && live; ++i) live &= ~words[restList[i]];
            for (CellSet f = free; f && live; f = withoutLowest(f)) {
                live &= ~words[MAX_LINES + lowestMember(f)];
            }
            if (live) return true;
        }
        return false;
    }

    // Stores the core with the lines `lines` (line numbers, `lineCount` of them) and the
    // fixed cells `fixed`, in place of the oldest when the store is full.
    void insert(const LineNumber* lines, int lineCount, const CellSet& fixed) {
        if (!words_) {
            words_.reset(new std::uint64_t[std::size_t{WORDS} * CHUNKS]());
            touch_.reset(new std::uint64_t[std::size_t{MAX_CELLS} * CHUNKS]());
            commonFixed_.reset(new CellSet[CHUNKS]());
        }
        const int k = next_ / 64;
        const std::uint64_t bit = std::uint64_t{1} << (next_ % 64);
        std::uint64_t* words = chunk(k);
        for (int i = 0; i < WORDS; ++i) words[i] &= ~bit;
        for (int c = 0; c < MAX_CELLS; ++c) touch_[std::size_t{CHUNKS} * c + k] &= ~bit;
        CellSet touched = 0;
        for (int i = 0; i < lineCount; ++i) {
            words[lines[i]] |= bit;
            touched |= lineCells_[lines[i]];
        }
        for (CellSet f = fixed; f; f = withoutLowest(f)) words[MAX_LINES + lowestMember(f)] |= bit;
        for (CellSet t = touched; t; t = withoutLowest(t)) {
            touch_[std::size_t{CHUNKS} * lowestMember(t) + k] |= bit;
        }
        next_ = next_ + 1 == CAPACITY ? 0 : next_ + 1;
        if (stored_ < CAPACITY) ++stored_;
        // The fixed cells that every core of the chunk has.
        const std::uint64_t held = stored_ == CAPACITY || k < stored_ / 64
                                       ? ~std::uint64_t{0}
                                       : (std::uint64_t{1} << (stored_ % 64)) - 1;
        CellSet common = 0;
        for (int c = 0; c < MAX_CELLS; ++c) {
            if ((words[MAX_LINES + c] & held) == held) common |= cellBit<CellSet>(c);
        }
        commonFixed_[static_cast<std::size_t>(k)] = common;
    }
    int size() const { return stored_; }

  private:
    // A chunk's words: its line words, then its fixed cells'.
    static constexpr int WORDS = MAX_LINES + MAX_CELLS;
    std::uint64_t* chunk(int k) const { return words_.get() + std::size_t{WORDS} * k; }

    std::vector<CellSet> lineCells_;
    std::array<LineBits, MAX_CELLS> cellLines_{};  // the lines through every cell
    CellSet onLines_ = 0;                          // the cells on some line
    std::unique_ptr<std::uint64_t[]> words_;
    // The touch words, those of cell c for chunks 0 .. CHUNKS - 1 at CHUNKS c onwards.
    std::unique_ptr<std::uint64_t[]> touch_;
    std::unique_ptr<CellSet[]> commonFixed_;
    int next_ = 0;    // the slot the next core goes to
    int stored_ = 0;  // cores held
};

}  // namespace engine
