// The tests' own reading and writing of proof files, written from docs/proof-format.md
// alone (no code of the writer, the reader or the checker), so that a round trip through
// it pins the documented layout, and so that tests can edit a real proof and seal it
// again. Versions 1, 2 and 3. A cell set is its first word (cells 0..63, all that boards
// of up to 64 cells have) and its words 1..3 apart (`High`), so that tests on small boards
// use plain words.
#pragma once

#include <array>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "bitset.h"

namespace proof_test {

using Bytes = std::vector<std::uint8_t>;
using LineSet = std::array<std::uint64_t, 4>;
using High = std::array<std::uint64_t, 3>;  // words 1..3 of a cell set
using CellSet = bits::Wide<4>;

inline CellSet joined(std::uint64_t low, const High& high) {
    CellSet s = low;
    for (std::size_t w = 0; w < 3; ++w) s.w[w + 1] = high[w];
    return s;
}
inline void split(const CellSet& s, std::uint64_t& low, High& high) {
    low = s.w[0];
    for (std::size_t w = 0; w < 3; ++w) high[w] = s.w[w + 1];
}

struct PNode {
    std::uint8_t kind = 0, flags = 0;
    // -1: no move, written as the field's all-ones value (255 in versions 1 and 2, 65535
    // in version 3); any other value is written as it stands.
    int move = -1;
    std::uint64_t free = 0, maker = 0, zone = 0, removed = 0;
    High freeHigh{}, makerHigh{}, zoneHigh{}, removedHigh{};
    LineSet live{};
    std::vector<std::pair<std::uint8_t, std::uint32_t>> children;  // (move, index)
    std::vector<std::pair<std::uint8_t, std::uint8_t>> blocks;
    bool breakerToMove() const { return flags & 1; }
};

struct PFile {
    std::uint32_t version = 1;
    std::int32_t f = 24, g = -1;
    std::uint32_t root = 0;
    // Version 2's and 3's board and root position (version 1: 7x7, k = 5, and no position).
    int rows = 7, cols = 7, k = 5;
    std::uint64_t maker = 0, breaker = 0;
    High makerHigh{}, breakerHigh{};
    std::uint8_t startFlags = 0;
    // Version 3: the widths the header states; 0 for those the board implies.
    int statedCellWords = 0, statedLineWords = 0;
    std::vector<PNode> nodes;
    // The provenance block after the last record, written when `hasProvenance` (the start
    // flag START_PROVENANCE is the test's to set, so that the two can disagree).
    bool hasProvenance = false;
    std::string provenance;
};

enum : std::uint8_t {
    MAKER_WIN,
    ALL_BLOCKED,
    PAIRING,
    POTENTIAL,
    BREAKER_OR,
    MAKER_AND,
    // The kinds of a proof that Maker wins.
    MAKER_LINE,
    MAKER_FORK,
    MAKER_MOVE,
    BREAKER_REPLIES,
};
// Start flag: the file proves Maker's win. Record flag of breaker_replies: its first child
// is Breaker's pass.
constexpr std::uint8_t START_MAKER_WINS = 2;
// Start flag: a provenance block follows the last record.
constexpr std::uint8_t START_PROVENANCE = 4;
constexpr std::uint8_t RECORD_PASS = 2;
// Whether a record of the kind holds child entries (the others hold blocks, or nothing).
inline bool childEntries(std::uint8_t kind) {
    return kind == BREAKER_OR || kind == MAKER_AND || kind == MAKER_MOVE || kind == BREAKER_REPLIES;
}

// The number of lines of k cells in the four directions on a rows x cols board.
inline int countLines(int rows, int cols, int k) {
    const auto span = [k](int n) { return n >= k ? n - k + 1 : 0; };
    return rows * span(cols) + cols * span(rows) + 2 * span(rows) * span(cols);
}
// Words of 64 bits a line set takes in a record: at least one.
inline int lineWords(int rows, int cols, int k) {
    const int lines = countLines(rows, cols, k);
    return lines <= 64 ? 1 : (lines + 63) / 64;
}
inline int lineWords(const PFile& p) {
    return p.version == 1 ? 1 : lineWords(p.rows, p.cols, p.k);
}
// Words of 64 bits a cell set takes: 1 in versions 1 and 2, ceil(cells / 64) in version 3.
inline int cellWords(const PFile& p) {
    const int cells = p.rows * p.cols;
    return p.version == 3 && cells > 64 ? (cells + 63) / 64 : 1;
}
// Bytes of a record's move and count fields.
inline int fieldBytes(const PFile& p) {
    return p.version == 3 ? 2 : 1;
}

inline std::uint64_t fnv1a(const Bytes& b, std::size_t n) {
    std::uint64_t h = 0xcbf29ce484222325ULL;
    for (std::size_t i = 0; i < n; ++i) h = (h ^ b[i]) * 0x100000001b3ULL;
    return h;
}

inline std::uint64_t get(const Bytes& b, std::size_t at, int width) {
    if (at + width > b.size()) throw std::runtime_error("proof file cut short");
    std::uint64_t v = 0;
    for (int i = width - 1; i >= 0; --i) v = (v << 8) | b[at + i];
    return v;
}

inline void put(Bytes& b, std::uint64_t v, int width) {
    for (int i = 0; i < width; ++i) b.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

// Replaces the last 8 bytes by the checksum of the rest.
inline void reseal(Bytes& b) {
    const std::uint64_t h = fnv1a(b, b.size() - 8);
    b.resize(b.size() - 8);
    put(b, h, 8);
}

// The header's size for the version: 28 bytes, 56 in version 2, 40 + 16 per cell word in
// version 3.
inline std::size_t headerBytes(const PFile& p) {
    return p.version == 3   ? 40 + 16 * static_cast<std::size_t>(cellWords(p))
           : p.version == 2 ? 56
                            : 28;
}
// A record's size before its entries: 44 bytes, 8 more per line word past the first, in
// versions 1 and 2; 6 + 8 per line word + 32 per cell word in version 3.
inline std::size_t recordBytes(const PFile& p) {
    const std::size_t w = static_cast<std::size_t>(lineWords(p));
    return p.version == 3 ? 6 + 8 * w + 32 * static_cast<std::size_t>(cellWords(p)) : 36 + 8 * w;
}
// Words past the four a CellSet holds are 0 (a board past 256 cells is only ever a header
// the reader refuses).
inline void putCells(Bytes& b, const CellSet& s, int words) {
    for (int w = 0; w < words; ++w) put(b, w < 4 ? s.w[static_cast<std::size_t>(w)] : 0, 8);
}
inline CellSet getCells(const Bytes& b, std::size_t at, int words) {
    CellSet s = 0;
    for (int w = 0; w < words && w < 4; ++w)
        s.w[static_cast<std::size_t>(w)] = get(b, at + 8 * w, 8);
    return s;
}

inline Bytes encode(const PFile& p) {
    const int words = lineWords(p), cw = cellWords(p), field = fieldBytes(p);
    Bytes b = {'M', 'B', 'P', 'R', 'O', 'O', 'F', '\n'};
    put(b, p.version, 4);
    put(b, static_cast<std::uint32_t>(p.f), 4);
    put(b, static_cast<std::uint32_t>(p.g), 4);
    put(b, p.nodes.size(), 4);
    put(b, p.root, 4);
    if (p.version == 2) {
        put(b, static_cast<std::uint64_t>(p.rows), 1);
        put(b, static_cast<std::uint64_t>(p.cols), 1);
        put(b, static_cast<std::uint64_t>(p.k), 1);
        put(b, 0, 1);
        put(b, p.maker, 8);
        put(b, p.breaker, 8);
        put(b, p.startFlags, 1);
        put(b, 0, 7);
    } else if (p.version == 3) {
        put(b, static_cast<std::uint64_t>(p.rows), 2);
        put(b, static_cast<std::uint64_t>(p.cols), 2);
        put(b, static_cast<std::uint64_t>(p.k), 2);
        put(b, static_cast<std::uint64_t>(p.statedCellWords ? p.statedCellWords : cw), 1);
        put(b, static_cast<std::uint64_t>(p.statedLineWords ? p.statedLineWords : words), 1);
        put(b, p.startFlags, 1);
        put(b, 0, 3);
        putCells(b, joined(p.maker, p.makerHigh), cw);
        putCells(b, joined(p.breaker, p.breakerHigh), cw);
    }
    for (const PNode& n : p.nodes) {
        const bool inner = childEntries(n.kind);
        put(b, n.kind, 1);
        put(b, n.flags, 1);
        put(b, n.move < 0 ? ~std::uint64_t{0} : static_cast<std::uint64_t>(n.move), field);
        put(b, inner ? n.children.size() : n.blocks.size(), field);
        putCells(b, joined(n.free, n.freeHigh), cw);
        // Words past the tests' four are written 0 (a board with more lines is only ever a
        // header the reader refuses).
        for (int w = 0; w < words; ++w) put(b, w < 4 ? n.live[static_cast<std::size_t>(w)] : 0, 8);
        putCells(b, joined(n.maker, n.makerHigh), cw);
        putCells(b, joined(n.zone, n.zoneHigh), cw);
        putCells(b, joined(n.removed, n.removedHigh), cw);
        for (const auto& [move, index] : n.children) {
            put(b, move, 1);
            put(b, index, 4);
        }
        for (const auto& [x, y] : n.blocks) {
            put(b, x, 1);
            put(b, y, 1);
        }
    }
    if (p.hasProvenance) {
        put(b, p.provenance.size(), 4);
        b.insert(b.end(), p.provenance.begin(), p.provenance.end());
    }
    put(b, 0, 8);
    reseal(b);
    return b;
}

// Reads a well-formed file (the tests only decode what a writer wrote).
inline PFile decode(const Bytes& b) {
    PFile p;
    p.version = static_cast<std::uint32_t>(get(b, 8, 4));
    p.f = static_cast<std::int32_t>(get(b, 12, 4));
    p.g = static_cast<std::int32_t>(get(b, 16, 4));
    const std::uint64_t count = get(b, 20, 4);
    p.root = static_cast<std::uint32_t>(get(b, 24, 4));
    if (p.version == 2) {
        p.rows = static_cast<int>(get(b, 28, 1));
        p.cols = static_cast<int>(get(b, 29, 1));
        p.k = static_cast<int>(get(b, 30, 1));
        p.maker = get(b, 32, 8);
        p.breaker = get(b, 40, 8);
        p.startFlags = static_cast<std::uint8_t>(get(b, 48, 1));
    } else if (p.version == 3) {
        p.rows = static_cast<int>(get(b, 28, 2));
        p.cols = static_cast<int>(get(b, 30, 2));
        p.k = static_cast<int>(get(b, 32, 2));
        p.statedCellWords = static_cast<int>(get(b, 34, 1));
        p.statedLineWords = static_cast<int>(get(b, 35, 1));
        p.startFlags = static_cast<std::uint8_t>(get(b, 36, 1));
        split(getCells(b, 40, cellWords(p)), p.maker, p.makerHigh);
        split(getCells(b, 40 + 8 * static_cast<std::size_t>(cellWords(p)), cellWords(p)), p.breaker,
              p.breakerHigh);
    }
    const int words = lineWords(p), cw = cellWords(p), field = fieldBytes(p);
    const std::uint64_t none = field == 2 ? 0xffff : 0xff;
    std::size_t at = headerBytes(p);
    for (std::uint64_t i = 0; i < count; ++i) {
        PNode n;
        n.kind = static_cast<std::uint8_t>(get(b, at, 1));
        n.flags = static_cast<std::uint8_t>(get(b, at + 1, 1));
        const std::uint64_t move = get(b, at + 2, field);
        n.move = move == none ? -1 : static_cast<int>(move);
        const std::uint64_t entries = get(b, at + 2 + field, field);
        std::size_t m = at + 2 + 2 * static_cast<std::size_t>(field);
        split(getCells(b, m, cw), n.free, n.freeHigh);
        m += 8 * static_cast<std::size_t>(cw);
        for (int w = 0; w < words; ++w, m += 8) {
            const std::uint64_t v = get(b, m, 8);
            if (w < 4) n.live[static_cast<std::size_t>(w)] = v;
        }
        split(getCells(b, m, cw), n.maker, n.makerHigh);
        split(getCells(b, m + 8 * cw, cw), n.zone, n.zoneHigh);
        split(getCells(b, m + 16 * cw, cw), n.removed, n.removedHigh);
        at += recordBytes(p);
        for (std::uint64_t k = 0; k < entries; ++k) {
            if (childEntries(n.kind)) {
                n.children.emplace_back(static_cast<std::uint8_t>(get(b, at, 1)),
                                        static_cast<std::uint32_t>(get(b, at + 1, 4)));
                at += 5;
            } else {
                n.blocks.emplace_back(static_cast<std::uint8_t>(get(b, at, 1)),
                                      static_cast<std::uint8_t>(get(b, at + 1, 1)));
                at += 2;
            }
        }
        p.nodes.push_back(std::move(n));
    }
    if (p.version != 1 && (p.startFlags & START_PROVENANCE)) {
        const std::size_t length = static_cast<std::size_t>(get(b, at, 4));
        p.hasProvenance = true;
        p.provenance.assign(b.begin() + static_cast<std::ptrdiff_t>(at + 4),
                            b.begin() + static_cast<std::ptrdiff_t>(at + 4 + length));
        at += 4 + length;
    }
    if (at + 8 != b.size()) throw std::runtime_error("bytes after the last record");
    return p;
}

}  // namespace proof_test
