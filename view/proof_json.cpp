#include "proof_json.h"

#include <string>

#include "bitset.h"
#include "cells.h"
#include "format.h"

namespace view {

namespace {

namespace pf = proof_format;

// ["a1","b2"]: the cells of a set in ascending order, by name.
void appendCells(std::string& s, const board::Geometry& g, board::Cells set) {
    s += '[';
    bool first = true;
    for (int c = 0; c < g.cells(); ++c) {
        if (!bits::has(set, c)) continue;
        if (!first) s += ',';
        first = false;
        s += '"' + board::cellName(g, c) + '"';
    }
    s += ']';
}

void appendCell(std::string& s, const board::Geometry& g, int cell) {
    s += '"' + board::cellName(g, cell) + '"';
}

void appendLines(std::string& s, const pf::ProofNode& n, int lineCount) {
    s += '[';
    bool first = true;
    for (int j = 0; j < lineCount; ++j) {
        if (!(n.live[static_cast<std::size_t>(j / 64)] >> (j % 64) & 1)) continue;
        if (!first) s += ',';
        first = false;
        s += std::to_string(j);
    }
    s += ']';
}

void appendNode(std::string& s, const LoadedProof& p, std::size_t i) {
    const board::Geometry& g = p.geometry();
    const pf::ProofNode& n = p.file.nodes[i];
    s += "{\"id\":" + std::to_string(i) + ",\"kind\":\"" + pf::KIND_NAMES[n.kind] + "\"";
    s += std::string(",\"toMove\":\"") +
         ((n.flags & pf::FLAG_BREAKER_TO_MOVE) ? "breaker" : "maker") + "\"";
    s += ",\"maker\":";
    appendCells(s, g, n.maker);
    s += ",\"free\":";
    appendCells(s, g, n.free);
    s += ",\"live\":";
    appendLines(s, n, g.lineCount());
    s += ",\"zone\":";
    appendCells(s, g, n.zone);
    s += ",\"removed\":";
    appendCells(s, g, n.removed);
    // The move: Breaker's at a breaker_or node, Maker's at a maker_move node, the cell that
    // completes Maker's line at a maker_line node that has one.
    if (n.move >= 0) {
        s += ",\"move\":";
        appendCell(s, g, n.move);
    }
    if (n.hasChildren()) {
        // A breaker_replies node's pass child is named apart; its children are the replies.
        int k = 0;
        if (n.kind == pf::KIND_BREAKER_REPLIES && n.hasPass() && n.count > 0) {
            s += ",\"pass\":" + std::to_string(p.file.children[n.entries].node);
            k = 1;
        }
        s += ",\"children\":[";
        for (const int first = k; k < n.count; ++k) {
            const pf::ProofChild& c = p.file.children[n.entries + static_cast<std::size_t>(k)];
            if (k > first) s += ',';
            s += "{\"move\":";
            appendCell(s, g, c.move);
            s += ",\"node\":" + std::to_string(c.node) + "}";
        }
        s += ']';
    } else if (n.hasBlocks()) {
        s += ",\"blocks\":[";
        for (int k = 0; k < n.count; ++k) {
            const pf::ProofBlock& b = p.file.blocks[n.entries + static_cast<std::size_t>(k)];
            if (k) s += ',';
            s += '[';
            appendCell(s, g, b.a);
            s += ',';
            appendCell(s, g, b.b);
            s += ']';
        }
        s += ']';
    }
    s += '}';
}

}  // namespace

void writeProofJson(const LoadedProof& p, std::ostream& out) {
    const board::Geometry& g = p.geometry();
    const pf::ProofFile& f = p.file;
    std::string s = "{\"format\":\"mbview-proof\",\"formatVersion\":1,\"proofVersion\":" +
                    std::to_string(f.version) + ",\n\"board\":{\"rows\":" + std::to_string(g.rows) +
                    ",\"cols\":" + std::to_string(g.cols) + ",\"k\":" + std::to_string(g.k) +
                    ",\"cells\":[";
    for (int c = 0; c < g.cells(); ++c) {
        if (c) s += ',';
        appendCell(s, g, c);
    }
    s += "],\"lines\":[";
    for (int j = 0; j < g.lineCount(); ++j) {
        if (j) s += ',';
        appendCells(s, g, g.lines[static_cast<std::size_t>(j)]);
    }
    s += "]},\n\"start\":{";
    if (f.f >= 0) s += "\"f\":\"" + board::cellName(g, f.f) + "\",";
    if (f.g >= 0) s += "\"g\":\"" + board::cellName(g, f.g) + "\",";
    s += "\"maker\":";
    appendCells(s, g, f.startMaker);
    s += ",\"breaker\":";
    appendCells(s, g, f.startBreaker);
    s += std::string(",\"toMove\":\"") + (f.startBreakerToMove ? "breaker" : "maker") + "\"},\n";
    s += std::string("\"winner\":\"") + (f.makerWins ? "maker" : "breaker") + "\",\n";
    s += "\"root\":" + std::to_string(f.root) + ",\n\"nodes\":[\n";
    out << s;
    for (std::size_t i = 0; i < f.nodes.size(); ++i) {
        s.clear();
        appendNode(s, p, i);
        s += i + 1 < f.nodes.size() ? ",\n" : "\n";
        out << s;
    }
    out << "]}\n";
}

}  // namespace view
