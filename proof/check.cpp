#include "check.h"

#include <algorithm>
#include <new>
#include <vector>

#include "cells.h"
#include "format.h"

namespace pf = proof_format;

namespace {

using Mask = std::uint64_t;
using Lines = pf::LineWords;
constexpr int WORDS = pf::MAX_LINE_WORDS;

Mask cellBit(int c) {
    return Mask{1} << c;
}
int lowestBit(Mask m) {
    return __builtin_ctzll(m);
}
int popcount(Mask m) {
    return __builtin_popcountll(m);
}

// Line sets: every word past the board's lines stays 0, so whole-array operations are
// exact for any board.
Lines operator&(const Lines& a, const Lines& b) {
    Lines r;
    for (int w = 0; w < WORDS; ++w) r[w] = a[w] & b[w];
    return r;
}
Lines operator|(const Lines& a, const Lines& b) {
    Lines r;
    for (int w = 0; w < WORDS; ++w) r[w] = a[w] | b[w];
    return r;
}
Lines minus(const Lines& a, const Lines& b) {
    Lines r;
    for (int w = 0; w < WORDS; ++w) r[w] = a[w] & ~b[w];
    return r;
}
bool none(const Lines& a) {
    for (int w = 0; w < WORDS; ++w) {
        if (a[w]) return false;
    }
    return true;
}
int lineCount(const Lines& a) {
    int n = 0;
    for (int w = 0; w < WORDS; ++w) n += popcount(a[w]);
    return n;
}
int firstLine(const Lines& a) {
    for (int w = 0; w < WORDS; ++w) {
        if (a[w]) return 64 * w + lowestBit(a[w]);
    }
    return -1;
}

std::string cellList(Mask m) {
    std::string s;
    for (; m; m &= m - 1) s += (s.empty() ? "" : " ") + std::to_string(lowestBit(m));
    return s.empty() ? "none" : s;
}

// The board as the rules use it: its cells, its lines as cell masks, and per cell its
// line set.
struct Board {
    const board::Geometry& geometry;
    Mask cells = 0;
    Lines allLines{};
    CellLines through;

    explicit Board(const board::Geometry& g)
        : geometry(g), cells(bits::resize<Mask>(g.boardMask())), through(cellLineSets(g)) {
        for (int j = 0; j < g.lineCount(); ++j) allLines[j / 64] |= Mask{1} << (j % 64);
    }
    const Lines& linesThrough(int c) const { return through[static_cast<std::size_t>(c)]; }
    // The lines through any cell of `m`.
    Lines linesMeeting(Mask m) const {
        Lines r{};
        for (; m; m &= m - 1) r = r | linesThrough(lowestBit(m));
        return r;
    }
};

// The checker's own reduction: dead cells out, then the first twin pair in the order
// (lower cell, higher cell) with its lines, repeated until neither applies.
struct Reduction {
    Mask free = 0, removed = 0;
    Lines live{};
    int pairs = 0;
    int a[board::MAX_CELLS / 2] = {};
    int b[board::MAX_CELLS / 2] = {};
};

struct Item {
    Lines lines;
    int cell;
};

Reduction reduce(const Board& bd, Mask free, const Lines& live) {
    Reduction r;
    r.free = free;
    r.live = live;
    while (r.free != 0) {
        Item items[board::MAX_CELLS];
        int n = 0;
        Mask dead = 0;
        for (Mask f = r.free; f; f &= f - 1) {
            const int c = lowestBit(f);
            const Lines l = r.live & bd.linesThrough(c);
            if (none(l)) {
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
        int a = board::MAX_CELLS, b = -1;
        Lines lines{};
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
        r.live = minus(r.live, lines);
        r.a[r.pairs] = a;
        r.b[r.pairs] = b;
        ++r.pairs;
    }
    return r;
}

// What makes a reduction from (free, live) sound, confirmed on the result: every cell
// taken out lies on no line still live, the pairs are disjoint, and every line taken
// out holds both cells of one pair.
bool reductionSound(const Board& bd, const Lines& live, const Reduction& r) {
    for (Mask m = r.removed; m; m &= m - 1) {
        if (!none(bd.linesThrough(lowestBit(m)) & r.live)) return false;
    }
    Mask used = 0;
    Lines covered{};
    for (int k = 0; k < r.pairs; ++k) {
        const Mask pair = cellBit(r.a[k]) | cellBit(r.b[k]);
        if ((used & pair) || (r.removed & pair) != pair) return false;
        used |= pair;
        covered = covered | (bd.linesThrough(r.a[k]) & bd.linesThrough(r.b[k]));
    }
    return none(minus(minus(live, r.live), covered));
}

}  // namespace

CellLines cellLineSets(const board::Geometry& g) {
    CellLines through(static_cast<std::size_t>(g.cells()), Lines{});
    for (int c = 0; c < g.cells(); ++c) {
        for (const int j : g.linesThrough[static_cast<std::size_t>(c)]) {
            through[static_cast<std::size_t>(c)][j / 64] |= Mask{1} << (j % 64);
        }
    }
    return through;
}

int unansweredMove(const CellLines& through, Mask free, const Lines& live, Mask zone, Mask searched,
                   Mask common) {
    const Mask open = zone & free;
    Mask answered = open & (searched | ~common);
    if (answered == open) return -1;
    // A dominating cell lies on at least as many live lines, and on as many only when it
    // has the same lines and a lower number; visiting the cells by line count downwards,
    // then by number, meets every dominator before the cells it dominates.
    struct Counted {
        Lines lines;
        int count;
        int cell;
    };
    Counted items[board::MAX_CELLS];
    int n = 0;
    for (Mask z = open; z; z &= z - 1) {
        const int c = lowestBit(z);
        const Lines l = live & through[static_cast<std::size_t>(c)];
        items[n++] = Counted{l, lineCount(l), c};
    }
    std::sort(items, items + n, [](const Counted& x, const Counted& y) {
        return x.count != y.count ? x.count > y.count : x.cell < y.cell;
    });
    for (int k = 0; k < n; ++k) {
        const Counted& x = items[k];
        if (answered & cellBit(x.cell)) continue;
        bool dominated = false;
        for (int j = 0; j < k && !dominated; ++j) {
            const Counted& y = items[j];
            dominated = (answered & cellBit(y.cell)) && none(minus(x.lines, y.lines)) &&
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
    // `named` holds the start as the header gives it, and is the result being built.
    Checker(const pf::ProofFile& file, CheckResult named)
        : result_(std::move(named)), file_(file), bd_(file.board) {}

    CheckResult run() {
        result_.verdict = Verdict::invalid;
        if (!checkRoot()) return result_;
        for (std::size_t i = 0; i < file_.nodes.size(); ++i) {
            if (!checkNode(static_cast<std::uint32_t>(i))) return result_;
            ++result_.nodesChecked;
        }
        if (!checkReachable()) return result_;
        result_.verdict = Verdict::valid;
        return result_;
    }

  private:
    using Node = pf::ProofNode;

    // The part of the zone inside the position: what the node's own proof looks at.
    static Mask ownZone(const Node& r) { return r.zone & r.free; }
    const pf::ProofChild& child(const Node& r, int k) const {
        return file_.children[r.entries + static_cast<std::size_t>(k)];
    }
    const pf::ProofBlock& block(const Node& r, int k) const {
        return file_.blocks[r.entries + static_cast<std::size_t>(k)];
    }

    bool fail(std::int64_t node, const char* rule, std::string detail) {
        result_.verdict = Verdict::invalid;
        result_.node = node;
        result_.rule = rule;
        result_.detail = std::move(detail);
        return false;
    }

    // The root is the start: its free cells are those of neither side, its live lines
    // those without a Breaker cell, Maker's cells the start's. With Maker to move the
    // search reduces the position first, so the root is that reduction.
    bool checkRoot() {
        const std::uint32_t i = file_.root;
        const Node& r = file_.nodes[i];
        const Mask maker = file_.startMaker, breaker = file_.startBreaker;
        const Mask free = bd_.cells & ~maker & ~breaker;
        const Lines live = minus(bd_.allLines, bd_.linesMeeting(breaker));
        std::string start;
        if (!result_.position.empty()) {
            start = "the start position " + result_.position;
        } else if (breaker == 0) {
            start = "Maker on " + std::to_string(file_.f) + ", Breaker to move";
        } else {
            start = "Maker on " + std::to_string(file_.f) + ", Breaker on " +
                    std::to_string(file_.g) + ", Maker to move";
        }
        if (file_.startBreakerToMove) {
            if (!r.breakerToMove() || r.free != free || r.live != live || r.maker != maker) {
                return fail(i, "root", "the root is not the start: " + start);
            }
            return true;
        }
        const Reduction red = reduce(bd_, free, live);
        if (r.breakerToMove() || r.free != red.free || r.live != red.live || r.maker != maker) {
            return fail(i, "root", "the root is not the reduced start: " + start);
        }
        return true;
    }

    // The child reached from `parent` by `move`, with the zone that child proves for the
    // position the move leads to: its own zone inside its position, plus the cells a
    // reduction took out on the way (a node reached by transposition may have been
    // recorded after a different reduction, so its own removed cells do not count).
    bool checkEdge(std::uint32_t i, const Node& parent, int move, std::uint32_t c, Mask& zone) {
        const Node& kid = file_.nodes[c];
        auto edge = [&] {
            return "child " + std::to_string(c) + " by move " + std::to_string(move);
        };
        if (!(parent.free & cellBit(move))) {
            return fail(i, "child-move", edge() + ": the move is not a free cell");
        }
        if (kid.breakerToMove() == parent.breakerToMove()) {
            return fail(i, "child-side", edge() + ": the same side is to move in the child");
        }
        if (parent.breakerToMove()) {
            const Mask free = parent.free & ~cellBit(move);
            const Lines live = minus(parent.live, bd_.linesThrough(move));
            const Reduction red = reduce(bd_, free, live);
            if (kid.free != red.free || kid.live != red.live || kid.maker != parent.maker ||
                !reductionSound(bd_, live, red)) {
                return fail(
                    i, "reduction",
                    edge() + ": the child is not the reduced position after Breaker's move");
            }
            zone = ownZone(kid) | red.removed;
        } else {
            if (kid.free != (parent.free & ~cellBit(move)) || kid.live != parent.live ||
                kid.maker != (parent.maker | cellBit(move))) {
                return fail(i, "child-position",
                            edge() + ": the child is not the position after Maker's move");
            }
            zone = ownZone(kid);
        }
        return true;
    }

    bool checkNode(std::uint32_t i) {
        const Node& r = file_.nodes[i];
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
                if (!none(r.live)) return fail(i, "all-blocked", "a line is still live");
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
        const Mask own = ownZone(file_.nodes[i]);
        if (own != expected) {
            return fail(i, "terminal-zone",
                        "the zone inside the position is " + cellList(own) + ", the test gives " +
                            cellList(expected));
        }
        return true;
    }

    bool checkPairing(std::uint32_t i) {
        const Node& r = file_.nodes[i];
        Mask used = 0;
        Lines covered{};
        for (int k = 0; k < r.count; ++k) {
            const pf::ProofBlock& e = block(r, k);
            const Mask pair = cellBit(e.a) | cellBit(e.b);
            if (e.a == e.b || (pair & ~r.free)) {
                return fail(i, "pairing", "block " + std::to_string(k) + " is not two free cells");
            }
            if (pair & used) {
                return fail(i, "pairing", "block " + std::to_string(k) + " overlaps another block");
            }
            used |= pair;
            covered = covered | (bd_.linesThrough(e.a) & bd_.linesThrough(e.b));
        }
        const Lines open = minus(r.live, covered);
        if (!none(open)) {
            return fail(i, "pairing",
                        "live line " + std::to_string(firstLine(open)) + " holds no block");
        }
        return terminalZone(i, used);
    }

    // Erdos-Selfridge with Breaker to move: a live line holding m Maker cells has k - m
    // free cells, so the criterion (the sum of 2^-(free cells) below 1) is the sum of 2^m
    // below 2^k. With k up to 64 and up to 210 lines the sum needs more than 64 bits.
    bool checkPotential(std::uint32_t i) {
        const Node& r = file_.nodes[i];
        if (!r.breakerToMove()) {
            return fail(i, "potential", "a potential terminal with Maker to move");
        }
        using Wide = unsigned __int128;
        const Wide limit = Wide{1} << file_.k;
        Wide sum = 0;
        const auto& lines = file_.board.lines;
        for (int w = 0; w < WORDS; ++w) {
            for (Mask l = r.live[w]; l; l &= l - 1) {
                const std::size_t j = static_cast<std::size_t>(64 * w + lowestBit(l));
                sum += Wide{1} << popcount(bits::resize<Mask>(lines[j]) & r.maker);
            }
        }
        if (sum >= limit) {
            const auto text = [](Wide v) {
                std::string s;
                do {
                    s.insert(s.begin(), static_cast<char>('0' + static_cast<int>(v % 10)));
                    v /= 10;
                } while (v != 0);
                return s;
            };
            return fail(i, "potential",
                        "the potential is " + text(sum) + ", not below " + text(limit));
        }
        return terminalZone(i, r.free);
    }

    bool checkOr(std::uint32_t i) {
        const Node& r = file_.nodes[i];
        if (!r.breakerToMove()) return fail(i, "kind-side", "an OR node with Maker to move");
        if (r.count != 1 || r.move != child(r, 0).move) {
            return fail(i, "or-move", "an OR node has exactly one child, by its move");
        }
        Mask zone = 0;
        if (!checkEdge(i, r, r.move, child(r, 0).node, zone)) return false;
        if (ownZone(r) != (cellBit(r.move) | zone)) {
            return fail(i, "or-zone",
                        "the zone is " + cellList(ownZone(r)) +
                            "; the move and the child's zone give " +
                            cellList(cellBit(r.move) | zone));
        }
        return true;
    }

    bool checkAnd(std::uint32_t i) {
        const Node& r = file_.nodes[i];
        if (r.breakerToMove()) return fail(i, "kind-side", "an AND node with Breaker to move");
        if (r.count == 0) return fail(i, "and-children", "an AND node without children");
        Mask searched = 0, zones = 0, common = bd_.cells;
        for (int k = 0; k < r.count; ++k) {
            Mask zone = 0;
            if (!checkEdge(i, r, child(r, k).move, child(r, k).node, zone)) return false;
            searched |= cellBit(child(r, k).move);
            zones |= zone;
            common &= zone;
        }
        // The own zone may hold more than the children's zones (a dominating cell that a
        // dropped move needs); and-accounting then answers every cell of it.
        if (zones & ~ownZone(r)) {
            return fail(i, "and-zone",
                        "the zone is " + cellList(ownZone(r)) + "; the children's zones give " +
                            cellList(zones) + ", not all of them in it");
        }
        const int x = unansweredMove(bd_.through, r.free, r.live, r.zone, searched, common);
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
        const std::size_t n = file_.nodes.size();
        std::vector<bool> reached(n, false);
        reached[file_.root] = true;
        for (std::size_t i = n; i-- > 0;) {
            const Node& r = file_.nodes[i];
            if (!reached[i] || !r.hasChildren()) continue;
            for (int k = 0; k < r.count; ++k) reached[child(r, k).node] = true;
        }
        for (std::size_t i = 0; i < n; ++i) {
            if (!reached[i]) {
                return fail(static_cast<std::int64_t>(i), "unreachable",
                            "the node is not reached from the root");
            }
        }
        return true;
    }

    CheckResult result_;
    const pf::ProofFile& file_;
    Board bd_;
};

void nameStart(const pf::ProofFile& file, CheckResult& r) {
    r.startKnown = true;
    r.f = file.f;
    r.g = file.g;
    r.rows = file.rows;
    r.cols = file.cols;
    r.k = file.k;
    r.position.clear();
    if (file.startIsPosition()) {
        r.position = board::positionText(
            file.board,
            board::Position{file.startMaker, file.startBreaker, file.startBreakerToMove});
    }
}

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

CheckResult checkProof(const pf::ProofFile& file) {
    CheckResult named;
    nameStart(file, named);
    return Checker(file, std::move(named)).run();
}

CheckResult checkProof(const std::uint8_t* data, std::size_t size) {
    pf::ProofFile file;
    pf::ProofError error;
    return pf::decodeProof(data, size, file, error) ? checkProof(file) : refusedFile(file, error);
}

CheckResult refusedFile(const pf::ProofFile& file, const pf::ProofError& error) {
    CheckResult r;
    if (error.headerRead) nameStart(file, r);
    r.verdict = Verdict::unreadable;
    r.rule = error.rule;
    r.detail = error.detail;
    r.node = error.node;
    return r;
}

CheckResult unreadableFile(const std::string& detail) {
    CheckResult r;
    r.rule = "file";
    r.detail = detail;
    return r;
}

CheckResult checkFile(const std::string& path, proof_format::ProofFile& file,
                      std::string& message) {
    message.clear();
    try {
        CheckResult r;
        {
            std::vector<std::uint8_t> bytes;
            std::string error;
            if (!proof_format::readProofBytes(path.c_str(), bytes, error)) {
                message = path + ": " + error;
                return unreadableFile(error);
            }
            // The decoded records replace the bytes, which are freed before the rules run.
            proof_format::ProofError why;
            const bool decoded = proof_format::decodeProof(bytes.data(), bytes.size(), file, why);
            std::vector<std::uint8_t>().swap(bytes);
            r = decoded ? checkProof(file) : refusedFile(file, why);
        }
        if (r.verdict == Verdict::unreadable) {
            message = path + ": unreadable (" + r.rule + "): " + r.detail;
        } else if (r.verdict == Verdict::invalid) {
            message = path + ": invalid: node " + std::to_string(r.node) + " breaks rule " +
                      r.rule + ": " + r.detail;
        }
        return r;
    } catch (const std::bad_alloc&) {
        file = proof_format::ProofFile{};
        const std::string error = "out of memory while reading the proof";
        message = path + ": " + error;
        return unreadableFile(error);
    }
}

std::string resultJson(const CheckResult& r) {
    std::string s = "{\"valid\":";
    s += r.verdict == Verdict::valid ? "true" : "false";
    if (r.verdict == Verdict::unreadable) s += ",\"unreadable\":true";
    s += ",\"nodes\":" + std::to_string(r.nodesChecked);
    if (r.startKnown) {
        s += ",\"f\":" + std::to_string(r.f) + ",\"g\":" + std::to_string(r.g);
        s += ",\"board\":\"" + std::to_string(r.rows) + "x" + std::to_string(r.cols) +
             "\",\"k\":" + std::to_string(r.k);
        if (!r.position.empty()) s += ",\"position\":" + jsonText(r.position);
    }
    if (r.node >= 0) s += ",\"node\":" + std::to_string(r.node);
    if (r.verdict != Verdict::valid) {
        s += ",\"rule\":" + jsonText(r.rule) + ",\"detail\":" + jsonText(r.detail);
    }
    return s + "}";
}

int exitStatus(const CheckResult& r) {
    return r.verdict == Verdict::valid ? 0 : r.verdict == Verdict::invalid ? 1 : 2;
}
