// The terminal check: decides a position without searching it when a static test
// settles the game, and records the decision as one proof-tree node.
//
// Tests, in this order: a live line wholly Maker's ("maker_win"); no live line
// ("all_blocked"); a pairing strategy ("pairing_terminal"); with Breaker to move only,
// a potential below 2^k ("potential_terminal"). The first that applies appends its node
// and returns its index; a Breaker win's zone includes baseZone. When none applies the
// result is undecided: node -1, breakerWins false, every zone bit set, nothing appended.
// An undecided position is kept in OPEN, and when met again it is undecided at once.
#include "lines.h"
#include "search.h"

namespace engine {

template <int W, int KT, int CW>
HOT_POPCNT typename Search<W, KT, CW>::Res Search<W, KT, CW>::terminalCheck(StateT s,
                                                                            bool makerToMove,
                                                                            CellSet baseZone,
                                                                            bool anyPairing) {
    const auto breakerWin = [this](std::int32_t i, CellSet zone) {
        NodeT& n = NODES[static_cast<std::size_t>(i)];
        n.zone = zone;
        n.flags |= NODE_PROVED;
        return Res{true, zone, i};
    };
    // A position found undecided before is undecided again: of the tests only the pairing
    // test counts anything (its call), and it would fail again.
    const unsigned test = OpenPositions<W, CW>::test(makerToMove, anyPairing);
    if (OPEN.undecided(s, test)) {
        ++counters.pairCalls;
        return Res{false, ~CellSet{}, NODE_UNDECIDED};
    }
    if (makerWin(tables, s.maker, s.live)) return Res{false, 0, newNode(s, Kind::maker_win)};
    if (!any(s.live)) return breakerWin(newNode(s, Kind::all_blocked), baseZone);

    BlockList blocks;
    if (BF.find(s, blocks, anyPairing ? COST_PAIRING_BUDGET : PAIRING_BUDGET, anyPairing)) {
        const std::int32_t i = newNode(s, Kind::pairing_terminal);
        setBlocks(i, blocks.items.data(), blocks.count);
        return breakerWin(i, baseZone | blocks.cells());
    }
    if (makerToMove) {
        OPEN.setUndecided(s, test);
        return Res{false, ~CellSet{}, NODE_UNDECIDED};
    }

    // Erdos-Selfridge with Breaker to move: the sum of 2^(m-k) over the live lines is
    // below 1 exactly when the sum of 2^m is below 2^k.
    if (potential<KT>(tables, s.maker, s.live) < potentialThreshold()) {
        ++counters.potentialTerms;
        return breakerWin(newNode(s, Kind::potential_terminal), baseZone | s.free);
    }
    OPEN.setUndecided(s, test);
    return Res{false, ~CellSet{}, NODE_UNDECIDED};
}

#define ENGINE_TERMINAL(W, KT, CW)                                                       \
    template Search<W, KT, CW>::Res Search<W, KT, CW>::terminalCheck(State<W, CW>, bool, \
                                                                     CellSetOf<CW>, bool);
ENGINE_FOR_EACH_SHAPE(ENGINE_TERMINAL)

}  // namespace engine
