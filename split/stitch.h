// Stitching: one proof file for the start of a top tree, made of the tree's inner nodes
// and the sub-proof file of each leaf. The sub-proofs' records are copied with their
// indices moved, each distinct record once (sub-proofs share positions: a record equal to
// one already written, children included, is not written again), the inner nodes after them with
// the zones the checker derives (an answer node: its move and the zone its child proves; a moves
// node: the union of its children's), children before parents, the root last.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "toptree.h"

namespace split {

struct StitchStats {
    std::uint64_t nodes = 0;  // records written
    std::uint64_t bytes = 0;  // file size
    std::uint64_t subproofs = 0;
    std::uint64_t merged = 0;  // sub-proof records equal to one written before, not repeated
};

// Checks the tree and writes the file to `path` (through a temporary file renamed at the
// end, so a failed stitch leaves no file). Refused, false with a message naming the node
// and the leaf's file: a tree whose positions do not follow from their parents' by the
// moves, an answer node with Maker to move or a moves node with Breaker to move, a moves
// node that the checker's reduction would change, a leaf whose sub-proof is missing,
// unreadable, of another board, or whose root is not the leaf's position (a swapped
// sub-proof), and a moves node that leaves a Maker move unanswered (the message names
// it). The sub-proofs are read twice, one at a time: memory stays that of the largest.
// The file's provenance names this program's version, `command` (the command line that
// asked for the stitch, where there is one) and what was stitched.
bool stitch(const TopTree& tree, const std::string& path, StitchStats& stats, std::string& error,
            const std::string& command = "");

// Every Maker move that the checker's accounting leaves unanswered, one per moves node
// at most (the first of that node, as Edge{move, node}): the moves the driver must add
// as children before the tree can be stitched. False with a message when the tree is
// refused for another reason (as stitch() refuses it).
bool unansweredMoves(const TopTree& tree, std::vector<Edge>& missing, std::string& error);

}  // namespace split
