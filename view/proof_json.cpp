#include "proof_json.h"

#include <nlohmann/json.hpp>
#include <string>

#include "bitset.h"
#include "cells.h"
#include "format.h"

namespace view {

namespace {

namespace pf = proof_format;
using Json = nlohmann::ordered_json;

// Compact, members in the order they were added; bytes that are not UTF-8 (none are
// written today: every string is a cell name or a fixed word) become U+FFFD rather than
// an exception.
std::string text(const Json& j) {
    return j.dump(-1, ' ', false, Json::error_handler_t::replace);
}

// ["a1","b2"]: the cells of a set in ascending order, by name.
Json cells(const board::Geometry& g, board::Cells set) {
    Json a = Json::array();
    for (int c = 0; c < g.cells(); ++c) {
        if (bits::has(set, c)) a.push_back(board::cellName(g, c));
    }
    return a;
}

// The live lines of a node by number, ascending.
Json lines(const pf::ProofNode& n, int lineCount) {
    Json a = Json::array();
    for (int j = 0; j < lineCount; ++j) {
        if (n.live[static_cast<std::size_t>(j / 64)] >> (j % 64) & 1) a.push_back(j);
    }
    return a;
}

Json node(const LoadedProof& p, std::size_t i) {
    const board::Geometry& g = p.geometry();
    const pf::ProofNode& n = p.file.nodes[i];
    Json j;
    j["id"] = i;
    j["kind"] = pf::KIND_NAMES[n.kind];
    j["toMove"] = (n.flags & pf::FLAG_BREAKER_TO_MOVE) ? "breaker" : "maker";
    j["maker"] = cells(g, n.maker);
    j["free"] = cells(g, n.free);
    j["live"] = lines(n, g.lineCount());
    j["zone"] = cells(g, n.zone);
    j["removed"] = cells(g, n.removed);
    // The move: Breaker's at a breaker_or node, Maker's at a maker_move node, the cell that
    // completes Maker's line at a maker_line node that has one.
    if (n.move >= 0) j["move"] = board::cellName(g, n.move);
    if (n.hasChildren()) {
        // A breaker_replies node's pass child is named apart; its children are the replies.
        int k = 0;
        if (n.kind == pf::KIND_BREAKER_REPLIES && n.hasPass() && n.count > 0) {
            j["pass"] = p.file.children[n.entries].node;
            k = 1;
        }
        Json children = Json::array();
        for (; k < n.count; ++k) {
            const pf::ProofChild& c = p.file.children[n.entries + static_cast<std::size_t>(k)];
            children.push_back({{"move", board::cellName(g, c.move)}, {"node", c.node}});
        }
        j["children"] = std::move(children);
    } else if (n.hasBlocks()) {
        Json blocks = Json::array();
        for (int k = 0; k < n.count; ++k) {
            const pf::ProofBlock& b = p.file.blocks[n.entries + static_cast<std::size_t>(k)];
            blocks.push_back(Json::array({board::cellName(g, b.a), board::cellName(g, b.b)}));
        }
        j["blocks"] = std::move(blocks);
    }
    return j;
}

// `"key":value`, for the members of the outer object, which is written by parts.
std::string member(const char* key, const Json& value) {
    return text(Json(key)) + ':' + text(value);
}

}  // namespace

// The outer object is written member by member and its nodes one at a time, so that no
// JSON value of the whole proof is ever held; its line breaks (after the format's
// members, the board, the start, the winner, the root and each node) are part of the
// documented layout.
void writeProofJson(const LoadedProof& p, std::ostream& out) {
    const board::Geometry& g = p.geometry();
    const pf::ProofFile& f = p.file;
    Json board;
    board["rows"] = g.rows;
    board["cols"] = g.cols;
    board["k"] = g.k;
    Json names = Json::array();
    for (int c = 0; c < g.cells(); ++c) names.push_back(board::cellName(g, c));
    board["cells"] = std::move(names);
    Json boardLines = Json::array();
    for (int j = 0; j < g.lineCount(); ++j) {
        boardLines.push_back(cells(g, g.lines[static_cast<std::size_t>(j)]));
    }
    board["lines"] = std::move(boardLines);
    Json start;
    if (f.f >= 0) start["f"] = board::cellName(g, f.f);
    if (f.g >= 0) start["g"] = board::cellName(g, f.g);
    start["maker"] = cells(g, f.startMaker);
    start["breaker"] = cells(g, f.startBreaker);
    start["toMove"] = f.startBreakerToMove ? "breaker" : "maker";

    out << '{' << member("format", "mbview-proof") << ',' << member("formatVersion", 1) << ','
        << member("proofVersion", f.version) << ",\n"
        << member("board", board) << ",\n"
        << member("start", start) << ",\n"
        << member("winner", f.makerWins ? "maker" : "breaker") << ",\n"
        << member("root", f.root) << ",\n"
        << text(Json("nodes")) << ":[\n";
    for (std::size_t i = 0; i < f.nodes.size(); ++i) {
        out << text(node(p, i)) << (i + 1 < f.nodes.size() ? ",\n" : "\n");
    }
    out << "]}\n";
}

}  // namespace view
