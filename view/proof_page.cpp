#include "proof_page.h"

#include <cstdio>
#include <utility>

#include "bitset.h"
#include "format.h"
#include "page_assets.h"

namespace view {

namespace {

namespace pf = proof_format;

void put32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

// A JSON or HTML text with every character that could end its element or string escaped.
std::string escaped(const std::string& s, bool html) {
    std::string out;
    for (const char ch : s) {
        const unsigned char c = static_cast<unsigned char>(ch);
        if (html && (c == '<' || c == '>' || c == '&' || c == '"')) {
            out += c == '<' ? "&lt;" : c == '>' ? "&gt;" : c == '&' ? "&amp;" : "&quot;";
        } else if (!html &&
                   (c == '"' || c == '\\' || c < 0x20 || c == '<' || c == '>' || c == '&')) {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\u%04x", c);
            out += buf;
        } else {
            out += ch;
        }
    }
    return out;
}

std::string hex64(std::uint64_t v) {
    char buf[24];
    std::snprintf(buf, sizeof buf, "0x%llx", static_cast<unsigned long long>(v));
    return buf;
}

std::string cellArray(const board::Geometry& g, board::Cells set) {
    std::string s = "[";
    for (int c = 0; c < g.cells(); ++c) {
        if (!bits::has(set, c)) continue;
        if (s.size() > 1) s += ',';
        s += std::to_string(c);
    }
    return s + "]";
}

// A set's words as hex numbers, low word first: ["0x..", ...].
template <class Words>
std::string hexWords(const Words& words, int n) {
    std::string s = "[";
    for (int w = 0; w < n; ++w) {
        if (w) s += ',';
        s += '"' + hex64(words[static_cast<std::size_t>(w)]) + '"';
    }
    return s + "]";
}

// Bytes of a node's entry count in the packed data: 1 while no count can pass 255.
int countBytes(const board::Geometry& g) {
    return g.cells() <= 255 ? 1 : 2;
}

// What the script needs besides the packed nodes, as JSON.
std::string metaJson(const LoadedProof& p, const std::string& name) {
    const board::Geometry& g = p.geometry();
    const pf::ProofFile& f = p.file;
    const pf::ProofNode& root = f.nodes[f.root];
    std::string s = "{\"name\":\"" + escaped(name, false) + "\"";
    s += ",\"version\":" + std::to_string(f.version);
    s += ",\"rows\":" + std::to_string(g.rows) + ",\"cols\":" + std::to_string(g.cols) +
         ",\"k\":" + std::to_string(g.k);
    s += ",\"lines\":[";
    for (int j = 0; j < g.lineCount(); ++j) {
        if (j) s += ',';
        s += cellArray(g, g.lines[static_cast<std::size_t>(j)]);
    }
    s += "],\"f\":" + std::to_string(f.f) + ",\"g\":" + std::to_string(f.g);
    s += ",\"startMaker\":" + cellArray(g, f.startMaker) +
         ",\"startBreaker\":" + cellArray(g, f.startBreaker);
    s += ",\"root\":" + std::to_string(f.root) + ",\"nodes\":" + std::to_string(f.nodes.size()) +
         ",\"children\":" + std::to_string(f.children.size()) +
         ",\"blocks\":" + std::to_string(f.blocks.size());
    s += std::string(",\"makerWins\":") + (f.makerWins ? "true" : "false");
    s += ",\"cellWords\":" + std::to_string(g.cellWords()) +
         ",\"countBytes\":" + std::to_string(countBytes(g));
    s += ",\"rootFree\":" + hexWords(root.free.w, g.cellWords()) +
         ",\"rootMaker\":" + hexWords(root.maker.w, g.cellWords()) +
         ",\"rootLive\":" + hexWords(root.live, g.lineWords());
    return s + "}";
}

// The template with each mark /*MBVIEW_NAME*/ replaced by its text. Only the template is
// scanned, never a replacement, so no proof or file name can plant a mark.
std::string fill(const std::string& page,
                 const std::vector<std::pair<std::string, std::string>>& marks) {
    std::string out;
    std::size_t done = 0;
    for (std::size_t at = page.find("/*MBVIEW_"); at != std::string::npos;
         at = page.find("/*MBVIEW_", done)) {
        out.append(page, done, at - done);
        done = at + 2;
        for (const auto& [mark, text] : marks) {
            if (page.compare(at, mark.size(), mark) == 0) {
                out += text;
                done = at + mark.size();
                break;
            }
        }
        if (done == at + 2) out += "/*";
    }
    return out.append(page, done, std::string::npos);
}

}  // namespace

std::vector<std::uint8_t> packProof(const LoadedProof& p) {
    const pf::ProofFile& f = p.file;
    std::vector<std::uint8_t> out;
    std::vector<std::uint8_t> kinds, counts, moves, blocks;
    out.reserve(8 * f.nodes.size() + 4 * f.children.size());
    const int words = p.geometry().cellWords();
    const bool wideCounts = countBytes(p.geometry()) == 2;
    // Per node its zone in the board's cell words, low word first, each little-endian.
    for (const pf::ProofNode& n : f.nodes) {
        for (int w = 0; w < words; ++w) {
            const std::uint64_t v = n.zone.w[static_cast<std::size_t>(w)];
            put32(out, static_cast<std::uint32_t>(v));
            put32(out, static_cast<std::uint32_t>(v >> 32));
        }
    }
    for (const pf::ProofNode& n : f.nodes) {
        kinds.push_back(static_cast<std::uint8_t>(
            n.kind | ((n.flags & pf::FLAG_BREAKER_TO_MOVE) ? KIND_BREAKER_TO_MOVE : 0) |
            (n.hasPass() ? KIND_PASS : 0)));
        counts.push_back(static_cast<std::uint8_t>(n.count));
        if (wideCounts) counts.push_back(static_cast<std::uint8_t>(n.count >> 8));
        if (n.hasChildren()) {
            for (int k = 0; k < n.count; ++k) {
                const pf::ProofChild& c = f.children[n.entries + static_cast<std::size_t>(k)];
                put32(out, c.node);
                moves.push_back(static_cast<std::uint8_t>(c.move));
            }
        } else if (n.hasBlocks()) {
            for (int k = 0; k < n.count; ++k) {
                const pf::ProofBlock& b = f.blocks[n.entries + static_cast<std::size_t>(k)];
                blocks.push_back(b.a);
                blocks.push_back(b.b);
            }
        }
    }
    for (const auto* part : {&kinds, &counts, &moves, &blocks}) {
        out.insert(out.end(), part->begin(), part->end());
    }
    return out;
}

std::string base64(const std::vector<std::uint8_t>& bytes) {
    static const char ALPHABET[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    out.reserve((bytes.size() + 2) / 3 * 4);
    std::size_t i = 0;
    for (; i + 3 <= bytes.size(); i += 3) {
        const std::uint32_t v =
            (std::uint32_t{bytes[i]} << 16) | (std::uint32_t{bytes[i + 1]} << 8) | bytes[i + 2];
        for (int s = 18; s >= 0; s -= 6) out += ALPHABET[(v >> s) & 63];
    }
    if (const std::size_t rest = bytes.size() - i) {
        std::uint32_t v = std::uint32_t{bytes[i]} << 16;
        if (rest == 2) v |= std::uint32_t{bytes[i + 1]} << 8;
        out += ALPHABET[(v >> 18) & 63];
        out += ALPHABET[(v >> 12) & 63];
        out += rest == 2 ? ALPHABET[(v >> 6) & 63] : '=';
        out += '=';
    }
    return out;
}

std::string proofPage(const LoadedProof& p, const std::string& name) {
    return fill(mbview_page_html, {{"/*MBVIEW_TITLE*/", escaped(name, true)},
                                   {"/*MBVIEW_CSS*/", mbview_page_css},
                                   {"/*MBVIEW_META*/", metaJson(p, name)},
                                   {"/*MBVIEW_DATA*/", base64(packProof(p))},
                                   {"/*MBVIEW_JS*/", mbview_page_js}});
}

}  // namespace view
