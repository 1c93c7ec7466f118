// A store of failing cores: facts of the form "the lines L have no pairing when at most
// the cells F of their cells are free". Such a fact refutes every position in which the
// lines of L are all live and no cell of L's lines is free outside F: a block covering a
// line of L lies on that line, so a pairing of the position would hold disjoint blocks of
// free cells covering L, all of them inside F. A core is kept as its lines and its fixed
// cells (the cells of its lines outside F); it refutes (live, free) exactly when no line
// of it is dead and no fixed cell of it is free.
//
// The store holds at most CAPACITY cores; once full, each new core takes the place of
// the oldest. Cores are grouped 64 to a chunk and indexed by columns: per chunk one
// word per line (the chunk's cores holding the line) and one per cell (those fixing the
// cell). A query clears, chunk by chunk from the newest, the cores that a dead line or a
// free fixed cell rules out, and moves to the next chunk as soon as none is left; so a
// query costs a few word operations per chunk and never a search.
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
    static constexpr std::size_t BYTES = (sizeof(std::uint64_t) * (MAX_LINES + MAX_CELLS) +
                                          sizeof(std::uint64_t) * W + sizeof(CellSet)) *
                                         CHUNKS;

    // A set of line numbers, bit j of word j / 64 for line j.
    static constexpr int LINE_WORDS = W;
    using LineBits = std::array<std::uint64_t, LINE_WORDS>;

    // True when a stored core refutes the position whose dead lines are `dead` and whose
    // free cells are `free`.
    bool refutes(const LineBits& dead, const CellSet& free) const {
        if (stored_ == 0) return false;
        LineNumber deadList[MAX_LINES];
        int deadCount = 0;
        for (int w = 0; w < LINE_WORDS; ++w) {
            for (std::uint64_t b = dead[w]; b; b &= b - 1) {
                deadList[deadCount++] = static_cast<LineNumber>(64 * w + lowestBit(b));
            }
        }
        const int chunks = stored_ < CAPACITY ? (stored_ + 63) / 64 : CHUNKS;
        // The newest chunk first: the positions a search meets one after another are
        // alike, so a core that refutes one tends to refute the next.
        int k = static_cast<int>((next_ == 0 ? CAPACITY - 1 : next_ - 1) / 64);
        for (int n = 0; n < chunks; ++n, k = k == 0 ? CHUNKS - 1 : k - 1) {
            // Cores stored one after another are alike too: a dead line or a free fixed
            // cell common to all cores of the chunk rules the chunk out at once.
            const Common& common = common_[k];
            bool out = any(common.fixed & free);
            for (int w = 0; w < LINE_WORDS; ++w) out = out || (common.lines[w] & dead[w]) != 0;
            if (out) continue;
            const std::uint64_t* words = chunk(k);
            std::uint64_t alive = occupied(k);
            for (int i = 0; i < deadCount && alive; ++i) alive &= ~words[deadList[i]];
            for (CellSet f = free; f && alive; f = withoutLowest(f)) {
                alive &= ~words[MAX_LINES + lowestMember(f)];
            }
            if (alive) return true;
        }
        return false;
    }

    // Stores the core with the lines `lines` (line numbers, `lineCount` of them) and the
    // fixed cells `fixed`, in place of the oldest when the store is full.
    void insert(const LineNumber* lines, int lineCount, const CellSet& fixed) {
        if (!words_) {
            words_.reset(new std::uint64_t[(MAX_LINES + MAX_CELLS) * CHUNKS]());
            common_.reset(new Common[CHUNKS]());
        }
        const int k = next_ / 64;
        const std::uint64_t bit = std::uint64_t{1} << (next_ % 64);
        std::uint64_t* words = chunk(k);
        for (int i = 0; i < MAX_LINES + MAX_CELLS; ++i) words[i] &= ~bit;
        for (int i = 0; i < lineCount; ++i) words[lines[i]] |= bit;
        for (CellSet f = fixed; f; f = withoutLowest(f)) words[MAX_LINES + lowestMember(f)] |= bit;
        next_ = next_ + 1 == CAPACITY ? 0 : next_ + 1;
        if (stored_ < CAPACITY) ++stored_;
        // The lines and fixed cells that every core of the chunk has.
        const std::uint64_t held = occupied(k);
        Common& common = common_[k];
        common = Common{};
        for (int j = 0; j < MAX_LINES; ++j) {
            if ((words[j] & held) == held) common.lines[j / 64] |= std::uint64_t{1} << (j % 64);
        }
        for (int c = 0; c < MAX_CELLS; ++c) {
            if ((words[MAX_LINES + c] & held) == held) common.fixed |= cellBit<CellSet>(c);
        }
    }
    int size() const { return stored_; }

  private:
    std::uint64_t* chunk(int k) const { return words_.get() + (MAX_LINES + MAX_CELLS) * k; }
    // The slots of chunk k that hold a core. Slots fill in order, so only the chunk being
    // filled for the first time is partly empty.
    std::uint64_t occupied(int k) const {
        if (stored_ == CAPACITY || k < stored_ / 64) return ~std::uint64_t{0};
        return (std::uint64_t{1} << (stored_ % 64)) - 1;
    }

    struct Common {
        LineBits lines{};
        CellSet fixed = 0;
    };

    std::unique_ptr<std::uint64_t[]> words_;
    std::unique_ptr<Common[]> common_;
    int next_ = 0;    // the slot the next core goes to
    int stored_ = 0;  // cores held
};

}  // namespace engine
