// Proof-tree nodes: every position the search decides or expands is appended to its
// NODES and named by its index for the rest of the run. Nodes are never moved or removed,
// but a search call may append, so code that fills in a node after a child search finds
// it again by index and never holds a reference across such a call.
#pragma once

#include <cstdint>
#include <type_traits>

#include "chunked.h"
#include "kind.h"
#include "state.h"

namespace engine {

using cert::isTerminal;
using cert::Kind;
using cert::kindText;

// The number of a node's children or blocks: a byte where the board has at most 64 cells,
// 16 bits past them (a node on 256 free cells may have 256 children).
template <int CW>
using ChildCount = std::conditional_t<CW == 1, std::uint8_t, std::uint16_t>;

// A node in 40 + 8W bytes for CW = 1 (48 for W = 1), 32 CW + 8W + 16 past that. The
// position is kept as its masks, with whose turn it is in `flags`, so no padding is spent
// on a bool. Children and pairing blocks live in the search's arrays CHILDREN and BLOCKS;
// a node names its run there by the first index and a count (an inner node has children
// and no blocks, a pairing terminal blocks and no children, so one index serves both).
template <int W, int CW = 1>
struct Node {
    CellSetOf<CW> free = 0;  // the position the node stands for ...
    LineSetOf<W> live{};
    CellSetOf<CW> maker = 0;    // ... whose side to move is NODE_BREAKER_TO_MOVE in flags
    CellSetOf<CW> zone = 0;     // relevance zone of a Breaker win at this node
    CellSetOf<CW> removed = 0;  // cells taken out by the reduction (maker_and only)
    std::uint32_t first = 0;    // first entry in CHILDREN (inner nodes) or BLOCKS (pairings)
    ChildCount<CW> count = 0;   // number of children or blocks
    Kind kind = Kind::maker_win;
    CellIndex<CW> move = -1;  // Breaker's winning move at a breaker_or node, else -1
    std::uint8_t flags = 0;   // NODE_BREAKER_TO_MOVE, NODE_PROVED, NODE_OR_KEY

    State<W, CW> state() const { return State<W, CW>{free, live, maker, (flags & 1) != 0}; }
};

constexpr std::uint8_t NODE_BREAKER_TO_MOVE = 1;  // the recorded position has Breaker to move
constexpr std::uint8_t NODE_PROVED = 2;           // the search established a Breaker win here
constexpr std::uint8_t NODE_OR_KEY = 4;           // the node's table key is an OR node's

static_assert(sizeof(Node<1>) == 48, "Node<1> is 48 bytes: five masks, an index and four bytes");
static_assert(sizeof(Node<2>) == 56 && sizeof(Node<3>) == 64 && sizeof(Node<4>) == 72,
              "a node grows by 8 bytes per word of its line set");
static_assert(sizeof(Node<3, 2>) == 64 + 24 + 16 && sizeof(Node<9, 4>) == 128 + 72 + 16 &&
                  sizeof(Node<16, 4>) == 128 + 128 + 16,
              "past 64 cells a node is four cell sets, its line set and 16 bytes");

// A children entry: the move's cell in the low 32 bits, the child's node index (or -2
// for a call cut by a limit) in the high 32 bits.
using ChildEntry = std::uint64_t;
inline ChildEntry childEntry(std::int32_t move, std::int32_t node) {
    return (static_cast<std::uint64_t>(static_cast<std::uint32_t>(node)) << 32) |
           static_cast<std::uint32_t>(move);
}
inline std::int32_t childMove(ChildEntry e) {
    return static_cast<std::int32_t>(e & 0xffffffffu);
}
inline std::int32_t childNode(ChildEntry e) {
    return static_cast<std::int32_t>(e >> 32);
}

// A pairing block: its two cells, the smaller first (cells up to 255 past 64 cells).
template <int CW>
struct BlockOf {
    using Cell = std::conditional_t<CW == 1, std::int8_t, std::uint8_t>;
    Cell a, b;
};
using Block = BlockOf<1>;

template <int W, int CW = 1>
using NodeArray = ChunkedArray<Node<W, CW>, 16>;
using ChildArray = ChunkedArray<ChildEntry, 16>;
template <int CW>
using BlockArrayOf = ChunkedArray<BlockOf<CW>, 16>;
using BlockArray = BlockArrayOf<1>;

}  // namespace engine
