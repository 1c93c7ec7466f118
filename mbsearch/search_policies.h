// The tables, limits and recorders of the searches that keep their proof tree in memory
// (the fixed order and the search by cost), as policies of the AND/OR recursion
// (and_or.h, which states what each policy provides). The streamed search's recorder and
// limits are in stream_search.cpp.
#pragma once

#include <cstdint>

#include "search.h"
#include "search_calls.h"

namespace engine {

// The Search's TransTable: every verdict kept, keyed to the node that holds it.
template <int W, int CW>
struct TreeTable {
    TransTable<W, CW>& tt;
    bool lookup(const Key<W, CW>& k, ResOf<CW>& out) { return tt.lookup(k, out); }
    void store(const Key<W, CW>& k, const ResOf<CW>& r, std::int64_t /*cost*/) { tt.store(k, r); }
};

// The run's limits alone (deadline, call budget, stop flag, memory). A cut child counts as
// a failure for Breaker: the node goes on and stores what it found, and a run that was cut
// drops its losses before the table is used again (Search::resetKeepingValidEntries).
template <int W, int KT, int CW>
struct RunLimits {
    static constexpr bool cutEndsCall = false;
    Search<W, KT, CW>& search;
    bool reached(std::int64_t /*limit*/) { return search.pastDeadline(); }
    bool cutStands(std::int64_t /*limit*/) const { return true; }
};

// The run's limits and the call's own: a call starts only below `limit` calls, and a cut
// child cuts its parent, which stores nothing, so the table holds only verdicts that hold
// whatever the limits.
template <int W, int KT, int CW>
struct CallLimits {
    static constexpr bool cutEndsCall = true;
    Search<W, KT, CW>& search;
    bool reached(std::int64_t limit) {
        return search.pastDeadline() || search.counters.calls >= limit;
    }
    // A cut OR child cuts the OR node where a run's limit or the node's own cut it; a
    // child cut by its own share of a round leaves the node to its next round.
    bool cutStands(std::int64_t limit) const {
        return search.timedout || search.counters.calls >= limit;
    }
};

// The fixed order's tree: a node is appended as soon as the terminal test leaves it open,
// before its children, and keeps every child searched, in search order (an OR node's
// winning child last), cut ones included. A decided node is its own result's node.
template <int W, int KT, int CW>
struct ExpandedTree {
    using SearchT = Search<W, KT, CW>;
    using StateT = State<W, CW>;
    using CellSet = CellSetOf<CW>;
    using AndNode = Reduced<W, CW>;
    struct Frame {
        std::int32_t node;
        ChildBufferOf<CW> children;
    };
    using OrFrame = Frame;
    using AndFrame = Frame;
    SearchT& search;

    ResOf<CW> terminal(const ResOf<CW>& t) const { return t; }
    Frame openOr(const StateT& s) {
        Frame f;
        f.node = search.newNode(s, Kind::breaker_or);
        return f;
    }
    Frame openAnd(const AndNode& n) {
        Frame f;
        f.node = search.newNode(n.state, Kind::maker_and);
        search.NODES[static_cast<std::size_t>(f.node)].removed = n.removed;
        return f;
    }
    void orChild(Frame& f, int m, std::int32_t child) { f.children.add(m, child); }
    void andChild(Frame& f, int m, std::int32_t child) { f.children.add(m, child); }
    std::int32_t orWin(Frame& f, const StateT&, int m, std::int32_t, CellSet zone) {
        search.setChildren(f.node, f.children.entries, f.children.count);
        auto& n = search.NODES[static_cast<std::size_t>(f.node)];
        n.move = static_cast<decltype(n.move)>(m);
        n.zone = zone;
        n.flags |= NODE_PROVED;
        return f.node;
    }
    std::int32_t orLoss(Frame& f, const StateT&) { return close(f); }
    std::int32_t andMakerWins(Frame& f, const AndNode& n, int m) {
        f.children.add(m, search.newNode(n.state.playMaker(m), Kind::maker_win));
        return close(f);
    }
    std::int32_t andLoss(Frame& f, const AndNode&) { return close(f); }
    std::int32_t andWin(Frame& f, const AndNode&, CellSet zone) {
        close(f);
        auto& n = search.NODES[static_cast<std::size_t>(f.node)];
        n.zone = zone;
        n.flags |= NODE_PROVED;
        return f.node;
    }

  private:
    std::int32_t close(Frame& f) {
        search.setChildren(f.node, f.children.entries, f.children.count);
        return f.node;
    }
};

// The search by cost's tree: a node is appended once it is decided, after its children.
// An OR node proved keeps its winning child alone, one refuted keeps none; an AND node
// keeps the children it searched.
template <int W, int KT, int CW>
struct DecidedTree {
    using SearchT = Search<W, KT, CW>;
    using StateT = State<W, CW>;
    using CellSet = CellSetOf<CW>;
    using AndNode = Reduced<W, CW>;
    struct OrFrame {};
    struct AndFrame {
        ChildBufferOf<CW> children;
    };
    SearchT& search;

    ResOf<CW> terminal(const ResOf<CW>& t) const { return t; }
    OrFrame openOr(const StateT&) { return {}; }
    AndFrame openAnd(const AndNode&) { return {}; }
    void orChild(OrFrame&, int, std::int32_t) {}
    void andChild(AndFrame& f, int m, std::int32_t child) { f.children.add(m, child); }
    std::int32_t orWin(OrFrame&, const StateT& s, int m, std::int32_t child, CellSet zone) {
        return provedOr(search, s, m, child, zone);
    }
    std::int32_t orLoss(OrFrame&, const StateT& s) { return search.newNode(s, Kind::breaker_or); }
    std::int32_t andMakerWins(AndFrame& f, const AndNode& n, int m) {
        f.children.add(m, search.newNode(n.state.playMaker(m), Kind::maker_win));
        return andNode(f, n.state, n.removed);
    }
    std::int32_t andLoss(AndFrame& f, const AndNode& n) { return andNode(f, n.state, n.removed); }
    std::int32_t andWin(AndFrame& f, const AndNode& n, CellSet zone) {
        return provedAnd(search, f.children, n.state, n.removed, zone);
    }

    // The node of a proved OR node with its winning child, appended to the Search's tree.
    static std::int32_t provedOr(SearchT& search, const StateT& s, int m, std::int32_t child,
                                 CellSet zone) {
        const std::int32_t i = search.newNode(s, Kind::breaker_or);
        const ChildEntry e = childEntry(m, child);
        search.setChildren(i, &e, 1);
        auto& n = search.NODES[static_cast<std::size_t>(i)];
        n.move = static_cast<decltype(n.move)>(m);
        n.zone = zone;
        n.flags |= NODE_PROVED;
        return i;
    }
    // The node of a proved AND node with its children, appended to the Search's tree.
    static std::int32_t provedAnd(SearchT& search, const ChildBufferOf<CW>& children,
                                  const StateT& p, CellSet removed, CellSet zone) {
        const std::int32_t i = search.newNode(p, Kind::maker_and);
        search.setChildren(i, children.entries, children.count);
        auto& n = search.NODES[static_cast<std::size_t>(i)];
        n.removed = removed;
        n.zone = zone;
        n.flags |= NODE_PROVED;
        return i;
    }

  private:
    std::int32_t andNode(AndFrame& f, const StateT& p, CellSet removed) {
        const std::int32_t i = search.newNode(p, Kind::maker_and);
        search.setChildren(i, f.children.entries, f.children.count);
        search.NODES[static_cast<std::size_t>(i)].removed = removed;
        return i;
    }
};

// Every answer searched: the fixed order (mbsearch's search, whose counters are pinned).
struct NoForcing {
    template <class StateT, class MoveList>
    void narrow(const StateT&, MoveList&) const {}
    template <class StateT>
    bool makerWins(const StateT&) const {
        return false;
    }
};

// Breaker's answers narrowed to the free cells of a forcing win's zone (forcing.h), tested
// as if Breaker passed, within the Search's forcingBudget positions (0: no test, every
// answer searched, and the search makes the calls it makes without the policy). The test
// runs on the OR node's own position: a reduced game where the node's parent reduced, which
// Maker wins exactly when the position before the reduction is Maker's.
template <int W, int KT, int CW>
struct FourForcing {
    Search<W, KT, CW>& search;
    void narrow(const State<W, CW>& s, MoveListOf<CW>& moves) {
        if (search.forcingBudget <= 0) return;
        ForcingStats& stats = search.forcingStats;
        ++stats.tests;
        CellSetOf<CW> zone = 0;
        if (!search.forcing.find(s.free, s.live, s.maker, search.forcingBudget, zone,
                                 stats.nodes)) {
            return;
        }
        ++stats.wins;
        int kept = 0;
        for (int i = 0; i < moves.count; ++i) {
            if (zone & cellBit<CellSetOf<CW>>(moves[i])) moves.cells[kept++] = moves.cells[i];
        }
        stats.dropped += moves.count - kept;
        moves.count = kept;
    }
    // Maker to move at n (reduced): whether Maker wins by fours.
    bool makerWins(const Reduced<W, CW>& n) {
        const State<W, CW>& p = n.state;
        if (search.forcingBudget <= 0) return false;
        ForcingStats& stats = search.forcingStats;
        ++stats.makerTests;
        CellSetOf<CW> zone = 0;
        if (!search.forcing.find(p.free, p.live, p.maker, search.forcingBudget, zone,
                                 stats.nodes)) {
            return false;
        }
        ++stats.makerWins;
        return true;
    }
};

}  // namespace engine
