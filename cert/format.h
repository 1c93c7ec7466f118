// The layout of a proof file, shared by every program that writes proofs and every one
// that reads them. docs/proof-format.md describes it in full. Every number is
// little-endian and written byte by byte; nothing here depends on the search's records.
#pragma once

#include <cstddef>
#include <cstdint>

namespace proof_format {

// Header: magic text, version, the start (f, g), the node count and the root's index.
// Version 1 (7x7, lines of five) ends there. Version 2 goes on with the board (rows,
// columns, line length k, a zero byte) and the root position (Maker's and Breaker's
// cells, and a flags byte whose bit 0 says Breaker is to move, then seven zero bytes); its
// f and g are -1 where the start is a position rather than Maker's first cell f (and
// Breaker's answer g). Versions 1 and 2 hold boards of up to 64 cells, every cell set in
// one 8-byte word. Version 3 holds any board of up to 256 cells: its header names the
// board in 16-bit fields and the widths it implies (cell words, line words), and its cell
// sets take as many 8-byte words as the board's cells need.
constexpr std::uint8_t MAGIC[8] = {'M', 'B', 'P', 'R', 'O', 'O', 'F', '\n'};
constexpr std::uint32_t VERSION_1 = 1;
constexpr std::uint32_t VERSION_2 = 2;
constexpr std::uint32_t VERSION_3 = 3;
// Version 4, the compact one (any board of up to 256 cells): version 3's header with the
// count of reference targets after it, then the records in pre-order, parent before
// children, storing only what the checker cannot derive (cert/compact.h), the whole body
// one zstd frame, then the checksum. Readers expand it into the version 2 or 3 file it
// stands for.
constexpr std::uint32_t VERSION_4 = 4;
// Version 4 from byte 40 + 16 C on: the number of records that later records reference.
constexpr std::size_t TARGETS_BYTES = 4;
// Version 4 record byte: the kind in bits 0 to 3, then these.
constexpr std::uint8_t COMPACT_PASS = 0x10;    // a breaker_replies record's first child passes
constexpr std::uint8_t COMPACT_TARGET = 0x20;  // a later record references this one
constexpr std::uint8_t COMPACT_EXTRA = 0x40;   // zone cells beyond what the rules give follow
// The record's removed cells (and so its zone's cells outside its position) follow: a
// number n, 0 for those the reduction took out on the edge that first reached it, else n
// cells; without the bit, none.
constexpr std::uint8_t COMPACT_REMOVED = 0x80;
// The most records a version 4 body of n compressed bytes may announce: 64 per byte.
constexpr std::uint64_t COMPACT_RECORDS_PER_BYTE = 64;
// What the writer writes unless told otherwise for a board of up to 64 cells (boards past
// 64 cells always get version 3).
constexpr std::uint32_t VERSION = VERSION_2;
// The most cells a version 1 or 2 file's board has.
constexpr int NARROW_CELLS = 64;
constexpr std::size_t HEADER_BYTES = 28;  // version 1
constexpr std::size_t HEADER_VERSION = 8;
constexpr std::size_t HEADER_F = 12;
constexpr std::size_t HEADER_G = 16;
constexpr std::size_t HEADER_COUNT = 20;
constexpr std::size_t HEADER_ROOT = 24;
constexpr std::size_t HEADER2_BYTES = 56;  // version 2
constexpr std::size_t HEADER2_ROWS = 28;
constexpr std::size_t HEADER2_COLS = 29;
constexpr std::size_t HEADER2_K = 30;
constexpr std::size_t HEADER2_MAKER = 32;
constexpr std::size_t HEADER2_BREAKER = 40;
constexpr std::size_t HEADER2_FLAGS = 48;
// Version 3: rows, columns and k in two bytes each, the cell words and line words the
// board implies (one byte each), the flags, three zero bytes, then Maker's and Breaker's
// cells in 8 bytes per cell word each.
constexpr std::size_t HEADER3_ROWS = 28;
constexpr std::size_t HEADER3_COLS = 30;
constexpr std::size_t HEADER3_K = 32;
constexpr std::size_t HEADER3_CELL_WORDS = 34;
constexpr std::size_t HEADER3_LINE_WORDS = 35;
constexpr std::size_t HEADER3_FLAGS = 36;
constexpr std::size_t HEADER3_MAKER = 40;
constexpr std::size_t header3Bytes(int cellWords) {
    return HEADER3_MAKER + 16 * static_cast<std::size_t>(cellWords);
}

// Node record, versions 1 and 2: kind, flags, move, entry count (one byte each), then the
// masks free, live, maker, zone, removed. Every cell mask is 8 bytes; live, a set of
// lines, takes 8 bytes per 64 lines of the board (W words, W = ceil(lines / 64), at least
// 1): 44 bytes for W = 1, as in version 1, where W is always 1.
constexpr std::size_t NODE_BYTES = 44;  // versions 1 and 2, W = 1
constexpr std::size_t NODE_KIND = 0;
constexpr std::size_t NODE_FLAGS = 1;
constexpr std::size_t NODE_MOVE = 2;
constexpr std::size_t NODE_COUNT = 3;
constexpr std::size_t NODE_FREE = 4;
constexpr std::size_t NODE_LIVE = 12;
// These three move by 8 bytes per word of live past the first.
constexpr std::size_t NODE_MAKER = 20;
constexpr std::size_t NODE_ZONE = 28;
constexpr std::size_t NODE_REMOVED = 36;
inline std::size_t nodeBytes(int lineWords) {
    return NODE_BYTES + 8 * static_cast<std::size_t>(lineWords - 1);
}
// Version 3: kind and flags (one byte each), move and entry count (two bytes each), then
// free (8 C bytes), live (8 W), maker, zone, removed (8 C each), C the cell words.
constexpr std::size_t NODE3_MOVE = 2;
constexpr std::size_t NODE3_COUNT = 4;
constexpr std::size_t NODE3_FREE = 6;

// Entries after a node record: children of inner nodes (move, child index), blocks of
// pairing terminals (two cells). The same in every version: a cell fits a byte on any
// board of up to 256 cells.
constexpr std::size_t CHILD_BYTES = 5;
constexpr std::size_t BLOCK_BYTES = 2;
constexpr std::size_t CHECKSUM_BYTES = 8;

constexpr std::uint8_t FLAG_BREAKER_TO_MOVE = 1;
// Start flags (versions 2 and 3): the file proves that Maker wins; without it, that
// Breaker wins.
constexpr std::uint8_t FLAG_MAKER_WINS = 2;
// Start flag (versions 2 and 3): a provenance block follows the last record, before the
// checksum: a 4-byte length L and L bytes of UTF-8 text without NUL, naming what wrote
// the file. The checksum covers it; the proof does not depend on it.
constexpr std::uint8_t FLAG_PROVENANCE = 4;
constexpr std::size_t PROVENANCE_LENGTH_BYTES = 4;
constexpr std::size_t MAX_PROVENANCE_BYTES = 65536;
// Record flags: a breaker_replies record's first child entry is Breaker's pass (its move
// byte 0): the same position with Maker to move.
constexpr std::uint8_t FLAG_PASS = 2;
// The move field of a record that records no move: 255 in versions 1 and 2 (no cell of a
// board of up to 64 cells), 65535 in version 3 (cell 255 is a cell of a 256-cell board).
constexpr std::uint8_t NO_MOVE = 255;
constexpr std::uint16_t NO_MOVE_3 = 0xffff;
// The most entries a record may hold on a board of `cells` cells: a child per free cell,
// a block per two (version 1: 49 and 24).
constexpr int maxChildren(int cells) {
    return cells;
}
constexpr int maxBlocks(int cells) {
    return cells / 2;
}

// Where a version's fields lie, for a board of `cellWords` cell words and `lineWords`
// line words: what a version implies about the widths. Versions 1 and 2 have cellWords 1.
struct Layout {
    std::uint32_t version = VERSION_2;
    int cellWords = 1, lineWords = 1;
    std::size_t header = HEADER2_BYTES;  // header bytes
    std::size_t record = NODE_BYTES;     // fixed record bytes, before the entries
    std::size_t move = NODE_MOVE, count = NODE_COUNT;
    int fieldBytes = 1;  // of move and count
    std::size_t free = NODE_FREE, live = NODE_LIVE, maker = NODE_MAKER, zone = NODE_ZONE,
                removed = NODE_REMOVED;
    std::uint32_t noMove = NO_MOVE;
};
inline Layout layoutOf(std::uint32_t version, int cellWords, int lineWords) {
    Layout l;
    l.version = version;
    const bool wide = version == VERSION_3 || version == VERSION_4;
    l.cellWords = wide ? cellWords : 1;
    l.lineWords = lineWords;
    const std::size_t c = 8 * static_cast<std::size_t>(l.cellWords);
    const std::size_t w = 8 * static_cast<std::size_t>(lineWords);
    if (wide) {
        l.header = header3Bytes(l.cellWords);
        l.move = NODE3_MOVE;
        l.count = NODE3_COUNT;
        l.fieldBytes = 2;
        l.free = NODE3_FREE;
        l.noMove = NO_MOVE_3;
    } else {
        l.header = version == VERSION_1 ? HEADER_BYTES : HEADER2_BYTES;
    }
    l.live = l.free + c;
    l.maker = l.live + w;
    l.zone = l.maker + c;
    l.removed = l.zone + c;
    l.record = l.removed + c;
    return l;
}
// The version the writers give a board of `cells` cells: `wanted` (1 or 2, as asked for
// by the writer's caller) up to 64 cells, 3 past them.
constexpr std::uint32_t versionFor(int cells, std::uint32_t wanted) {
    return cells > NARROW_CELLS ? VERSION_3 : wanted;
}

// Kind codes.
constexpr std::uint8_t KIND_MAKER_WIN = 0;
constexpr std::uint8_t KIND_ALL_BLOCKED = 1;
constexpr std::uint8_t KIND_PAIRING = 2;
constexpr std::uint8_t KIND_POTENTIAL = 3;
constexpr std::uint8_t KIND_BREAKER_OR = 4;
constexpr std::uint8_t KIND_MAKER_AND = 5;
// The kinds of a proof that Maker wins (a file whose start flags hold FLAG_MAKER_WINS):
// a line Maker owns or completes with the move, two lines one cell short on different
// cells with Breaker to move, Maker's move, and Breaker's replies.
constexpr std::uint8_t KIND_MAKER_LINE = 6;
constexpr std::uint8_t KIND_MAKER_FORK = 7;
constexpr std::uint8_t KIND_MAKER_MOVE = 8;
constexpr std::uint8_t KIND_BREAKER_REPLIES = 9;
constexpr std::uint8_t KIND_COUNT = 10;

constexpr const char* KIND_NAMES[KIND_COUNT] = {
    "maker_win", "all_blocked", "pairing_terminal", "potential_terminal", "breaker_or",
    "maker_and", "maker_line",  "maker_fork",       "maker_move",         "breaker_replies"};

// Whether a record of `kind` holds child entries (moves and record indices) or block
// entries (pairs of cells); the other kinds hold none.
constexpr bool hasChildEntries(std::uint8_t kind) {
    return kind == KIND_BREAKER_OR || kind == KIND_MAKER_AND || kind == KIND_MAKER_MOVE ||
           kind == KIND_BREAKER_REPLIES;
}
constexpr bool hasBlockEntries(std::uint8_t kind) {
    return kind == KIND_PAIRING || kind == KIND_MAKER_FORK;
}
// Whether a kind belongs to a proof that Maker wins.
constexpr bool isMakerProofKind(std::uint8_t kind) {
    return kind >= KIND_MAKER_LINE && kind < KIND_COUNT;
}

// FNV-1a over 64 bits. Each step is a bijection of the running value, so changing any
// single byte always changes the result, and so does cutting bytes off the end.
constexpr std::uint64_t FNV_OFFSET = 0xcbf29ce484222325ULL;
constexpr std::uint64_t FNV_PRIME = 0x100000001b3ULL;
inline std::uint64_t fnv1a(std::uint64_t h, const std::uint8_t* p, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) h = (h ^ p[i]) * FNV_PRIME;
    return h;
}

// Little-endian reads of n bytes.
inline std::uint64_t readLE(const std::uint8_t* p, int n) {
    std::uint64_t v = 0;
    for (int i = n - 1; i >= 0; --i) v = (v << 8) | p[i];
    return v;
}

}  // namespace proof_format
