// The tests' own reading and writing of proof files, written from docs/proof-format.md
// alone (no code of the writer, the reader or the checker), so that a round trip through
// it pins the documented layout, and so that tests can edit a real proof and seal it
// again. Versions 1 and 2.
#pragma once

#include <array>
#include <cstdint>
#include <stdexcept>
#include <utility>
#include <vector>

namespace proof_test {

using Bytes = std::vector<std::uint8_t>;
using LineSet = std::array<std::uint64_t, 4>;

struct PNode {
    std::uint8_t kind = 0, flags = 0, move = 255;
    std::uint64_t free = 0, maker = 0, zone = 0, removed = 0;
    LineSet live{};
    std::vector<std::pair<std::uint8_t, std::uint32_t>> children;  // (move, index)
    std::vector<std::pair<std::uint8_t, std::uint8_t>> blocks;
    bool breakerToMove() const { return flags & 1; }
};

struct PFile {
    std::uint32_t version = 1;
    std::int32_t f = 24, g = -1;
    std::uint32_t root = 0;
    // Version 2's board and root position (version 1: 7x7, k = 5, and no position).
    int rows = 7, cols = 7, k = 5;
    std::uint64_t maker = 0, breaker = 0;
    std::uint8_t startFlags = 0;
    std::vector<PNode> nodes;
};

enum : std::uint8_t { MAKER_WIN, ALL_BLOCKED, PAIRING, POTENTIAL, BREAKER_OR, MAKER_AND };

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

// The header's size for the version: 28 bytes, or 56 in version 2.
inline std::size_t headerBytes(std::uint32_t version) {
    return version == 2 ? 56 : 28;
}
// A record's size before its entries: 44 bytes, 8 more per line word past the first.
inline std::size_t recordBytes(int words) {
    return 36 + 8 * static_cast<std::size_t>(words);
}

inline Bytes encode(const PFile& p) {
    const int words = lineWords(p);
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
    }
    for (const PNode& n : p.nodes) {
        const bool inner = n.kind == BREAKER_OR || n.kind == MAKER_AND;
        put(b, n.kind, 1);
        put(b, n.flags, 1);
        put(b, n.move, 1);
        put(b, inner ? n.children.size() : n.blocks.size(), 1);
        put(b, n.free, 8);
        for (int w = 0; w < words; ++w) put(b, n.live[static_cast<std::size_t>(w)], 8);
        for (const std::uint64_t m : {n.maker, n.zone, n.removed}) put(b, m, 8);
        for (const auto& [move, index] : n.children) {
            put(b, move, 1);
            put(b, index, 4);
        }
        for (const auto& [x, y] : n.blocks) {
            put(b, x, 1);
            put(b, y, 1);
        }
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
    }
    const int words = lineWords(p);
    std::size_t at = headerBytes(p.version);
    for (std::uint64_t i = 0; i < count; ++i) {
        PNode n;
        n.kind = static_cast<std::uint8_t>(get(b, at, 1));
        n.flags = static_cast<std::uint8_t>(get(b, at + 1, 1));
        n.move = static_cast<std::uint8_t>(get(b, at + 2, 1));
        const std::uint64_t entries = get(b, at + 3, 1);
        n.free = get(b, at + 4, 8);
        std::size_t m = at + 12;
        for (int w = 0; w < words; ++w, m += 8) n.live[static_cast<std::size_t>(w)] = get(b, m, 8);
        n.maker = get(b, m, 8);
        n.zone = get(b, m + 8, 8);
        n.removed = get(b, m + 16, 8);
        at += recordBytes(words);
        for (std::uint64_t k = 0; k < entries; ++k) {
            if (n.kind == BREAKER_OR || n.kind == MAKER_AND) {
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
    if (at + 8 != b.size()) throw std::runtime_error("bytes after the last record");
    return p;
}

}  // namespace proof_test
