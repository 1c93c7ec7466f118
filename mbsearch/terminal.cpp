#include "terminal.h"

#include "lines.h"
#include "nodes.h"
#include "pairing.h"

namespace {
Res breakerWin(std::int32_t i, CellSet zone) {
    Node& n = NODES[static_cast<std::size_t>(i)];
    n.zone = zone;
    n.flags |= NODE_PROVED;
    return Res{true, zone, i};
}
}  // namespace

HOT_POPCNT Res terminalCheck(State s, bool makerToMove, CellSet baseZone) {
    if (makerWin(s.maker, s.live)) return Res{false, 0, newNode(s, Kind::maker_win)};
    if (s.live == 0) return breakerWin(newNode(s, Kind::all_blocked), baseZone);

    BlockList blocks;
    if (BF.find(s, blocks, PAIRING_BUDGET)) {
        const std::int32_t i = newNode(s, Kind::pairing_terminal);
        setBlocks(i, blocks.items.data(), blocks.count);
        return breakerWin(i, baseZone | blocks.cells());
    }
    if (makerToMove) return Res{false, ALL_CELLS_ZONE, NODE_UNDECIDED};

    // Erdos-Selfridge with Breaker to move: the sum of 2^(m-5) over the live lines is
    // below 1 exactly when the sum of 2^m is below 32.
    if (potential(s.maker, s.live) < POTENTIAL_THRESHOLD) {
        ++potentialTerms;
        return breakerWin(newNode(s, Kind::potential_terminal), baseZone | s.free);
    }
    return Res{false, ALL_CELLS_ZONE, NODE_UNDECIDED};
}
