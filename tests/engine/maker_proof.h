// The differential tests' own reading of a Maker-win certificate: every rule of the format
// for Maker's proofs applied to the decoded file, independently of the search that wrote
// it (only the geometry and the reader are shared). It returns the first broken rule, so
// that a test names the node and the rule; the empty string when the file proves Maker's
// win from `start`.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "cells.h"
#include "format.h"
#include "geometry.h"
#include "reader.h"

namespace engine_test {

// Decodes the bytes, matches the header with the board and start, then checks each node from its
// own cells and its children's stored zones. Every kind of node works out the cells its win
// depends on, and the stored zone has to contain them; a parent then relies on that zone when
// deciding which Breaker replies need an answer. The node checks alone show only that the stored
// positions are won, so the last step ties the root to the start asked about.
inline std::string makerProofFault(const board::Geometry& g, const board::Position& start,
                                   const std::vector<std::uint8_t>& bytes) {
    using namespace proof_format;
    ProofFile file;
    std::string error;
    if (!decodeProof(bytes.data(), bytes.size(), file, error)) return "decode: " + error;
    if (!file.makerWins) return "the file does not claim Maker's win";
    if (file.rows != g.rows || file.cols != g.cols || file.k != g.k) return "another board";
    if (file.startMaker != start.maker || file.startBreaker != start.breaker ||
        file.startBreakerToMove != start.breakerToMove)
        return "another start";
    const board::Cells all = g.boardMask();
    const auto completes = [&](board::Cells maker, int c) {  // some line is maker's and c
        for (const int j : g.linesThrough[static_cast<std::size_t>(c)]) {
            if (!bits::any(g.lines[static_cast<std::size_t>(j)] & ~maker & ~(board::Cells{1} << c)))
                return true;
        }
        return false;
    };
    const auto fault = [](std::size_t i, const std::string& what) {
        return "node " + std::to_string(i) + ": " + what;
    };
    // Children precede parents, so one pass in file order checks every node with its
    // children's stored zones.
    for (std::size_t i = 0; i < file.nodes.size(); ++i) {
        const ProofNode& n = file.nodes[i];
        // Breaker's cells are not stored: they are whatever is neither free nor Maker's. That is
        // why comparing `free` and `maker` is enough below to compare whole positions.
        const board::Cells breaker = all & ~n.free & ~n.maker;
        if (bits::any(n.free & n.maker) || bits::any((n.free | n.maker) & ~all))
            return fault(i, "cells");
        LineWords live{};
        for (int j = 0; j < g.lineCount(); ++j) {
            if (!bits::any(g.lines[static_cast<std::size_t>(j)] & breaker))
                live[static_cast<std::size_t>(j / 64)] |= std::uint64_t{1} << (j % 64);
        }
        if (live != n.live) return fault(i, "live is not the lines without a Breaker cell");
        if (bits::any(n.removed)) return fault(i, "removed cells");
        if (bits::any(n.zone & ~n.free)) return fault(i, "zone outside the free cells");
        const auto child = [&](int e) -> const ProofNode& {
            const ProofChild& c = file.children[n.entries + static_cast<std::uint32_t>(e)];
            return file.nodes[c.node];
        };
        // A child has to come strictly earlier in the file. This rules out cycles and means its
        // zone has already been checked, so it is tested before child() is used.
        const auto childBefore = [&](int e) {
            return file.children[n.entries + static_cast<std::uint32_t>(e)].node < i;
        };
        // Stays empty when Maker already owns a line, since such a win depends on no free cell.
        board::Cells required = 0;
        switch (n.kind) {
            case KIND_MAKER_LINE: {
                if (n.move < 0) {
                    bool owned = false;
                    for (const board::Cells& line : g.lines)
                        owned = owned || !bits::any(line & ~n.maker);
                    if (!owned) return fault(i, "no line of Maker's");
                } else {
                    if (n.breakerToMove() || !bits::has(n.free, n.move) ||
                        !completes(n.maker, n.move))
                        return fault(i, "the move completes no line");
                    required = board::Cells{1} << n.move;
                }
                break;
            }
            case KIND_MAKER_FORK: {
                // For a fork, `entries` indexes the blocks rather than the children. Two different
                // free cells each complete a line and Breaker can take only one: with k = 4 and
                // Maker on 1, 2, 3 of a row, cells 0 and 4 make such a pair.
                if (!n.breakerToMove() || n.count != 1) return fault(i, "fork shape");
                const ProofBlock b = file.blocks[n.entries];
                if (b.a == b.b || !bits::has(n.free, b.a) || !bits::has(n.free, b.b) ||
                    !completes(n.maker, b.a) || !completes(n.maker, b.b))
                    return fault(i, "not a fork");
                required = (board::Cells{1} << b.a) | (board::Cells{1} << b.b);
                break;
            }
            case KIND_MAKER_MOVE: {
                if (n.breakerToMove() || n.count != 1 || !childBefore(0))
                    return fault(i, "move shape");
                const int m = file.children[n.entries].move;
                const board::Cells bit = board::Cells{1} << m;
                const ProofNode& c = child(0);
                if (m != n.move || !bits::has(n.free, m) || c.free != (n.free & ~bit) ||
                    c.maker != (n.maker | bit) || !c.breakerToMove())
                    return fault(i, "the child is not the move's position");
                // The move's cell is no longer free in the child, so the child's zone cannot hold
                // it and it is added here.
                required = bit | c.zone;
                break;
            }
            case KIND_BREAKER_REPLIES: {
                if (!n.breakerToMove() || n.move >= 0) return fault(i, "replies shape");
                int e = 0;
                board::Cells replies = 0;
                // The pass child is this same position with Maker to move. If Maker wins even
                // then, a Breaker cell outside that win's zone changes nothing, so only replies
                // inside the zone need children. The pass takes entry 0, and the replies start at
                // 1.
                if (n.hasPass()) {
                    if (n.count < 1 || !childBefore(0)) return fault(i, "no pass child");
                    const ProofNode& p = child(0);
                    if (p.free != n.free || p.maker != n.maker || p.breakerToMove())
                        return fault(i, "the pass child is not the position with Maker to move");
                    required = p.zone;
                    e = 1;
                }
                for (; e < n.count; ++e) {
                    const int r = file.children[n.entries + static_cast<std::uint32_t>(e)].move;
                    const board::Cells bit = board::Cells{1} << r;
                    if (!childBefore(e) || !bits::has(n.free, r) || bits::any(replies & bit))
                        return fault(i, "a reply off the free cells or twice");
                    replies |= bit;
                    const ProofNode& c = child(e);
                    if (c.free != (n.free & ~bit) || c.maker != n.maker || c.breakerToMove())
                        return fault(i, "a reply's child is not its position");
                    required |= c.zone;
                }
                board::Cells cover = n.free;
                if (n.hasPass()) {
                    cover = child(0).zone & n.free;
                } else {
                    // Without a pass every free cell needs a reply, unless Maker already threatens
                    // to complete a line. Then any Breaker move off the completing cells loses at
                    // once, so only those cells need replies, and they join the zone because the
                    // win over all other moves rests on them.
                    board::Cells fours = 0;
                    for (int c = 0; c < g.cells(); ++c) {
                        if (bits::has(n.free, c) && completes(n.maker, c))
                            fours |= board::Cells{1} << c;
                    }
                    if (bits::any(fours)) {
                        cover = fours;
                        required |= fours;
                    }
                }
                // Replies beyond the cover are allowed, but they have passed the same checks and
                // their zones count too.
                if (bits::any(cover & ~replies)) return fault(i, "a reply to cover is missing");
                break;
            }
            default:
                return fault(i, "a kind not of Maker's proofs");
        }
        // A zone may be larger than needed but not smaller: a missing cell would let a parent
        // leave out a reply that could spoil the win.
        if (bits::any(required & ~n.zone)) return fault(i, "the zone lacks required cells");
    }
    const ProofNode& root = file.nodes[file.root];
    const board::Cells rootFree = all & ~start.maker & ~start.breaker;
    if (root.free != rootFree || root.maker != start.maker ||
        root.breakerToMove() != start.breakerToMove)
        return "the root is not the start";
    return "";
}

}  // namespace engine_test
