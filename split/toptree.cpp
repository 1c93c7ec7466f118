/*
 * Answers questions about single positions for a top tree: what is free and live, whether the
 * reduction would remove a cell, which replies count and what a leaf's zone gives its parent. The
 * reply and zone functions build on shapeOf. Each function depends on its arguments alone and
 * changes none of them.
 */
#include "toptree.h"

#include <algorithm>

namespace split {

Shape shapeOf(const board::Geometry& g, const board::Position& p) {
    Shape s;
    s.free = g.boardMask() & ~p.maker & ~p.breaker;
    for (int j = 0; j < g.lineCount(); ++j) {
        if ((g.lines[static_cast<std::size_t>(j)] & p.breaker) == 0) {
            s.live[static_cast<std::size_t>(j / 64)] |= std::uint64_t{1} << (j % 64);
        }
    }
    return s;
}

bool unreduced(const CellLines& through, const Shape& s) {
    std::vector<Lines> sets;
    for (Cells f = s.free; f; f &= f - 1) {
        const Lines& t = through[static_cast<std::size_t>(bits::lowestMember(f))];
        Lines l{};
        bool any = false;
        for (std::size_t w = 0; w < l.size(); ++w) {
            // Dead lines are masked out first, since two cells that differ only on those count as
            // equal.
            l[w] = t[w] & s.live[w];
            any |= l[w] != 0;
        }
        if (!any) return false;
        sets.push_back(l);
    }
    std::sort(sets.begin(), sets.end());
    return std::adjacent_find(sets.begin(), sets.end()) == sets.end();
}

Cells leafEdgeZone(const board::Geometry& g, const board::Position& parent, int move,
                   const proof_format::ProofNode& root) {
    Cells zone = root.zone & root.free;
    if (parent.breakerToMove) {
        const Cells before = shapeOf(g, parent).free & ~(Cells{1} << move);
        // With a, b and c free before move a, a root that keeps only b free adds c here.
        zone |= before & ~root.free;
    }
    return zone;
}

Cells completions(const board::Geometry& g, const board::Position& p) {
    Cells t = 0;
    for (const Cells line : g.lines) {
        if ((line & p.breaker) != 0) continue;
        // A line Maker already owns leaves nothing here, so it asks for no reply.
        const Cells rest = line & ~p.maker;
        if (bits::memberCount(rest) == 1) t |= rest;
    }
    return t;
}

Cells neededReplies(const board::Geometry& g, const board::Position& p) {
    const Cells t = completions(g, p);
    return t != 0 ? t : shapeOf(g, p).free;
}

bool makerOwnsLine(const board::Geometry& g, Cells maker) {
    for (const Cells line : g.lines) {
        if ((line & ~maker) == 0) return true;
    }
    return false;
}

board::Position played(const board::Position& p, int move) {
    board::Position q = p;
    (p.breakerToMove ? q.breaker : q.maker) |= Cells{1} << move;
    q.breakerToMove = !p.breakerToMove;
    return q;
}

}  // namespace split
