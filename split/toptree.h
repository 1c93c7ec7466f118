// The top of a split proof: the game tree from a start down to a frontier, whose leaves
// are proved by sub-proof files of their own. In a proof that Breaker wins, Breaker-to-move
// nodes carry one chosen answer and Maker-to-move nodes the Maker moves the proof accounts
// for; in a proof that Maker wins, Breaker-to-move nodes carry every reply the checker asks
// for and Maker-to-move nodes the one move that wins. Every node holds the game position
// as played (Maker's and Breaker's cells), so a leaf is a position a prover can be started
// from, and a Maker proof's records, which state exact positions, are those positions.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "cells.h"
#include "check.h"
#include "geometry.h"

namespace split {

using Cells = board::Cells;
using Lines = proof_format::LineWords;

struct Edge {
    int move = -1;
    int node = -1;  // index into TopTree::nodes
};

struct TopNode {
    // Breaker's proof: leaf, answer, moves. Maker's proof: leaf, replies (Breaker to move,
    // every reply the checker's `replies` rule asks for), makerMove (Maker to move, the
    // move that wins) and line (Maker owns a line: no sub-proof needed).
    enum class Kind { leaf, answer, moves, replies, makerMove, line };
    Kind kind = Kind::leaf;
    board::Position pos;
    // answer: exactly one (Breaker's move); moves: Maker's moves; replies: Breaker's
    // replies; makerMove: exactly one (Maker's move)
    std::vector<Edge> edges;
    // leaf: the sub-proof file; its root is this position, or, with `symmetry` not 0, the
    // position that symmetry maps onto this one (the file is mapped as it is read).
    std::string proof;
    int symmetry = 0;
};

struct TopTree {
    board::Geometry board;
    std::int32_t f = -1, g = -1;  // the header's start; -1, -1 when the start is a position
    bool makerWins = false;       // the tree proves Maker's win (its kinds are Maker's)
    std::vector<TopNode> nodes;
    int root = 0;
};

// What the checker's rules see of a position as played: free cells (neither side's) and
// live lines (those without a Breaker cell).
struct Shape {
    Cells free = 0;
    Lines live{};
};
Shape shapeOf(const board::Geometry& g, const board::Position& p);

// True when the checker's reduction takes nothing out of the position: no free cell lies
// on no live line, and no two free cells lie on the same (non-empty) set of live lines.
// Only such Maker-to-move positions can be inner nodes of a top tree, since a prover
// started from a played position sees all its free cells.
bool unreduced(const CellLines& through, const Shape& s);

// The zone that a leaf proved by a sub-proof with root record `root` proves for its
// parent's `move`, as the checker derives it: the root's own zone, and, after Breaker's
// move, the cells the reduction took out on the way (the parent's free cells other than
// the move that the root no longer has).
Cells leafEdgeZone(const board::Geometry& g, const board::Position& parent, int move,
                   const proof_format::ProofNode& root);

// The free cells that complete a line of Maker's (a live line whose other cells are all
// Maker's): with Breaker to move, the replies the checker's `replies` rule asks for when
// there are any (every other reply loses at once), else every free cell.
Cells completions(const board::Geometry& g, const board::Position& p);
Cells neededReplies(const board::Geometry& g, const board::Position& p);

// True when Maker owns every cell of some line.
bool makerOwnsLine(const board::Geometry& g, Cells maker);

// The position after `move` by the side to move.
board::Position played(const board::Position& p, int move);

}  // namespace split
