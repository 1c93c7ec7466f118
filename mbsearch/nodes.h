// Proof-tree nodes: every position the search decides or expands is appended to NODES
// and named by its index for the rest of the run. Nodes are never moved or removed, but
// a search call may append, so code that fills in a node after a child search finds it
// again by index and never holds a reference across such a call.
#pragma once

#include <cstdint>
#include <string_view>

#include "chunked.h"
#include "core.h"

enum class Kind : std::uint8_t {
    maker_win,
    all_blocked,
    pairing_terminal,
    potential_terminal,
    breaker_or,
    maker_and,
};

// The kind's text, as reports and proofs name it.
std::string_view kindText(Kind k);

// A node in 48 bytes. The position is kept as its three masks, with whose turn it is in
// `flags`, so no padding is spent on a bool. Children and pairing blocks live in the
// shared arrays CHILDREN and BLOCKS; a node names its run there by the first index and a
// count (an inner node has children and no blocks, a pairing terminal blocks and no
// children, so one index serves both).
struct Node {
    CellSet free = 0;  // the position the node stands for ...
    LineSet live = 0;
    CellSet maker = 0;        // ... whose side to move is NODE_BREAKER_TO_MOVE in flags
    CellSet zone = 0;         // relevance zone of a Breaker win at this node
    CellSet removed = 0;      // cells taken out by the reduction (maker_and only)
    std::uint32_t first = 0;  // first entry in CHILDREN (inner nodes) or BLOCKS (pairings)
    std::uint8_t count = 0;   // number of children or blocks
    Kind kind = Kind::maker_win;
    std::int8_t move = -1;   // Breaker's winning move at a breaker_or node, else -1
    std::uint8_t flags = 0;  // NODE_BREAKER_TO_MOVE, NODE_PROVED, NODE_OR_KEY

    State state() const { return State{free, live, maker, (flags & 1) != 0}; }
};

constexpr std::uint8_t NODE_BREAKER_TO_MOVE = 1;  // the recorded position has Breaker to move
constexpr std::uint8_t NODE_PROVED = 2;           // the search established a Breaker win here
constexpr std::uint8_t NODE_OR_KEY = 4;           // the node's table key is an OR node's

static_assert(sizeof(Node) == 48, "Node is 48 bytes: five masks, an index and four bytes");

// A children entry: the move's cell in the low 32 bits, the child's node index (or -2
// for a call cut by the deadline) in the high 32 bits.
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

// A pairing block: its two cells, the smaller first.
struct Block {
    std::int8_t a, b;
};

using NodeArray = ChunkedArray<Node, 16>;
extern NodeArray NODES;
extern ChunkedArray<ChildEntry, 16> CHILDREN;
extern ChunkedArray<Block, 16> BLOCKS;

// Appends a node for state s with the given kind and every other field at its initial
// value; returns its index (the first node of a run gets 0).
std::int32_t newNode(const State& s, Kind kind);

// Records the children of node i (all at once, in search order).
void setChildren(std::int32_t i, const ChildEntry* entries, int n);
// Records the pairing blocks of node i, in the order of choice.
void setBlocks(std::int32_t i, const Block* blocks, int n);

inline const ChildEntry* childrenOf(const Node& n) {
    return n.count && n.kind >= Kind::breaker_or ? CHILDREN.at(n.first) : nullptr;
}
inline const Block* blocksOf(const Node& n) {
    return n.count && n.kind == Kind::pairing_terminal ? BLOCKS.at(n.first) : nullptr;
}

// Empties NODES, CHILDREN and BLOCKS.
void clearNodes();
