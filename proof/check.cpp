#include "check.h"

#include <algorithm>
#include <vector>

#include "core.h"
#include "format.h"

namespace pf = proof_format;

namespace {

using Mask = std::uint64_t;

constexpr int WIN_POTENTIAL = 32;

std::uint32_t read32(const std::uint8_t* p) {
    std::uint32_t v = 0;
    for (int i = 3; i >= 0; --i) v = (v << 8) | p[i];
    return v;
}
std::uint64_t read64(const std::uint8_t* p) {
    std::uint64_t v = 0;
    for (int i = 7; i >= 0; --i) v = (v << 8) | p[i];
    return v;
}

Mask linesThrough(int c) {
    return CELL_LBITS[static_cast<std::size_t>(c)];
}

// One node record, decoded. Its entries stay in the file buffer at `entries`.
struct Rec {
    std::uint8_t kind = 0;
    std::uint8_t flags = 0;
    std::uint8_t move = pf::NO_MOVE;
    std::uint8_t count = 0;
    Mask free = 0, live = 0, maker = 0, zone = 0, removed = 0;
    std::size_t entries = 0;

    bool breakerToMove() const { return (flags & pf::FLAG_BREAKER_TO_MOVE) != 0; }
    // The part of the zone inside the position: what the node's own proof looks at.
    Mask core() const { return zone & free; }
    bool hasChildren() const { return kind == pf::KIND_BREAKER_OR || kind == pf::KIND_MAKER_AND; }
};

// The checker's own reduction: dead cells out, then the first twin pair in the order
// (lower cell, higher cell) with its lines, repeated until neither applies.
struct Reduction {
    Mask free = 0, live = 0, removed = 0;
    int pairs = 0;
    int a[BOARD_CELLS / 2] = {};
    int b[BOARD_CELLS / 2] = {};
};

Reduction reduce(Mask free, Mask live) {
    Reduction r;
    r.free = free;
    r.live = live;
    struct Item {
        Mask lines;
        int cell;
    };
    while (r.free != 0) {
        Item items[BOARD_CELLS];
        int n = 0;
        Mask dead = 0;
        for (Mask f = r.free; f; f &= f - 1) {
            const int c = lowestBit(f);
            const Mask l = r.live & linesThrough(c);
            if (l == 0) {
                dead |= cellBit(c);
            } else {
                items[n++] = Item{l, c};
            }
        }
        r.free &= ~dead;
        r.removed |= dead;
        // Cells with equal line sets end up next to each other, lower cell first; the
        // first pair in cell order is the group whose lowest cell is lowest, with the
        // group's second cell. Taking dead cells out changes no line set, so when no
        // pair exists now none appears later.
        std::sort(items, items + n, [](const Item& x, const Item& y) {
            return x.lines != y.lines ? x.lines < y.lines : x.cell < y.cell;
        });
        int a = BOARD_CELLS, b = -1;
        Mask lines = 0;
        for (int i = 0; i < n;) {
            int j = i + 1;
            while (j < n && items[j].lines == items[i].lines) ++j;
            if (j - i >= 2 && items[i].cell < a) {
                a = items[i].cell;
                b = items[i + 1].cell;
                lines = items[i].lines;
            }
            i = j;
        }
        if (b < 0) break;
        r.free &= ~(cellBit(a) | cellBit(b));
        r.removed |= cellBit(a) | cellBit(b);
        r.live &= ~lines;
        r.a[r.pairs] = a;
        r.b[r.pairs] = b;
        ++r.pairs;
    }
    return r;
}

// What makes a reduction from (free, live) sound, confirmed on the result: every cell
// taken out lies on no line still live, the pairs are disjoint, and every line taken
// out holds both cells of one pair.
bool reductionSound(Mask live, const Reduction& r) {
    for (Mask m = r.removed; m; m &= m - 1) {
        if (linesThrough(lowestBit(m)) & r.live) return false;
    }
    Mask used = 0, covered = 0;
    for (int k = 0; k < r.pairs; ++k) {
        const Mask pair = cellBit(r.a[k]) | cellBit(r.b[k]);
        if ((used & pair) || (r.removed & pair) != pair) return false;
        used |= pair;
        covered |= linesThrough(r.a[k]) & linesThrough(r.b[k]);
    }
    return (live & ~r.live & ~covered) == 0;
}

std::string cellList(Mask m) {
    std::string s;
    for (; m; m &= m - 1) s += (s.empty() ? "" : " ") + std::to_string(lowestBit(m));
    return s.empty() ? "none" : s;
}

}  // namespace

int unansweredMove(Mask free, Mask live, Mask zone, Mask searched, Mask common) {
    const Mask open = zone & free;
    Mask answered = open & (searched | ~common);
    if (answered == open) return -1;
    // A dominating cell lies on at least as many live lines, and on as many only when it
    // has the same lines and a lower number; visiting the cells by line count downwards,
    // then by number, meets every dominator before the cells it dominates.
    struct Item {
        Mask lines;
        int cell;
    };
    Item items[BOARD_CELLS];
    int n = 0;
    for (Mask z = open; z; z &= z - 1) {
        const int c = lowestBit(z);
        items[n++] = Item{live & linesThrough(c), c};
    }
    std::sort(items, items + n, [](const Item& x, const Item& y) {
        const int bx = popcount(x.lines), by = popcount(y.lines);
        return bx != by ? bx > by : x.cell < y.cell;
    });
    for (int k = 0; k < n; ++k) {
        const Item& x = items[k];
        if (answered & cellBit(x.cell)) continue;
        bool dominated = false;
        for (int j = 0; j < k && !dominated; ++j) {
            const Item& y = items[j];
            dominated = (answered & cellBit(y.cell)) && (x.lines & ~y.lines) == 0 &&
                        (x.lines != y.lines || y.cell < x.cell);
        }
        if (!dominated) return x.cell;
        answered |= cellBit(x.cell);
    }
    return -1;
}

namespace {

class Checker {
  public:
    Checker(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}

    CheckResult run() {
        if (!readFile()) return result_;
        result_.verdict = Verdict::invalid;
        if (!checkRoot()) return result_;
        for (std::size_t i = 0; i < recs_.size(); ++i) {
            if (!checkNode(static_cast<std::uint32_t>(i))) return result_;
            ++result_.nodesChecked;
        }
        if (!checkReachable()) return result_;
        result_.verdict = Verdict::valid;
        return result_;
    }

  private:
    // ---- reading: any failure here makes the file unreadable ----

    bool unreadable(const char* rule, std::string detail, std::int64_t node = -1) {
        result_.verdict = Verdict::unreadable;
        result_.rule = rule;
        result_.detail = std::move(detail);
        result_.node = node;
        return false;
    }

    bool readFile() {
        const std::size_t minimum = pf::HEADER_BYTES + pf::NODE_BYTES + pf::CHECKSUM_BYTES;
        if (size_ < 8 || !std::equal(pf::MAGIC, pf::MAGIC + 8, data_)) {
            return unreadable("magic", "not a proof file: the magic text is missing");
        }
        if (size_ < minimum) {
            return unreadable("cut-short", "the file is cut short: " + std::to_string(size_) +
                                               " bytes, a proof has at least " +
                                               std::to_string(minimum));
        }
        const std::uint32_t version = read32(data_ + pf::HEADER_VERSION);
        if (version != pf::VERSION) {
            return unreadable("version", "unsupported version " + std::to_string(version) +
                                             " (this checker reads version " +
                                             std::to_string(pf::VERSION) + ")");
        }
        const std::size_t body = size_ - pf::CHECKSUM_BYTES;
        if (pf::fnv1a(pf::FNV_OFFSET, data_, body) != read64(data_ + body)) {
            return unreadable("checksum", "checksum mismatch: the file is damaged or cut short");
        }
        result_.f = static_cast<std::int32_t>(read32(data_ + pf::HEADER_F));
        result_.g = static_cast<std::int32_t>(read32(data_ + pf::HEADER_G));
        if (result_.f < 0 || result_.f >= BOARD_CELLS || result_.g >= BOARD_CELLS) {
            return unreadable("header", "start cells out of range: f " + std::to_string(result_.f) +
                                            ", g " + std::to_string(result_.g));
        }
        result_.startKnown = true;
        const std::uint32_t count = read32(data_ + pf::HEADER_COUNT);
        root_ = read32(data_ + pf::HEADER_ROOT);
        // Every record takes at least NODE_BYTES, which bounds the count before anything
        // is allocated for it.
        if (count == 0 || count > (body - pf::HEADER_BYTES) / pf::NODE_BYTES) {
            return unreadable("header", "node count " + std::to_string(count) +
                                            " does not fit the file's " + std::to_string(size_) +
                                            " bytes");
        }
        if (root_ >= count) {
            return unreadable("index", "root index " + std::to_string(root_) + " out of range (" +
                                           std::to_string(count) + " nodes)");
        }
        recs_.resize(count);
        std::size_t at = pf::HEADER_BYTES;
        for (std::uint32_t i = 0; i < count; ++i) {
            if (!readRecord(i, at, body)) return false;
        }
        if (at != body) {
            return unreadable("length",
                              std::to_string(body - at) + " bytes follow the last node record");
        }
        return true;
    }

    bool badRecord(std::uint32_t i, const char* rule, const std::string& what) {
        return unreadable(rule, "node " + std::to_string(i) + ": " + what, i);
    }

    bool readRecord(std::uint32_t i, std::size_t& at, std::size_t body) {
        if (body - at < pf::NODE_BYTES) {
            return badRecord(i, "cut-short", "the record runs past the end of the file");
        }
        const std::uint8_t* p = data_ + at;
        Rec& r = recs_[i];
        r.kind = p[pf::NODE_KIND];
        r.flags = p[pf::NODE_FLAGS];
        r.move = p[pf::NODE_MOVE];
        r.count = p[pf::NODE_COUNT];
        r.free = read64(p + pf::NODE_FREE);
        r.live = read64(p + pf::NODE_LIVE);
        r.maker = read64(p + pf::NODE_MAKER);
        r.zone = read64(p + pf::NODE_ZONE);
        r.removed = read64(p + pf::NODE_REMOVED);
        at += pf::NODE_BYTES;
        r.entries = at;
        if (r.kind >= pf::KIND_COUNT) {
            return badRecord(i, "record", "unknown kind " + std::to_string(r.kind));
        }
        if (r.flags & ~pf::FLAG_BREAKER_TO_MOVE) {
            return badRecord(i, "record", "unknown flag bits");
        }
        if (r.move != pf::NO_MOVE && r.move >= BOARD_CELLS) {
            return badRecord(i, "record", "move " + std::to_string(r.move) + " off the board");
        }
        if (((r.free | r.maker | r.zone | r.removed) & ~BOARD_MASK) || (r.live & ~allLines())) {
            return badRecord(i, "record", "a cell or line set holds bits off the board");
        }
        std::size_t entryBytes = 0;
        if (r.hasChildren()) {
            if (r.count > pf::MAX_CHILDREN) {
                return badRecord(i, "record", std::to_string(r.count) + " children");
            }
            entryBytes = pf::CHILD_BYTES;
        } else if (r.kind == pf::KIND_PAIRING) {
            if (r.count > pf::MAX_BLOCKS) {
                return badRecord(i, "record", std::to_string(r.count) + " blocks");
            }
            entryBytes = pf::BLOCK_BYTES;
        } else if (r.count != 0) {
            return badRecord(i, "record",
                             "a " + std::string(pf::KIND_NAMES[r.kind]) + " node has no entries");
        }
        const std::size_t need = entryBytes * r.count;
        if (body - at < need) {
            return badRecord(i, "cut-short", "the entries run past the end of the file");
        }
        for (int k = 0; k < r.count; ++k) {
            const std::uint8_t* e = data_ + at + entryBytes * static_cast<std::size_t>(k);
            if (r.hasChildren()) {
                const std::uint32_t child = read32(e + 1);
                if (e[0] >= BOARD_CELLS) {
                    return badRecord(i, "record",
                                     "child move " + std::to_string(e[0]) + " off the board");
                }
                // Children come before their parents: the walk order that wrote the file.
                if (child >= i) {
                    return badRecord(i, "index",
                                     "child index " + std::to_string(child) +
                                         " out of range (children precede their parent)");
                }
            } else if (e[0] >= BOARD_CELLS || e[1] >= BOARD_CELLS) {
                return badRecord(i, "record", "a block cell off the board");
            }
        }
        at += need;
        return true;
    }

    std::uint8_t childMove(const Rec& r, int k) const {
        return data_[r.entries + pf::CHILD_BYTES * static_cast<std::size_t>(k)];
    }
    std::uint32_t childIndex(const Rec& r, int k) const {
        return read32(data_ + r.entries + pf::CHILD_BYTES * static_cast<std::size_t>(k) + 1);
    }

    // ---- the rules: any failure here makes the proof invalid ----

    bool fail(std::int64_t node, const char* rule, std::string detail) {
        result_.verdict = Verdict::invalid;
        result_.node = node;
        result_.rule = rule;
        result_.detail = std::move(detail);
        return false;
    }

    bool checkRoot() {
        const Rec& r = recs_[root_];
        const Mask f = cellBit(result_.f);
        if (result_.g < 0) {
            if (!r.breakerToMove() || r.free != (BOARD_MASK & ~f) || r.live != allLines() ||
                r.maker != f) {
                return fail(root_, "root",
                            "the root is not the start: Maker on " + std::to_string(result_.f) +
                                ", Breaker to move");
            }
            return true;
        }
        const Mask g = cellBit(result_.g);
        const Reduction red = reduce(BOARD_MASK & ~f & ~g, allLines() & ~linesThrough(result_.g));
        if (r.breakerToMove() || r.free != red.free || r.live != red.live || r.maker != f) {
            return fail(root_, "root",
                        "the root is not the reduced start: Maker on " + std::to_string(result_.f) +
                            ", Breaker on " + std::to_string(result_.g) + ", Maker to move");
        }
        return true;
    }

    // The child reached from `parent` by `move`, with the zone that child proves for the
    // position the move leads to: its own zone inside its position, plus the cells a
    // reduction took out on the way (a node reached by transposition may have been
    // recorded after a different reduction, so its own removed cells do not count).
    bool checkEdge(std::uint32_t i, const Rec& parent, int move, std::uint32_t c, Mask& zone) {
        const Rec& child = recs_[c];
        auto edge = [&] {
            return "child " + std::to_string(c) + " by move " + std::to_string(move);
        };
        if (!(parent.free & cellBit(move))) {
            return fail(i, "child-move", edge() + ": the move is not a free cell");
        }
        if (child.breakerToMove() == parent.breakerToMove()) {
            return fail(i, "child-side", edge() + ": the same side is to move in the child");
        }
        if (parent.breakerToMove()) {
            const Mask free = parent.free & ~cellBit(move);
            const Mask live = parent.live & ~linesThrough(move);
            const Reduction red = reduce(free, live);
            if (child.free != red.free || child.live != red.live || child.maker != parent.maker ||
                !reductionSound(live, red)) {
                return fail(
                    i, "reduction",
                    edge() + ": the child is not the reduced position after Breaker's move");
            }
            zone = child.core() | red.removed;
        } else {
            if (child.free != (parent.free & ~cellBit(move)) || child.live != parent.live ||
                child.maker != (parent.maker | cellBit(move))) {
                return fail(i, "child-position",
                            edge() + ": the child is not the position after Maker's move");
            }
            zone = child.core();
        }
        return true;
    }

    bool checkNode(std::uint32_t i) {
        const Rec& r = recs_[i];
        if (r.free & r.maker) return fail(i, "position", "free cells and Maker's cells overlap");
        if ((r.removed & (r.free | r.maker)) || (r.zone & ~r.free) != r.removed ||
            (r.breakerToMove() && r.removed)) {
            return fail(i, "removed",
                        "removed cells " + cellList(r.removed) +
                            " are not the zone's cells outside the position, or not taken "
                            "cells, or the node has Breaker to move");
        }
        if (r.kind != pf::KIND_BREAKER_OR && r.move != pf::NO_MOVE) {
            return fail(i, "move", "a move is recorded on a node that is no OR node");
        }
        switch (r.kind) {
            case pf::KIND_MAKER_WIN:
                return fail(i, "maker-win", "a maker_win node is no Breaker win");
            case pf::KIND_ALL_BLOCKED:
                if (r.live != 0) return fail(i, "all-blocked", "a line is still live");
                return terminalZone(i, 0);
            case pf::KIND_PAIRING:
                return checkPairing(i);
            case pf::KIND_POTENTIAL:
                return checkPotential(i);
            case pf::KIND_BREAKER_OR:
                return checkOr(i);
            default:
                return checkAnd(i);
        }
    }

    bool terminalZone(std::uint32_t i, Mask expected) {
        if (recs_[i].core() != expected) {
            return fail(i, "terminal-zone",
                        "the zone inside the position is " + cellList(recs_[i].core()) +
                            ", the test gives " + cellList(expected));
        }
        return true;
    }

    bool checkPairing(std::uint32_t i) {
        const Rec& r = recs_[i];
        Mask used = 0, covered = 0;
        for (int k = 0; k < r.count; ++k) {
            const std::uint8_t* e =
                data_ + r.entries + pf::BLOCK_BYTES * static_cast<std::size_t>(k);
            const Mask block = cellBit(e[0]) | cellBit(e[1]);
            if (e[0] == e[1] || (block & ~r.free)) {
                return fail(i, "pairing", "block " + std::to_string(k) + " is not two free cells");
            }
            if (block & used) {
                return fail(i, "pairing", "block " + std::to_string(k) + " overlaps another block");
            }
            used |= block;
            covered |= linesThrough(e[0]) & linesThrough(e[1]);
        }
        if (r.live & ~covered) {
            return fail(
                i, "pairing",
                "live line " + std::to_string(lowestBit(r.live & ~covered)) + " holds no block");
        }
        return terminalZone(i, used);
    }

    bool checkPotential(std::uint32_t i) {
        const Rec& r = recs_[i];
        if (!r.breakerToMove()) {
            return fail(i, "potential", "a potential terminal with Maker to move");
        }
        int sum = 0;
        for (Mask l = r.live; l; l &= l - 1) {
            sum += 1 << popcount(LINES[static_cast<std::size_t>(lowestBit(l))] & r.maker);
        }
        if (sum >= WIN_POTENTIAL) {
            return fail(i, "potential",
                        "the potential is " + std::to_string(sum) + ", not below " +
                            std::to_string(WIN_POTENTIAL));
        }
        return terminalZone(i, r.free);
    }

    bool checkOr(std::uint32_t i) {
        const Rec& r = recs_[i];
        if (!r.breakerToMove()) return fail(i, "kind-side", "an OR node with Maker to move");
        if (r.count != 1 || r.move != childMove(r, 0)) {
            return fail(i, "or-move", "an OR node has exactly one child, by its move");
        }
        Mask zone = 0;
        if (!checkEdge(i, r, r.move, childIndex(r, 0), zone)) return false;
        if (r.core() != (cellBit(r.move) | zone)) {
            return fail(i, "or-zone",
                        "the zone is " + cellList(r.core()) +
                            "; the move and the child's zone give " +
                            cellList(cellBit(r.move) | zone));
        }
        return true;
    }

    bool checkAnd(std::uint32_t i) {
        const Rec& r = recs_[i];
        if (r.breakerToMove()) return fail(i, "kind-side", "an AND node with Breaker to move");
        if (r.count == 0) return fail(i, "and-children", "an AND node without children");
        Mask searched = 0, zones = 0, common = BOARD_MASK;
        for (int k = 0; k < r.count; ++k) {
            Mask zone = 0;
            if (!checkEdge(i, r, childMove(r, k), childIndex(r, k), zone)) return false;
            searched |= cellBit(childMove(r, k));
            zones |= zone;
            common &= zone;
        }
        if (r.core() != zones) {
            return fail(i, "and-zone",
                        "the zone is " + cellList(r.core()) + "; the children's zones give " +
                            cellList(zones));
        }
        return checkAccounting(i, searched, common);
    }

    bool checkAccounting(std::uint32_t i, Mask searched, Mask common) {
        const Rec& r = recs_[i];
        const int x = unansweredMove(r.free, r.live, r.zone, searched, common);
        if (x >= 0) {
            return fail(i, "and-accounting",
                        "Maker move " + std::to_string(x) +
                            " is neither searched, nor outside a searched child's zone, nor "
                            "dominated by an answered cell of the zone");
        }
        return true;
    }

    bool checkReachable() {
        // Children precede their parents, so one pass downwards from the root marks
        // everything the root reaches.
        std::vector<bool> reached(recs_.size(), false);
        reached[root_] = true;
        for (std::size_t i = recs_.size(); i-- > 0;) {
            if (!reached[i] || !recs_[i].hasChildren()) continue;
            for (int k = 0; k < recs_[i].count; ++k) reached[childIndex(recs_[i], k)] = true;
        }
        for (std::size_t i = 0; i < recs_.size(); ++i) {
            if (!reached[i]) {
                return fail(static_cast<std::int64_t>(i), "unreachable",
                            "the node is not reached from the root");
            }
        }
        return true;
    }

    const std::uint8_t* data_;
    std::size_t size_;
    std::uint32_t root_ = 0;
    std::vector<Rec> recs_;
    CheckResult result_;
};

std::string jsonText(const std::string& s) {
    std::string out = "\"";
    for (const char ch : s) {
        const unsigned char c = static_cast<unsigned char>(ch);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += ch;
        } else if (c < 0x20) {
            static const char HEX[] = "0123456789abcdef";
            out += "\\u00";
            out += HEX[c >> 4];
            out += HEX[c & 15];
        } else {
            out += ch;
        }
    }
    return out + "\"";
}

}  // namespace

CheckResult checkProof(const std::uint8_t* data, std::size_t size) {
    if (LINES.empty()) buildTables();
    return Checker(data, size).run();
}

std::string resultJson(const CheckResult& r) {
    std::string s = "{\"valid\":";
    s += r.verdict == Verdict::valid ? "true" : "false";
    if (r.verdict == Verdict::unreadable) s += ",\"unreadable\":true";
    s += ",\"nodes\":" + std::to_string(r.nodesChecked);
    if (r.startKnown) s += ",\"f\":" + std::to_string(r.f) + ",\"g\":" + std::to_string(r.g);
    if (r.node >= 0) s += ",\"node\":" + std::to_string(r.node);
    if (r.verdict != Verdict::valid) {
        s += ",\"rule\":" + jsonText(r.rule) + ",\"detail\":" + jsonText(r.detail);
    }
    return s + "}";
}

int exitStatus(const CheckResult& r) {
    return r.verdict == Verdict::valid ? 0 : r.verdict == Verdict::invalid ? 1 : 2;
}
