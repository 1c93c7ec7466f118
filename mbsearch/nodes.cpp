#include "nodes.h"

NodeArray NODES;
ChunkedArray<ChildEntry, 16> CHILDREN;
ChunkedArray<Block, 16> BLOCKS;

std::string_view kindText(Kind k) {
    switch (k) {
        case Kind::maker_win:
            return "maker_win";
        case Kind::all_blocked:
            return "all_blocked";
        case Kind::pairing_terminal:
            return "pairing_terminal";
        case Kind::potential_terminal:
            return "potential_terminal";
        case Kind::breaker_or:
            return "breaker_or";
        case Kind::maker_and:
            return "maker_and";
    }
    return "unknown";
}

std::int32_t newNode(const State& s, Kind kind) {
    Node n;
    n.free = s.free;
    n.live = s.live;
    n.maker = s.maker;
    n.kind = kind;
    n.flags = s.breakerToMove ? NODE_BREAKER_TO_MOVE : 0;
    return static_cast<std::int32_t>(NODES.push(n));
}

void setChildren(std::int32_t i, const ChildEntry* entries, int n) {
    const std::size_t first = CHILDREN.pushRun(entries, static_cast<std::size_t>(n));
    Node& node = NODES[static_cast<std::size_t>(i)];
    node.first = static_cast<std::uint32_t>(first);
    node.count = static_cast<std::uint8_t>(n);
}

void setBlocks(std::int32_t i, const Block* blocks, int n) {
    const std::size_t first = BLOCKS.pushRun(blocks, static_cast<std::size_t>(n));
    Node& node = NODES[static_cast<std::size_t>(i)];
    node.first = static_cast<std::uint32_t>(first);
    node.count = static_cast<std::uint8_t>(n);
}

void clearNodes() {
    NODES.clear();
    CHILDREN.clear();
    BLOCKS.clear();
}
