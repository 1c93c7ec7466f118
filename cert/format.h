// The layout of a proof file, shared by the program that writes proofs and the one that
// checks them. docs/proof-format.md describes it in full. Every number is little-endian
// and written byte by byte; nothing here depends on the prover's own records.
#pragma once

#include <cstddef>
#include <cstdint>

namespace proof_format {

// Header: magic text, version, the start (f, g), the node count and the root's index.
// Version 1 (7x7, lines of five) ends there. Version 2 goes on with the board (rows,
// columns, line length k, a zero byte) and the root position (Maker's and Breaker's
// cells, and a flags byte whose bit 0 says Breaker is to move, then seven zero bytes); its
// f and g are -1 where the start is a position rather than Maker's first cell f (and
// Breaker's answer g).
constexpr std::uint8_t MAGIC[8] = {'M', 'B', 'P', 'R', 'O', 'O', 'F', '\n'};
constexpr std::uint32_t VERSION_1 = 1;
constexpr std::uint32_t VERSION_2 = 2;
// What the writer writes unless told otherwise: version 1 for the 7x7 board with k = 5 and
// a start (f, g) until the tests' own decoder reads version 2; every other board and
// start is written as version 2.
constexpr std::uint32_t VERSION = VERSION_2;  // what the writer writes
constexpr std::size_t HEADER_BYTES = 28;      // version 1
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

// Node record: kind, flags, move, entry count, then the masks: free, live, maker, zone,
// removed. Every mask is 8 bytes except live, a set of lines, which takes 8 bytes per 64
// lines of the board (W words, W = ceil(lines / 64), at least 1): 44 bytes for W = 1, as
// in version 1, where W is always 1.
constexpr std::size_t NODE_BYTES = 44;  // for W = 1
constexpr std::size_t NODE_KIND = 0;
constexpr std::size_t NODE_FLAGS = 1;
constexpr std::size_t NODE_MOVE = 2;
constexpr std::size_t NODE_COUNT = 3;
constexpr std::size_t NODE_FREE = 4;
constexpr std::size_t NODE_LIVE = 12;
constexpr std::size_t NODE_MAKER =
    20;  // these three move by 8 bytes per word of live past the first
constexpr std::size_t NODE_ZONE = 28;
constexpr std::size_t NODE_REMOVED = 36;
inline std::size_t nodeBytes(int lineWords) {
    return NODE_BYTES + 8 * static_cast<std::size_t>(lineWords - 1);
}

// Entries after a node record: children of inner nodes (move, child index), blocks of
// pairing terminals (two cells).
constexpr std::size_t CHILD_BYTES = 5;
constexpr std::size_t BLOCK_BYTES = 2;
constexpr std::size_t CHECKSUM_BYTES = 8;

constexpr std::uint8_t FLAG_BREAKER_TO_MOVE = 1;
constexpr std::uint8_t NO_MOVE = 255;
// The most entries a record may hold on a board of `cells` cells: a child per free cell,
// a block per two (version 1: 49 and 24).
constexpr int maxChildren(int cells) {
    return cells;
}
constexpr int maxBlocks(int cells) {
    return cells / 2;
}

// Kind codes.
constexpr std::uint8_t KIND_MAKER_WIN = 0;
constexpr std::uint8_t KIND_ALL_BLOCKED = 1;
constexpr std::uint8_t KIND_PAIRING = 2;
constexpr std::uint8_t KIND_POTENTIAL = 3;
constexpr std::uint8_t KIND_BREAKER_OR = 4;
constexpr std::uint8_t KIND_MAKER_AND = 5;
constexpr std::uint8_t KIND_COUNT = 6;

constexpr const char* KIND_NAMES[KIND_COUNT] = {"maker_win",        "all_blocked",
                                                "pairing_terminal", "potential_terminal",
                                                "breaker_or",       "maker_and"};

// FNV-1a over 64 bits. Each step is a bijection of the running value, so changing any
// single byte always changes the result, and so does cutting bytes off the end.
constexpr std::uint64_t FNV_OFFSET = 0xcbf29ce484222325ULL;
constexpr std::uint64_t FNV_PRIME = 0x100000001b3ULL;
inline std::uint64_t fnv1a(std::uint64_t h, const std::uint8_t* p, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) h = (h ^ p[i]) * FNV_PRIME;
    return h;
}

}  // namespace proof_format
