#include "proof_json.h"

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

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

// The board's cell names, made once: a proof names cells millions of times. A cell
// off the board (none is, in a checked proof) is named as board::cellName names it.
class Names {
  public:
    explicit Names(const board::Geometry& g) : g_(g) {
        for (int c = 0; c < g.cells(); ++c) names_.push_back(board::cellName(g, c));
    }
    std::size_t size() const { return names_.size(); }
    const std::vector<std::string>& all() const { return names_; }
    std::string operator[](int c) const {
        return c >= 0 && static_cast<std::size_t>(c) < names_.size()
                   ? names_[static_cast<std::size_t>(c)]
                   : board::cellName(g_, c);
    }

  private:
    const board::Geometry& g_;
    std::vector<std::string> names_;
};

// ["a1","b2"]: the cells of a set in ascending order, by name.
Json cells(const Names& names, board::Cells set) {
    Json a = Json::array();
    a.get_ref<Json::array_t&>().reserve(static_cast<std::size_t>(bits::memberCount(set)));
    for (std::size_t c = 0; c < names.size(); ++c) {
        if (bits::has(set, static_cast<int>(c))) a.push_back(names.all()[c]);
    }
    return a;
}

// One node's object, its members kept from node to node so that their strings and
// arrays keep their storage: a proof has millions of cells to name, and making and
// freeing a string for each was most of the time taken.
class NodeJson {
  public:
    NodeJson(const LoadedProof& p, const Names& names) : p_(p), names_(names) {
        Json::object_t& o = j_.get_ref<Json::object_t&>();
        // Room for every member: the fixed ones are reached through pointers below.
        o.reserve(12);
        for (const char* key :
             {"id", "kind", "toMove", "maker", "free", "live", "zone", "removed"}) {
            o.emplace(key, Json());
        }
        for (std::size_t m = 0; m < FIXED; ++m)
            member_[m] = &(o.begin() + static_cast<std::ptrdiff_t>(m))->second;
        *member_[KIND] = std::string();
        *member_[TO_MOVE] = std::string();
        for (const std::size_t m : {MAKER, FREE, LIVE, ZONE, REMOVED}) *member_[m] = Json::array();
    }

    const Json& of(std::size_t i) {
        const board::Geometry& g = p_.geometry();
        const pf::ProofNode& n = p_.file.nodes[i];
        Json::object_t& o = j_.get_ref<Json::object_t&>();
        o.erase(o.begin() + static_cast<std::ptrdiff_t>(FIXED), o.end());
        *member_[ID] = i;
        member_[KIND]->get_ref<std::string&>() = pf::KIND_NAMES[n.kind];
        member_[TO_MOVE]->get_ref<std::string&>() =
            (n.flags & pf::FLAG_BREAKER_TO_MOVE) ? "breaker" : "maker";
        cells(*member_[MAKER], n.maker);
        cells(*member_[FREE], n.free);
        Json::array_t& live = member_[LIVE]->get_ref<Json::array_t&>();
        live.clear();
        for (int j = 0; j < g.lineCount(); ++j) {
            if (n.live[static_cast<std::size_t>(j / 64)] >> (j % 64) & 1) live.emplace_back(j);
        }
        cells(*member_[ZONE], n.zone);
        cells(*member_[REMOVED], n.removed);
        // The move: Breaker's at a breaker_or node, Maker's at a maker_move node, the cell
        // that completes Maker's line at a maker_line node that has one.
        if (n.move >= 0) o.emplace("move", names_[n.move]);
        if (n.hasChildren()) {
            // A breaker_replies node's pass child is named apart; its children are the
            // replies.
            int k = 0;
            if (n.kind == pf::KIND_BREAKER_REPLIES && n.hasPass() && n.count > 0) {
                o.emplace("pass", p_.file.children[n.entries].node);
                k = 1;
            }
            Json children = Json::array();
            for (; k < n.count; ++k) {
                const pf::ProofChild& c = p_.file.children[n.entries + static_cast<std::size_t>(k)];
                children.push_back({{"move", names_[c.move]}, {"node", c.node}});
            }
            o.emplace("children", std::move(children));
        } else if (n.hasBlocks()) {
            Json blocks = Json::array();
            for (int k = 0; k < n.count; ++k) {
                const pf::ProofBlock& b = p_.file.blocks[n.entries + static_cast<std::size_t>(k)];
                blocks.push_back(Json::array({names_[b.a], names_[b.b]}));
            }
            o.emplace("blocks", std::move(blocks));
        }
        return j_;
    }

  private:
    enum : std::size_t { ID, KIND, TO_MOVE, MAKER, FREE, LIVE, ZONE, REMOVED, FIXED };

    // `a` made the names of the cells of `set`, in ascending order, its strings rewritten
    // in place where it has them.
    void cells(Json& a, board::Cells set) const {
        Json::array_t& v = a.get_ref<Json::array_t&>();
        std::size_t n = 0;
        for (std::size_t c = 0; c < names_.size(); ++c) {
            if (!bits::has(set, static_cast<int>(c))) continue;
            if (n < v.size()) {
                v[n].get_ref<std::string&>() = names_.all()[c];
            } else {
                v.emplace_back(names_.all()[c]);
            }
            ++n;
        }
        v.resize(n);
    }

    const LoadedProof& p_;
    const Names& names_;
    Json j_ = Json::object();
    Json* member_[FIXED] = {};
};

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
    const Names names(g);
    board["cells"] = names.all();
    Json boardLines = Json::array();
    for (int j = 0; j < g.lineCount(); ++j) {
        boardLines.push_back(cells(names, g.lines[static_cast<std::size_t>(j)]));
    }
    board["lines"] = std::move(boardLines);
    Json start;
    if (f.f >= 0) start["f"] = names[f.f];
    if (f.g >= 0) start["g"] = names[f.g];
    start["maker"] = cells(names, f.startMaker);
    start["breaker"] = cells(names, f.startBreaker);
    start["toMove"] = f.startBreakerToMove ? "breaker" : "maker";

    out << '{' << member("format", "mbview-proof") << ',' << member("formatVersion", 1) << ','
        << member("proofVersion", f.version) << ",\n"
        << member("board", board) << ",\n"
        << member("start", start) << ",\n"
        << member("winner", f.makerWins ? "maker" : "breaker") << ",\n"
        << member("root", f.root) << ",\n"
        << text(Json("nodes")) << ":[\n";
    NodeJson node(p, names);
    for (std::size_t i = 0; i < f.nodes.size(); ++i) {
        out << text(node.of(i)) << (i + 1 < f.nodes.size() ? ",\n" : "\n");
    }
    out << "]}\n";
}

}  // namespace view
