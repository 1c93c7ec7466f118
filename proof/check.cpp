#include "check.h"

#include <algorithm>
#include <array>
#include <new>
#include <nlohmann/json.hpp>
#include <vector>

#include "bitset.h"
#include "byte_sink.h"
#include "cells.h"
#include "encoder.h"
#include "format.h"

namespace pf = proof_format;

namespace {

std::uint64_t load64(const std::uint8_t* p) {
    return static_cast<std::uint64_t>(p[0]) | static_cast<std::uint64_t>(p[1]) << 8 |
           static_cast<std::uint64_t>(p[2]) << 16 | static_cast<std::uint64_t>(p[3]) << 24 |
           static_cast<std::uint64_t>(p[4]) << 32 | static_cast<std::uint64_t>(p[5]) << 40 |
           static_cast<std::uint64_t>(p[6]) << 48 | static_cast<std::uint64_t>(p[7]) << 56;
}
std::uint32_t load32(const std::uint8_t* p) {
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

// A set of `words` words from p (the set's words past them 0).
template <class S>
S loadSet(const std::uint8_t* p, int words) {
    S s{};
    for (int w = 0; w < words; ++w) bits::setWord(s, w, load64(p + 8 * w));
    return s;
}

template <class S>
std::string cellList(S m) {
    std::string s;
    for (; bits::any(m); m = bits::withoutLowest(m)) {
        s += (s.empty() ? "" : " ") + std::to_string(bits::lowestMember(m));
    }
    return s.empty() ? "none" : s;
}

// A number of up to 384 bits, for the potential's sum (at most 930 lines of up to 256
// cells: below 2^266), and its decimal text.
using Big = std::array<std::uint64_t, 6>;
void addShifted(Big& a, std::uint64_t v, int shift) {
    const int word = shift / 64, bit = shift % 64;
    unsigned __int128 carry = static_cast<unsigned __int128>(v) << bit;
    for (int w = word; w < static_cast<int>(a.size()) && carry != 0; ++w) {
        const unsigned __int128 t = static_cast<unsigned __int128>(a[static_cast<std::size_t>(w)]) +
                                    static_cast<std::uint64_t>(carry);
        a[static_cast<std::size_t>(w)] = static_cast<std::uint64_t>(t);
        carry = (carry >> 64) + (t >> 64);
    }
}
std::string decimal(Big a) {
    std::string s;
    for (;;) {
        bool zero = true;
        std::uint64_t rem = 0;
        for (std::size_t w = a.size(); w-- > 0;) {
            const unsigned __int128 cur = (static_cast<unsigned __int128>(rem) << 64) | a[w];
            a[w] = static_cast<std::uint64_t>(cur / 10);
            rem = static_cast<std::uint64_t>(cur % 10);
            zero &= a[w] == 0;
        }
        s.insert(s.begin(), static_cast<char>('0' + rem));
        if (zero) return s;
    }
}

// The rules at one width: Mask a set of cells of CW words, Lines a set of lines of LW
// words, each at least as wide as the board's; words past the board's stay 0, so every
// operation is exact.
template <int CW, int LW>
struct Width {
    using Mask = bits::SetOf<CW>;
    using Lines = bits::SetOf<LW>;
    static Mask bit(int c) { return bits::single<Mask>(c); }
};

// Equality of sets, word by word without a call (the hot comparisons of the rules).
inline bool same(std::uint64_t a, std::uint64_t b) {
    return a == b;
}
template <int W>
bool same(const bits::Wide<W>& a, const bits::Wide<W>& b) {
    std::uint64_t d = 0;
    for (int i = 0; i < W; ++i)
        d |= a.w[static_cast<std::size_t>(i)] ^ b.w[static_cast<std::size_t>(i)];
    return d == 0;
}

template <class Lines>
bool none(const Lines& a) {
    return !bits::any(a);
}

// The board as the rules use it: its cells, its lines as cell masks, and per cell its
// line set.
template <class Mask, class Lines>
struct Board {
    const board::Geometry& geometry;
    Mask cells{};
    Lines allLines{};
    std::vector<Lines> through;
    std::vector<Mask> lines;

    explicit Board(const board::Geometry& g)
        : geometry(g), cells(bits::resize<Mask>(g.boardMask())) {
        for (int j = 0; j < g.lineCount(); ++j) allLines |= bits::single<Lines>(j);
        through.assign(static_cast<std::size_t>(g.cells()), Lines{});
        for (int c = 0; c < g.cells(); ++c) {
            for (const int j : g.linesThrough[static_cast<std::size_t>(c)]) {
                through[static_cast<std::size_t>(c)] |= bits::single<Lines>(j);
            }
        }
        for (const board::Cells& l : g.lines) lines.push_back(bits::resize<Mask>(l));
    }
    const Lines& linesThrough(int c) const { return through[static_cast<std::size_t>(c)]; }
    // The lines through any cell of `m`.
    Lines linesMeeting(Mask m) const {
        Lines r{};
        for (; bits::any(m); m = bits::withoutLowest(m)) r |= linesThrough(bits::lowestMember(m));
        return r;
    }
};

template <class Lines>
struct Counted {
    Lines lines;
    int count;
    int cell;
};

inline std::uint64_t hashOf(std::uint64_t x) {
    return x * 0x9e3779b97f4a7c15ULL;
}
template <int W>
std::uint64_t hashOf(const bits::Wide<W>& x) {
    std::uint64_t h = 0;
    for (int i = 0; i < W; ++i) h = (h ^ x.w[static_cast<std::size_t>(i)]) * 0x9e3779b97f4a7c15ULL;
    return h;
}

// The twin search's table: line sets met so far in this round, each with the first cell
// that has it and the first cell after that with the same set. A slot belongs to the
// round whose stamp it carries, so a round needs no clearing.
template <class Lines>
struct TwinTable {
    static constexpr int BITS = 9;  // 512 slots, at least twice the cells of any board
    struct Slot {
        Lines lines{};
        int first = -1, second = -1;
        std::uint32_t stamp = 0;
    };
    std::vector<Slot> slots = std::vector<Slot>(std::size_t{1} << BITS);
    std::uint32_t stamp = 0;

    void newRound() {
        if (++stamp == 0) {
            for (Slot& s : slots) s.stamp = 0;
            stamp = 1;
        }
    }
    // The slot of `lines` in this round, made when absent.
    Slot& find(const Lines& lines) {
        std::size_t i = static_cast<std::size_t>(hashOf(lines) >> (64 - BITS));
        for (;; i = (i + 1) & (slots.size() - 1)) {
            Slot& s = slots[i];
            if (s.stamp != stamp) {
                s.stamp = stamp;
                s.lines = lines;
                s.first = s.second = -1;
                return s;
            }
            if (same(s.lines, lines)) return s;
        }
    }
};

// The checker's own reduction: dead cells out, then the first twin pair in the order
// (lower cell, higher cell) with its lines, repeated until neither applies.
template <class Mask, class Lines>
struct Reduction {
    Mask free{}, removed{};
    Lines live{};
    int pairs = 0;
    std::array<int, board::MAX_CELLS / 2> a, b;
};

template <class Mask, class Lines>
void reduce(const Board<Mask, Lines>& bd, Mask free, const Lines& live, TwinTable<Lines>& table,
            Reduction<Mask, Lines>& r) {
    r.free = free;
    r.removed = Mask{};
    r.live = live;
    r.pairs = 0;
    while (bits::any(r.free)) {
        // The cells in ascending order: each line set's first cell, and its second the
        // first time the set comes again, so the first pair in cell order is the pair of
        // the lowest first cell that has a second. Taking dead cells out changes no line
        // set, so when no pair exists now none appears later.
        table.newRound();
        Mask dead{};
        int a = board::MAX_CELLS, b = -1;
        Lines lines{};
        for (Mask f = r.free; bits::any(f); f = bits::withoutLowest(f)) {
            const int c = bits::lowestMember(f);
            const Lines l = r.live & bd.linesThrough(c);
            if (none(l)) {
                dead |= bits::single<Mask>(c);
                continue;
            }
            auto& slot = table.find(l);
            if (slot.first < 0) {
                slot.first = c;
            } else if (slot.second < 0) {
                slot.second = c;
                if (slot.first < a) {
                    a = slot.first;
                    b = c;
                    lines = l;
                }
            }
        }
        r.free &= ~dead;
        r.removed |= dead;
        if (b < 0) break;
        const Mask pair = bits::single<Mask>(a) | bits::single<Mask>(b);
        r.free &= ~pair;
        r.removed |= pair;
        r.live &= ~lines;
        r.a[static_cast<std::size_t>(r.pairs)] = a;
        r.b[static_cast<std::size_t>(r.pairs)] = b;
        ++r.pairs;
    }
}

// What makes a reduction from (free, live) sound, confirmed on the result: every cell
// taken out lies on no line still live, the pairs are disjoint, and every line taken
// out holds both cells of one pair.
template <class Mask, class Lines>
bool reductionSound(const Board<Mask, Lines>& bd, const Lines& live,
                    const Reduction<Mask, Lines>& r) {
    for (Mask m = r.removed; bits::any(m); m = bits::withoutLowest(m)) {
        if (!none(bd.linesThrough(bits::lowestMember(m)) & r.live)) return false;
    }
    Mask used{};
    Lines covered{};
    for (int k = 0; k < r.pairs; ++k) {
        const int a = r.a[static_cast<std::size_t>(k)], b = r.b[static_cast<std::size_t>(k)];
        const Mask pair = bits::single<Mask>(a) | bits::single<Mask>(b);
        if (bits::any(used & pair) || (r.removed & pair) != pair) return false;
        used |= pair;
        covered |= bd.linesThrough(a) & bd.linesThrough(b);
    }
    return none(live & ~r.live & ~covered);
}

// The and-accounting rule (see check.h) at one width.
template <class Mask, class Lines>
int unanswered(const std::vector<Lines>& through, Mask free, const Lines& live, Mask zone,
               Mask searched, Mask common, std::vector<Counted<Lines>>& items) {
    const Mask open = zone & free;
    Mask answered = open & (searched | ~common);
    if (answered == open) return -1;
    // A dominating cell lies on at least as many live lines, and on as many only when it
    // has the same lines and a lower number; visiting the cells by line count downwards,
    // then by number, meets every dominator before the cells it dominates.
    std::size_t n = 0;
    for (Mask z = open; bits::any(z); z = bits::withoutLowest(z)) {
        const int c = bits::lowestMember(z);
        const Lines l = live & through[static_cast<std::size_t>(c)];
        items[n++] = Counted<Lines>{l, bits::memberCount(l), c};
    }
    std::sort(items.begin(), items.begin() + static_cast<std::ptrdiff_t>(n),
              [](const Counted<Lines>& x, const Counted<Lines>& y) {
                  return x.count != y.count ? x.count > y.count : x.cell < y.cell;
              });
    for (std::size_t k = 0; k < n; ++k) {
        const Counted<Lines>& x = items[k];
        if (bits::has(answered, x.cell)) continue;
        bool dominated = false;
        for (std::size_t j = 0; j < k && !dominated; ++j) {
            const Counted<Lines>& y = items[j];
            dominated = bits::has(answered, y.cell) && none(x.lines & ~y.lines) &&
                        (!same(x.lines, y.lines) || y.cell < x.cell);
        }
        if (!dominated) return x.cell;
        answered |= bits::single<Mask>(x.cell);
    }
    return -1;
}

}  // namespace

CellLines cellLineSets(const board::Geometry& g) {
    CellLines through(static_cast<std::size_t>(g.cells()), pf::LineWords{});
    for (int c = 0; c < g.cells(); ++c) {
        for (const int j : g.linesThrough[static_cast<std::size_t>(c)]) {
            through[static_cast<std::size_t>(c)][static_cast<std::size_t>(j / 64)] |=
                std::uint64_t{1} << (j % 64);
        }
    }
    return through;
}

int unansweredMove(const CellLines& through, const board::Cells& free, const pf::LineWords& live,
                   const board::Cells& zone, const board::Cells& searched,
                   const board::Cells& common) {
    using Lines = bits::Wide<pf::MAX_LINE_WORDS>;
    std::vector<Lines> sets(through.size());
    for (std::size_t c = 0; c < through.size(); ++c) sets[c].w = through[c];
    Lines l;
    l.w = live;
    std::vector<Counted<Lines>> items(board::MAX_CELLS);
    return unanswered<board::Cells, Lines>(
        sets, free & bits::firstN<board::Cells>(static_cast<int>(through.size())), l, zone,
        searched, common, items);
}

namespace {

// The rules on a file read in place.
template <int CW, int LW>
class Checker {
  public:
    using Mask = typename Width<CW, LW>::Mask;
    using Lines = typename Width<CW, LW>::Lines;

    // `named` holds the start as the header gives it, and is the result being built.
    Checker(const pf::ProofIndex& file, CheckResult named)
        : result_(std::move(named)),
          file_(file),
          l_(file.layout),
          bd_(file.board),
          counted_(board::MAX_CELLS) {}

    CheckResult run() {
        result_.verdict = Verdict::invalid;
        const bool maker = file_.makerWins;
        if (!(maker ? checkMakerRoot() : checkRoot())) return result_;
        for (std::size_t i = 0; i < file_.offsets.size(); ++i) {
            const std::uint32_t n = static_cast<std::uint32_t>(i);
            if (!(maker ? checkMakerNode(n) : checkNode(n))) return result_;
            ++result_.nodesChecked;
        }
        if (!checkReachable()) return result_;
        result_.verdict = Verdict::valid;
        return result_;
    }

  private:
    struct Node {
        std::uint8_t kind, flags;
        int move;  // -1: none
        int count;
        Mask free, maker, zone, removed;
        Lines live;
        const std::uint8_t* entries;
        bool breakerToMove() const { return (flags & pf::FLAG_BREAKER_TO_MOVE) != 0; }
        bool hasChildren() const { return pf::hasChildEntries(kind); }
        bool hasPass() const { return (flags & pf::FLAG_PASS) != 0; }
        int childMove(int k) const {
            return entries[pf::CHILD_BYTES * static_cast<std::size_t>(k)];
        }
        std::uint32_t childNode(int k) const {
            return load32(entries + pf::CHILD_BYTES * static_cast<std::size_t>(k) + 1);
        }
        int blockA(int k) const { return entries[pf::BLOCK_BYTES * static_cast<std::size_t>(k)]; }
        int blockB(int k) const {
            return entries[pf::BLOCK_BYTES * static_cast<std::size_t>(k) + 1];
        }
    };

    // Record i; the reader checked its layout, so every field lies inside the file.
    Node load(std::uint32_t i) const {
        const std::uint8_t* p = file_.data + file_.offsets[i];
        Node r;
        r.kind = p[pf::NODE_KIND];
        r.flags = p[pf::NODE_FLAGS];
        const std::uint32_t move =
            static_cast<std::uint32_t>(pf::readLE(p + l_.move, l_.fieldBytes));
        r.move = move == l_.noMove ? -1 : static_cast<int>(move);
        r.count = static_cast<int>(pf::readLE(p + l_.count, l_.fieldBytes));
        r.free = loadSet<Mask>(p + l_.free, l_.cellWords);
        r.live = loadSet<Lines>(p + l_.live, l_.lineWords);
        r.maker = loadSet<Mask>(p + l_.maker, l_.cellWords);
        r.zone = loadSet<Mask>(p + l_.zone, l_.cellWords);
        r.removed = loadSet<Mask>(p + l_.removed, l_.cellWords);
        r.entries = p + l_.record;
        return r;
    }

    static Mask bit(int c) { return bits::single<Mask>(c); }
    // The part of the zone inside the position: what the node's own proof looks at.
    static Mask ownZone(const Node& r) { return r.zone & r.free; }

    bool fail(std::int64_t node, const char* rule, std::string detail) {
        result_.verdict = Verdict::invalid;
        result_.node = node;
        result_.rule = rule;
        result_.detail = std::move(detail);
        return false;
    }

    // The start as the messages name it.
    std::string startText() const {
        if (!result_.position.empty()) return "the start position " + result_.position;
        if (!bits::any(file_.startBreaker)) {
            return "Maker on " + std::to_string(file_.f) + ", Breaker to move";
        }
        return "Maker on " + std::to_string(file_.f) + ", Breaker on " + std::to_string(file_.g) +
               ", Maker to move";
    }

    // The root is the start: its free cells are those of neither side, its live lines
    // those without a Breaker cell, Maker's cells the start's. With Maker to move the
    // search reduces the position first, so the root is that reduction.
    bool checkRoot() {
        const std::uint32_t i = file_.root;
        const Node r = load(i);
        const Mask maker = bits::resize<Mask>(file_.startMaker);
        const Mask breaker = bits::resize<Mask>(file_.startBreaker);
        const Mask free = bd_.cells & ~maker & ~breaker;
        const Lines live = bd_.allLines & ~bd_.linesMeeting(breaker);
        const std::string start = startText();
        if (file_.startBreakerToMove) {
            if (!r.breakerToMove() || !same(r.free, free) || !same(r.live, live) ||
                !same(r.maker, maker)) {
                return fail(i, "root", "the root is not the start: " + start);
            }
            return true;
        }
        reduce(bd_, free, live, twins_, red_);
        if (r.breakerToMove() || !same(r.free, red_.free) || !same(r.live, red_.live) ||
            !same(r.maker, maker)) {
            return fail(i, "root", "the root is not the reduced start: " + start);
        }
        return true;
    }

    // The child reached from `parent` by `move`, with the zone that child proves for the
    // position the move leads to: its own zone inside its position, plus the cells a
    // reduction took out on the way (a node reached by transposition may have been
    // recorded after a different reduction, so its own removed cells do not count).
    bool checkEdge(std::uint32_t i, const Node& parent, int move, std::uint32_t c, Mask& zone) {
        const Node kid = load(c);
        auto edge = [&] {
            return "child " + std::to_string(c) + " by move " + std::to_string(move);
        };
        if (!bits::has(parent.free, move)) {
            return fail(i, "child-move", edge() + ": the move is not a free cell");
        }
        if (kid.breakerToMove() == parent.breakerToMove()) {
            return fail(i, "child-side", edge() + ": the same side is to move in the child");
        }
        if (parent.breakerToMove()) {
            const Mask free = parent.free & ~bit(move);
            const Lines live = parent.live & ~bd_.linesThrough(move);
            reduce(bd_, free, live, twins_, red_);
            if (!same(kid.free, red_.free) || !same(kid.live, red_.live) ||
                !same(kid.maker, parent.maker) || !reductionSound(bd_, live, red_)) {
                return fail(
                    i, "reduction",
                    edge() + ": the child is not the reduced position after Breaker's move");
            }
            zone = ownZone(kid) | red_.removed;
        } else {
            if (!same(kid.free, parent.free & ~bit(move)) || !same(kid.live, parent.live) ||
                !same(kid.maker, parent.maker | bit(move))) {
                return fail(i, "child-position",
                            edge() + ": the child is not the position after Maker's move");
            }
            zone = ownZone(kid);
        }
        return true;
    }

    bool checkNode(std::uint32_t i) {
        const Node r = load(i);
        if (bits::any(r.free & r.maker)) {
            return fail(i, "position", "free cells and Maker's cells overlap");
        }
        if (bits::any(r.removed & (r.free | r.maker)) || (r.zone & ~r.free) != r.removed ||
            (r.breakerToMove() && bits::any(r.removed))) {
            return fail(i, "removed",
                        "removed cells " + cellList(r.removed) +
                            " are not the zone's cells outside the position, or not taken "
                            "cells, or the node has Breaker to move");
        }
        if (r.kind != pf::KIND_BREAKER_OR && r.move >= 0) {
            return fail(i, "move", "a move is recorded on a node that is no OR node");
        }
        switch (r.kind) {
            case pf::KIND_MAKER_WIN:
                return fail(i, "maker-win", "a maker_win node is no Breaker win");
            case pf::KIND_ALL_BLOCKED:
                if (!none(r.live)) return fail(i, "all-blocked", "a line is still live");
                return terminalZone(i, r, Mask{});
            case pf::KIND_PAIRING:
                return checkPairing(i, r);
            case pf::KIND_POTENTIAL:
                return checkPotential(i, r);
            case pf::KIND_BREAKER_OR:
                return checkOr(i, r);
            case pf::KIND_MAKER_AND:
                return checkAnd(i, r);
            default:
                return fail(i, "winner",
                            std::string("a ") + pf::KIND_NAMES[r.kind] +
                                " node belongs to a proof that Maker wins");
        }
    }

    bool terminalZone(std::uint32_t i, const Node& r, const Mask& expected) {
        const Mask own = ownZone(r);
        if (own != expected) {
            return fail(i, "terminal-zone",
                        "the zone inside the position is " + cellList(own) + ", the test gives " +
                            cellList(expected));
        }
        return true;
    }

    bool checkPairing(std::uint32_t i, const Node& r) {
        Mask used{};
        Lines covered{};
        for (int k = 0; k < r.count; ++k) {
            const int a = r.blockA(k), b = r.blockB(k);
            const Mask pair = bit(a) | bit(b);
            if (a == b || bits::any(pair & ~r.free)) {
                return fail(i, "pairing", "block " + std::to_string(k) + " is not two free cells");
            }
            if (bits::any(pair & used)) {
                return fail(i, "pairing", "block " + std::to_string(k) + " overlaps another block");
            }
            used |= pair;
            covered |= bd_.linesThrough(a) & bd_.linesThrough(b);
        }
        const Lines open = r.live & ~covered;
        if (!none(open)) {
            return fail(
                i, "pairing",
                "live line " + std::to_string(bits::lowestMember(open)) + " holds no block");
        }
        return terminalZone(i, r, used);
    }

    // Erdos-Selfridge with Breaker to move: a live line holding m Maker cells has k - m
    // free cells, so the criterion (the sum of 2^-(free cells) below 1) is the sum of 2^m
    // below 2^k. The lines are counted by m, and the sum compared with 2^k exactly by
    // halving with carries: c(m + 1) = floor((c(m) + lines(m)) / 2) is the sum of the
    // terms below 2^m divided by 2^m, rounded down, so the sum is below 2^k exactly when
    // c(k) and the lines with k Maker cells are both 0. Exact for every k and line count.
    bool checkPotential(std::uint32_t i, const Node& r) {
        if (!r.breakerToMove()) {
            return fail(i, "potential", "a potential terminal with Maker to move");
        }
        const int k = file_.k;
        std::array<std::uint32_t, board::MAX_SIDE + 1> byMaker{};
        for (Lines l = r.live; bits::any(l); l = bits::withoutLowest(l)) {
            const Mask line = bd_.lines[static_cast<std::size_t>(bits::lowestMember(l))];
            ++byMaker[static_cast<std::size_t>(bits::memberCount(line & r.maker))];
        }
        std::uint64_t carry = 0;
        for (int m = 0; m < k; ++m) carry = (carry + byMaker[static_cast<std::size_t>(m)]) >> 1;
        if (carry + byMaker[static_cast<std::size_t>(k)] != 0) {
            Big sum{}, limit{};
            for (int m = 0; m <= k; ++m) addShifted(sum, byMaker[static_cast<std::size_t>(m)], m);
            addShifted(limit, 1, k);
            return fail(i, "potential",
                        "the potential is " + decimal(sum) + ", not below " + decimal(limit));
        }
        return terminalZone(i, r, r.free);
    }

    bool checkOr(std::uint32_t i, const Node& r) {
        if (!r.breakerToMove()) return fail(i, "kind-side", "an OR node with Maker to move");
        if (r.count != 1 || r.move < 0 || r.move != r.childMove(0)) {
            return fail(i, "or-move", "an OR node has exactly one child, by its move");
        }
        Mask zone{};
        if (!checkEdge(i, r, r.move, r.childNode(0), zone)) return false;
        if (ownZone(r) != (bit(r.move) | zone)) {
            return fail(i, "or-zone",
                        "the zone is " + cellList(ownZone(r)) +
                            "; the move and the child's zone give " + cellList(bit(r.move) | zone));
        }
        return true;
    }

    bool checkAnd(std::uint32_t i, const Node& r) {
        if (r.breakerToMove()) return fail(i, "kind-side", "an AND node with Breaker to move");
        if (r.count == 0) return fail(i, "and-children", "an AND node without children");
        Mask searched{}, zones{}, common = bd_.cells;
        for (int k = 0; k < r.count; ++k) {
            Mask zone{};
            if (!checkEdge(i, r, r.childMove(k), r.childNode(k), zone)) return false;
            searched |= bit(r.childMove(k));
            zones |= zone;
            common &= zone;
        }
        // The own zone may hold more than the children's zones (a dominating cell that a
        // dropped move needs); and-accounting then answers every cell of it.
        if (bits::any(zones & ~ownZone(r))) {
            return fail(i, "and-zone",
                        "the zone is " + cellList(ownZone(r)) + "; the children's zones give " +
                            cellList(zones) + ", not all of them in it");
        }
        const int x = unanswered(bd_.through, r.free, r.live, r.zone, searched, common, counted_);
        if (x >= 0) {
            return fail(i, "and-accounting",
                        "Maker move " + std::to_string(x) +
                            " is neither searched, nor outside a searched child's zone, nor "
                            "dominated by an answered cell of the zone");
        }
        return true;
    }

    // ---- A proof that Maker wins (the start flags hold FLAG_MAKER_WINS) ----
    //
    // Every record states its exact position: Breaker's cells are the board's cells that
    // are neither free nor Maker's, and the live lines exactly those without a Breaker
    // cell. A node's claim: Maker wins from its position with its side to move even when
    // Breaker also holds any free cells outside its zone.

    Mask breakerCells(const Node& r) const { return bd_.cells & ~r.free & ~r.maker; }

    // Whether some live line consists of Maker's cells and the free cell c alone.
    bool completes(const Node& r, int c) const {
        for (Lines l = r.live & bd_.linesThrough(c); bits::any(l); l = bits::withoutLowest(l)) {
            const Mask rest = bd_.lines[static_cast<std::size_t>(bits::lowestMember(l))] & ~r.maker;
            if (rest == bit(c)) return true;
        }
        return false;
    }
    // The free cells each of which completes a live line of Maker's cells and itself.
    Mask completions(const Node& r) const {
        Mask t{};
        for (Lines l = r.live; bits::any(l); l = bits::withoutLowest(l)) {
            const Mask rest = bd_.lines[static_cast<std::size_t>(bits::lowestMember(l))] & ~r.maker;
            if (bits::any(rest) && !bits::any(bits::withoutLowest(rest))) t |= rest;
        }
        return t & r.free;
    }
    bool ownsLine(const Node& r) const {
        for (Lines l = r.live; bits::any(l); l = bits::withoutLowest(l)) {
            if (!bits::any(bd_.lines[static_cast<std::size_t>(bits::lowestMember(l))] & ~r.maker)) {
                return true;
            }
        }
        return false;
    }

    // The root is the start exactly: no reduction, the side to move the header's.
    bool checkMakerRoot() {
        const std::uint32_t i = file_.root;
        const Node r = load(i);
        const Mask maker = bits::resize<Mask>(file_.startMaker);
        const Mask breaker = bits::resize<Mask>(file_.startBreaker);
        if (r.breakerToMove() != file_.startBreakerToMove ||
            !same(r.free, bd_.cells & ~maker & ~breaker) ||
            !same(r.live, bd_.allLines & ~bd_.linesMeeting(breaker)) || !same(r.maker, maker)) {
            return fail(i, "root", "the root is not the start: " + startText());
        }
        return true;
    }

    bool zoneHolds(std::uint32_t i, const Node& r, const Mask& required) {
        if (bits::any(required & ~r.zone)) {
            return fail(i, "maker-zone",
                        "the zone is " + cellList(r.zone) + "; the node's rule requires " +
                            cellList(required) + ", not all of them in it");
        }
        return true;
    }

    bool checkMakerNode(std::uint32_t i) {
        const Node r = load(i);
        if (!pf::isMakerProofKind(r.kind)) {
            return fail(i, "winner",
                        std::string("a ") + pf::KIND_NAMES[r.kind] +
                            " node belongs to a proof that Breaker wins");
        }
        if (bits::any(r.free & r.maker)) {
            return fail(i, "position", "free cells and Maker's cells overlap");
        }
        if (bits::any(r.removed)) {
            return fail(i, "removed",
                        "removed cells " + cellList(r.removed) +
                            " in a proof that Maker wins, which removes none");
        }
        const Lines live = bd_.allLines & ~bd_.linesMeeting(breakerCells(r));
        if (!same(r.live, live)) {
            const Lines extra = r.live & ~live, missing = live & ~r.live;
            return fail(i, "live",
                        bits::any(extra) ? "line " + std::to_string(bits::lowestMember(extra)) +
                                               " is live but holds a Breaker cell"
                                         : "line " + std::to_string(bits::lowestMember(missing)) +
                                               " holds no Breaker cell but is not live");
        }
        if (bits::any(r.zone & ~r.free)) {
            return fail(i, "maker-zone",
                        "zone cells " + cellList(r.zone & ~r.free) + " are not free cells");
        }
        if (r.move >= 0 && r.kind != pf::KIND_MAKER_LINE && r.kind != pf::KIND_MAKER_MOVE) {
            return fail(i, "move",
                        std::string("a move is recorded on a ") + pf::KIND_NAMES[r.kind] + " node");
        }
        switch (r.kind) {
            case pf::KIND_MAKER_LINE:
                return checkMakerLine(i, r);
            case pf::KIND_MAKER_FORK:
                return checkFork(i, r);
            case pf::KIND_MAKER_MOVE:
                return checkMakerMove(i, r);
            default:
                return checkReplies(i, r);
        }
    }

    // Maker owns a line (no move), or completes one with the move.
    bool checkMakerLine(std::uint32_t i, const Node& r) {
        if (r.move < 0) {
            if (!ownsLine(r)) return fail(i, "maker-line", "Maker owns no line");
            return zoneHolds(i, r, Mask{});
        }
        const std::string move = "move " + std::to_string(r.move);
        if (r.breakerToMove()) {
            return fail(i, "maker-line", move + " completes a line, but Breaker is to move");
        }
        if (!bits::has(r.free, r.move)) return fail(i, "maker-line", move + " is not a free cell");
        if (!completes(r, r.move)) {
            return fail(i, "maker-line",
                        move + " completes no line: no line consists of Maker's cells and it");
        }
        return zoneHolds(i, r, bit(r.move));
    }

    // Breaker to move, two free cells each completing a line: he takes one at most.
    bool checkFork(std::uint32_t i, const Node& r) {
        if (!r.breakerToMove()) return fail(i, "kind-side", "a maker_fork node with Maker to move");
        if (r.count != 1) {
            return fail(i, "maker-fork",
                        "a maker_fork node has one block, not " + std::to_string(r.count));
        }
        const int a = r.blockA(0), b = r.blockB(0);
        if (a == b) {
            return fail(i, "maker-fork", "the fork's two cells are one, " + std::to_string(a));
        }
        for (const int c : {a, b}) {
            if (!bits::has(r.free, c)) {
                return fail(i, "maker-fork", "cell " + std::to_string(c) + " is not free");
            }
            if (!completes(r, c)) {
                return fail(i, "maker-fork",
                            "cell " + std::to_string(c) +
                                " completes no line: no line consists of Maker's cells and it");
            }
        }
        return zoneHolds(i, r, bit(a) | bit(b));
    }

    bool checkMakerMove(std::uint32_t i, const Node& r) {
        if (r.breakerToMove()) {
            return fail(i, "kind-side", "a maker_move node with Breaker to move");
        }
        if (r.count != 1 || r.move < 0 || r.move != r.childMove(0)) {
            return fail(i, "maker-move", "a maker_move node has exactly one child, by its move");
        }
        const int m = r.move;
        const std::uint32_t c = r.childNode(0);
        const Node kid = load(c);
        const std::string edge = "child " + std::to_string(c) + " by move " + std::to_string(m);
        if (!bits::has(r.free, m))
            return fail(i, "child-move", edge + ": the move is not a free cell");
        if (!kid.breakerToMove()) {
            return fail(i, "child-side", edge + ": the same side is to move in the child");
        }
        if (!same(kid.free, r.free & ~bit(m)) || !same(kid.maker, r.maker | bit(m)) ||
            !same(kid.live, r.live)) {
            return fail(i, "child-position",
                        edge + ": the child is not the position after Maker's move");
        }
        return zoneHolds(i, r, bit(m) | kid.zone);
    }

    // Breaker's pass (when flagged) and his replies; the replies cover the pass child's
    // zone, else the cells that complete Maker's lines, else every free cell.
    bool checkReplies(std::uint32_t i, const Node& r) {
        if (!r.breakerToMove()) {
            return fail(i, "kind-side", "a breaker_replies node with Maker to move");
        }
        if (r.count == 0) {
            return fail(i, "replies",
                        std::string("a breaker_replies node without entries") +
                            (r.hasPass() ? " holds no pass" : ": Breaker's moves go unanswered"));
        }
        Mask required{}, replied{}, passZone{};
        int first = 0;
        if (r.hasPass()) {
            first = 1;
            const std::uint32_t c = r.childNode(0);
            if (r.childMove(0) != 0) {
                return fail(
                    i, "pass",
                    "the pass entry's move byte is " + std::to_string(r.childMove(0)) + ", not 0");
            }
            const Node kid = load(c);
            if (kid.breakerToMove() || !same(kid.free, r.free) || !same(kid.maker, r.maker) ||
                !same(kid.live, r.live)) {
                return fail(i, "pass",
                            "child " + std::to_string(c) +
                                ": the pass child is not the same position with Maker to move");
            }
            passZone = kid.zone;
            required = kid.zone;
        }
        for (int k = first; k < r.count; ++k) {
            const int x = r.childMove(k);
            const std::uint32_t c = r.childNode(k);
            const std::string edge = "child " + std::to_string(c) + " by move " + std::to_string(x);
            if (!bits::has(r.free, x)) {
                return fail(i, "child-move", edge + ": the move is not a free cell");
            }
            if (bits::has(replied, x)) {
                return fail(i, "replies", "reply " + std::to_string(x) + " is given twice");
            }
            replied |= bit(x);
            const Node kid = load(c);
            if (kid.breakerToMove()) {
                return fail(i, "child-side", edge + ": the same side is to move in the child");
            }
            if (!same(kid.free, r.free & ~bit(x)) || !same(kid.maker, r.maker) ||
                !same(kid.live, r.live & ~bd_.linesThrough(x))) {
                return fail(i, "child-position",
                            edge + ": the child is not the position after Breaker's move");
            }
            required |= kid.zone;
        }
        Mask cover;
        const char* why;
        if (r.hasPass()) {
            cover = passZone & r.free;
            why = "a cell of the pass child's zone";
        } else {
            const Mask t = completions(r);
            cover = bits::any(t) ? t : r.free;
            why = bits::any(t) ? "a cell that completes a line of Maker's" : "a free cell";
            required |= t;
        }
        const Mask open = cover & ~replied;
        if (bits::any(open)) {
            return fail(i, "replies",
                        "Breaker's reply " + std::to_string(bits::lowestMember(open)) + ", " + why +
                            ", is not answered");
        }
        return zoneHolds(i, r, required);
    }

    bool checkReachable() {
        // Children precede their parents, so one pass downwards from the root marks
        // everything the root reaches.
        const std::size_t n = file_.offsets.size();
        std::vector<bool> reached(n, false);
        reached[file_.root] = true;
        for (std::size_t i = n; i-- > 0;) {
            if (!reached[i]) continue;
            const std::uint8_t* p = file_.data + file_.offsets[i];
            const std::uint8_t kind = p[pf::NODE_KIND];
            if (!pf::hasChildEntries(kind)) continue;
            const int count = static_cast<int>(pf::readLE(p + l_.count, l_.fieldBytes));
            for (int k = 0; k < count; ++k) {
                reached[load32(p + l_.record + pf::CHILD_BYTES * static_cast<std::size_t>(k) + 1)] =
                    true;
            }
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
    const pf::ProofIndex& file_;
    const pf::Layout& l_;
    Board<Mask, Lines> bd_;
    TwinTable<Lines> twins_;
    std::vector<Counted<Lines>> counted_;
    Reduction<Mask, Lines> red_;
};

template <int CW>
CheckResult runAt(const pf::ProofIndex& file, CheckResult named) {
    const int lw = file.lineWords;
    if (lw <= 1) return Checker<CW, 1>(file, std::move(named)).run();
    if (lw <= 2) return Checker<CW, 2>(file, std::move(named)).run();
    if (lw <= 4) return Checker<CW, 4>(file, std::move(named)).run();
    if (lw <= 8) return Checker<CW, 8>(file, std::move(named)).run();
    return Checker<CW, 16>(file, std::move(named)).run();
}

void nameStart(const pf::ProofHeader& file, CheckResult& r) {
    r.startKnown = true;
    r.f = file.f;
    r.g = file.g;
    r.rows = file.rows;
    r.cols = file.cols;
    r.k = file.k;
    r.makerWins = file.makerWins;
    r.hasWriter = file.hasProvenance;
    r.writer = file.provenance.substr(0, file.provenance.find('\n'));
    r.position.clear();
    if (file.startIsPosition()) {
        r.position = board::positionText(
            file.board,
            board::Position{file.startMaker, file.startBreaker, file.startBreakerToMove});
    }
}

}  // namespace

CheckResult checkProof(const pf::ProofIndex& file) {
    CheckResult named;
    nameStart(file, named);
    const int cw = file.cellWords;
    if (cw <= 1) return runAt<1>(file, std::move(named));
    if (cw <= 2) return runAt<2>(file, std::move(named));
    return runAt<4>(file, std::move(named));
}

CheckResult checkProof(const pf::ProofFile& file) {
    // The rules read records in place; a decoded file is encoded again in its own version,
    // which the reader reads back as it was decoded.
    VectorSink sink;
    proof_encoding::writeFile(sink, file);
    return checkProof(sink.bytes.data(), sink.bytes.size());
}

CheckResult checkProof(const std::uint8_t* data, std::size_t size) {
    pf::ProofIndex file;
    pf::ProofError error;
    return pf::indexProof(data, size, file, error) ? checkProof(file) : refusedFile(file, error);
}

CheckResult refusedFile(const pf::ProofHeader& file, const pf::ProofError& error) {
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

namespace {

// Reads and checks the file at `path`; with `file`, decodes it there as well once the
// reader accepted it.
CheckResult checkAt(const std::string& path, pf::ProofFile* file, std::string& message) {
    message.clear();
    try {
        CheckResult r;
        {
            pf::MappedProof bytes;
            std::string error;
            if (!bytes.open(path.c_str(), error)) {
                message = path + ": " + error;
                return unreadableFile(error);
            }
            pf::ProofIndex index;
            pf::ProofError why;
            const bool read = pf::indexProof(bytes.data(), bytes.size(), index, why);
            r = read ? checkProof(index) : refusedFile(index, why);
            if (read && file != nullptr) {
                std::vector<std::uint64_t>().swap(index.offsets);
                pf::decodeProof(bytes.data(), bytes.size(), *file, why);
            }
        }
        if (r.verdict == Verdict::unreadable) {
            message = path + ": unreadable (" + r.rule + "): " + r.detail;
        } else if (r.verdict == Verdict::invalid) {
            message = path + ": invalid: node " + std::to_string(r.node) + " breaks rule " +
                      r.rule + ": " + r.detail;
        }
        return r;
    } catch (const std::bad_alloc&) {
        if (file != nullptr) *file = pf::ProofFile{};
        const std::string error = "out of memory while reading the proof";
        message = path + ": " + error;
        return unreadableFile(error);
    }
}

}  // namespace

CheckResult checkFile(const std::string& path, proof_format::ProofFile& file,
                      std::string& message) {
    return checkAt(path, &file, message);
}

CheckResult checkFile(const std::string& path, std::string& message) {
    return checkAt(path, nullptr, message);
}

std::string resultJson(const CheckResult& r, bool withWriter) {
    // Members in this order, compact: readers and tests compare the line's bytes.
    nlohmann::ordered_json line;
    line["valid"] = r.verdict == Verdict::valid;
    if (r.verdict == Verdict::unreadable) line["unreadable"] = true;
    line["nodes"] = r.nodesChecked;
    if (r.startKnown) {
        line["f"] = r.f;
        line["g"] = r.g;
        line["board"] = std::to_string(r.rows) + "x" + std::to_string(r.cols);
        line["k"] = r.k;
        if (!r.position.empty()) line["position"] = r.position;
        line["winner"] = r.makerWins ? "maker" : "breaker";
    }
    if (r.node >= 0) line["node"] = r.node;
    if (r.verdict != Verdict::valid) {
        line["rule"] = r.rule;
        line["detail"] = r.detail;
    }
    if (withWriter && r.hasWriter) line["writer"] = r.writer;
    // Text from the file (its writer) need not be UTF-8: a byte that is not is written as
    // U+FFFD, so that the line stays JSON.
    return line.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

int exitStatus(const CheckResult& r) {
    return r.verdict == Verdict::valid ? 0 : r.verdict == Verdict::invalid ? 1 : 2;
}
