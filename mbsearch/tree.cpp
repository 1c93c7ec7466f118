// The search's proof tree: appending nodes and their runs of children and blocks, and
// the tree as a proof writer reads it.
#include "search.h"

namespace engine {

template <int W, int KT, int CW>
std::int32_t Search<W, KT, CW>::newNode(const StateT& s, Kind kind) {
    NodeT n;
    n.free = s.free;
    n.live = s.live;
    n.maker = s.maker;
    n.kind = kind;
    n.flags = s.breakerToMove ? NODE_BREAKER_TO_MOVE : 0;
    return static_cast<std::int32_t>(NODES.push(n));
}

template <int W, int KT, int CW>
void Search<W, KT, CW>::setChildren(std::int32_t i, const ChildEntry* entries, int n) {
    const std::size_t first = CHILDREN.pushRun(entries, static_cast<std::size_t>(n));
    NodeT& node = NODES[static_cast<std::size_t>(i)];
    node.first = static_cast<std::uint32_t>(first);
    node.count = static_cast<ChildCount<CW>>(n);
}

template <int W, int KT, int CW>
void Search<W, KT, CW>::setBlocks(std::int32_t i, const Block* blocks, int n) {
    const std::size_t first = BLOCKS.pushRun(blocks, static_cast<std::size_t>(n));
    NodeT& node = NODES[static_cast<std::size_t>(i)];
    node.first = static_cast<std::uint32_t>(first);
    node.count = static_cast<ChildCount<CW>>(n);
}

template <int W, int KT, int CW>
void Search<W, KT, CW>::clearNodes() {
    NODES.clear();
    CHILDREN.clear();
    BLOCKS.clear();
}

// How this search records a proof, stated as the writer's interface states it: an OR
// node's winning child is the last of its children (the search stops at the first win);
// an AND node keeps every child it searched; a terminal test adds the reduction's removed
// cells to the zone without recording them, so they are the zone's cells outside the
// position's free cells.
template <int W, int KT, int CW>
bool Search<W, KT, CW>::record(std::int32_t i, cert::Record& out, std::string& why) const {
    const NodeT& n = NODES[static_cast<std::size_t>(i)];
    if (!(n.flags & NODE_PROVED)) {
        why = "is not a Breaker win";
        return false;
    }
    out.kind = n.kind;
    out.breakerToMove = (n.flags & NODE_BREAKER_TO_MOVE) != 0;
    out.move = n.move;
    out.free = bits::resize<board::Cells>(n.free);
    out.maker = bits::resize<board::Cells>(n.maker);
    out.live = {};
    for (int w = 0; w < W; ++w) out.live[static_cast<std::size_t>(w)] = wordOf(n.live, w);
    out.zone = bits::resize<board::Cells>(n.zone);
    out.removed = bits::resize<board::Cells>(isTerminal(n.kind) ? n.zone & ~n.free : n.removed);
    out.childCount = 0;
    out.blockCount = 0;
    const ChildEntry* all = childrenOf(n);
    if (n.kind == Kind::breaker_or) {
        if (all == nullptr || childMove(all[n.count - 1]) != n.move) {
            why = "has no child for its winning move";
            return false;
        }
        out.children[0] = {childMove(all[n.count - 1]), childNode(all[n.count - 1])};
        out.childCount = 1;
    } else if (n.kind == Kind::maker_and) {
        if (all == nullptr) {
            why = "has no children";
            return false;
        }
        for (int k = 0; k < n.count; ++k) {
            out.children[static_cast<std::size_t>(k)] = {childMove(all[k]), childNode(all[k])};
        }
        out.childCount = n.count;
    } else if (const Block* b = blocksOf(n)) {
        for (int k = 0; k < n.count; ++k) {
            out.blocks[static_cast<std::size_t>(k)] = {static_cast<std::uint8_t>(b[k].a),
                                                       static_cast<std::uint8_t>(b[k].b)};
        }
        out.blockCount = n.count;
    }
    return true;
}

#define ENGINE_TREE(W, KT, CW)                                                          \
    template std::int32_t Search<W, KT, CW>::newNode(const State<W, CW>&, Kind);        \
    template void Search<W, KT, CW>::setChildren(std::int32_t, const ChildEntry*, int); \
    template void Search<W, KT, CW>::setBlocks(std::int32_t, const BlockOf<CW>*, int);  \
    template void Search<W, KT, CW>::clearNodes();                                      \
    template bool Search<W, KT, CW>::record(std::int32_t, cert::Record&, std::string&) const;
ENGINE_FOR_EACH_SHAPE(ENGINE_TREE)

}  // namespace engine
