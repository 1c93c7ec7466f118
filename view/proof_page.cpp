/*
 * Turns a checked proof into one HTML page by filling marks in an embedded template. The proof
 * goes in as two parts: a JSON object with the board, the start, the root's sets and the sizes,
 * and a base64 string of the node data packed section by section. The binary has no header, so its
 * section boundaries must be worked out from the sizes in the JSON. metaJson and packProof
 * therefore have to agree on the cell words and the count width.
 */
#include "proof_page.h"

#include <cstdio>
#include <nlohmann/json.hpp>
#include <utility>

#include "bitset.h"
#include "format.h"
#include "page_assets.h"

namespace view {

namespace {

namespace pf = proof_format;

// Shifting puts the low byte first on any host: 0x01020304 is stored as 04 03 02 01.
void put32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

// An HTML text with every character that could end its element or attribute escaped.
std::string escapedHtml(const std::string& s) {
    // One pass over the input, so the ampersand of an inserted entity is not escaped again. The
    // single quote is left alone, so an attribute holding this text needs double quotes.
    std::string out;
    for (const char c : s) {
        if (c == '<' || c == '>' || c == '&' || c == '"') {
            out += c == '<' ? "&lt;" : c == '>' ? "&gt;" : c == '&' ? "&amp;" : "&quot;";
        } else {
            out += c;
        }
    }
    return out;
}

std::string hex64(std::uint64_t v) {
    // The prefix, up to 16 digits and the terminator take 19 characters. The words travel as
    // strings because a script's plain number is exact only up to 2^53.
    char buf[24];
    std::snprintf(buf, sizeof buf, "0x%llx", static_cast<unsigned long long>(v));
    return buf;
}

using Json = nlohmann::ordered_json;

Json cellArray(const board::Geometry& g, board::Cells set) {
    Json a = Json::array();
    for (int c = 0; c < g.cells(); ++c) {
        if (bits::has(set, c)) a.push_back(c);
    }
    return a;
}

// A set's words as hex numbers, low word first: ["0x..", ...].
template <class Words>
Json hexWords(const Words& words, int n) {
    Json a = Json::array();
    for (int w = 0; w < n; ++w) a.push_back(hex64(words[static_cast<std::size_t>(w)]));
    return a;
}

// Bytes of a node's entry count in the packed data: 1 while no count can pass 255.
int countBytes(const board::Geometry& g) {
    // metaJson reports this width and packProof writes it, so both must ask here. A board of 256
    // cells is the first to need two bytes.
    return g.cells() <= 255 ? 1 : 2;
}

// What the script needs besides the packed nodes, as JSON fit to stand inside the page's
// script element: '<', '>' and '&' (which only a string can hold) as \u escapes, so that
// no file name can end the element; bytes that are not UTF-8 as U+FFFD.
std::string metaJson(const LoadedProof& p, const std::string& name) {
    const board::Geometry& g = p.geometry();
    const pf::ProofFile& f = p.file;
    const pf::ProofNode& root = f.nodes[f.root];
    Json j;
    j["name"] = name;
    j["version"] = f.version;
    j["rows"] = g.rows;
    j["cols"] = g.cols;
    j["k"] = g.k;
    Json lines = Json::array();
    for (int l = 0; l < g.lineCount(); ++l) {
        lines.push_back(cellArray(g, g.lines[static_cast<std::size_t>(l)]));
    }
    j["lines"] = std::move(lines);
    j["f"] = f.f;
    j["g"] = f.g;
    j["startMaker"] = cellArray(g, f.startMaker);
    j["startBreaker"] = cellArray(g, f.startBreaker);
    j["root"] = f.root;
    j["nodes"] = f.nodes.size();
    j["children"] = f.children.size();
    j["blocks"] = f.blocks.size();
    j["makerWins"] = f.makerWins;
    j["cellWords"] = g.cellWords();
    j["countBytes"] = countBytes(g);
    j["rootFree"] = hexWords(root.free.w, g.cellWords());
    j["rootMaker"] = hexWords(root.maker.w, g.cellWords());
    j["rootLive"] = hexWords(root.live, g.lineWords());
    const std::string text = j.dump(-1, ' ', false, Json::error_handler_t::replace);
    std::string out;
    for (const char c : text) {
        if (c == '<' || c == '>' || c == '&') {
            out += c == '<' ? "\\u003c" : c == '>' ? "\\u003e" : "\\u0026";
        } else {
            out += c;
        }
    }
    return out;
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
        // This value doubles as the sign that no mark matched, since a matched mark is longer. A
        // mark of 14 characters at 100 moves `done` to 114; an unknown one leaves 102, its slash
        // and star are put back and the scan goes on after them.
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

// Zones and child indices go straight to the output; the byte-sized sections gather aside and
// follow, which keeps the 32-bit values at multiples of four. Three nodes with two children in
// all, one cell word and narrow counts give zones at 0, indices at 24, kinds at 32, counts at 35,
// moves at 38 and 40 bytes in total.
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
        // Kinds stay below 16, so the flags do not overlap them: 3 with both flags is 3 + 16 + 32
        // = 51.
        kinds.push_back(static_cast<std::uint8_t>(
            n.kind | ((n.flags & pf::FLAG_BREAKER_TO_MOVE) ? KIND_BREAKER_TO_MOVE : 0) |
            (n.hasPass() ? KIND_PASS : 0)));
        counts.push_back(static_cast<std::uint8_t>(n.count));
        // Low byte first: a count of 300 is stored as 44, then 1.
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
        // Three bytes make four 6-bit digits: 77, 97, 110 give TWFu.
        const std::uint32_t v =
            (std::uint32_t{bytes[i]} << 16) | (std::uint32_t{bytes[i + 1]} << 8) | bytes[i + 2];
        for (int s = 18; s >= 0; s -= 6) out += ALPHABET[(v >> s) & 63];
    }
    // One byte left gives two digits and two '=', so 77 becomes TQ==; two left give three digits
    // and one '=', so 77, 97 become TWE=.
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
    return fill(mbview_page_html, {{"/*MBVIEW_TITLE*/", escapedHtml(name)},
                                   {"/*MBVIEW_CSS*/", mbview_page_css},
                                   {"/*MBVIEW_META*/", metaJson(p, name)},
                                   {"/*MBVIEW_DATA*/", base64(packProof(p))},
                                   {"/*MBVIEW_JS*/", mbview_page_js}});
}

}  // namespace view
