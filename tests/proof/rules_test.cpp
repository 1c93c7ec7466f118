// The boundary of every numeric rule of the reader and the checker, on small version 2
// proofs: the last value a rule lets through and the first it refuses, so that loosening
// any comparison by one fails a test. The rule that refuses a file is named, and where
// several tests share a rule name, the detail tells them apart.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <tuple>

#include "check.h"
#include "proof_builder.h"
#include "proof_cases.h"
#include "reader.h"

using namespace proof_test;

namespace {

std::uint64_t cellsOf(std::initializer_list<int> cs) {
    std::uint64_t m = 0;
    for (const int c : cs) m |= bit(c);
    return m;
}

// The live lines of a start: those without a Breaker cell.
LineSet liveLines(const TestBoard& b, std::uint64_t breaker) {
    LineSet live{};
    for (std::size_t j = 0; j < b.lines.size(); ++j) {
        if (!(b.lines[j] & breaker)) live[j / 64] |= bit(static_cast<int>(j % 64));
    }
    return live;
}

// A proof of one node, the start itself as the terminal `kind` (its zone as that test
// gives it: every free cell for a potential terminal, the blocks' cells for a pairing).
PFile oneNode(const TestBoard& b, std::uint64_t maker, std::uint64_t breaker, bool breakerToMove,
              std::uint8_t kind, std::vector<std::pair<std::uint8_t, std::uint8_t>> blocks = {}) {
    PFile p;
    p.version = 2;
    p.rows = b.rows;
    p.cols = b.cols;
    p.k = b.k;
    p.f = p.g = -1;
    p.maker = maker;
    p.breaker = breaker;
    p.startFlags = breakerToMove ? 1 : 0;
    PNode n;
    n.kind = kind;
    n.flags = p.startFlags;
    n.free = b.cells & ~maker & ~breaker;
    n.live = liveLines(b, breaker);
    n.maker = maker;
    n.zone = kind == POTENTIAL ? n.free : 0;
    for (const auto& [x, y] : blocks) n.zone |= bit(x) | bit(y);
    n.blocks = std::move(blocks);
    p.nodes.push_back(n);
    return p;
}

// The potential as the documented test computes it: 2^(Maker cells) over the live lines.
unsigned long long potential(const TestBoard& b, std::uint64_t maker, std::uint64_t breaker) {
    unsigned long long sum = 0;
    for (const std::uint64_t line : b.lines) {
        if (!(line & breaker)) sum += 1ull << __builtin_popcountll(line & maker);
    }
    return sum;
}

// The board of andOrProof: 4x5 with lines of four, 20 cells, 17 lines.
constexpr int CELLS = 20;
constexpr int LINES = 17;
constexpr std::uint64_t BOARD = (std::uint64_t{1} << CELLS) - 1;

// A proof of a position on 4x5 with lines of four, Maker to move at the root, holding
// OR and AND nodes: the first of a fixed sequence of draws that has them.
PFile andOrProof() {
    static const PFile proof = [] {
        const TestBoard b(4, 5, 4);
        ProofBuilder builder(b);
        std::mt19937_64 rng(3);
        for (;;) {
            const auto s = randomStart(b, 10, rng);
            if (!s || s->breakerToMove) continue;
            const auto p = builder.prove(s->maker, s->breaker, false);
            if (!p) continue;
            int inner[2] = {0, 0};
            for (const PNode& n : p->nodes) {
                if (n.kind == BREAKER_OR || n.kind == MAKER_AND) ++inner[n.kind - BREAKER_OR];
            }
            if (inner[0] >= 2 && inner[1] >= 2) return *p;
        }
    }();
    return proof;
}

std::size_t firstOf(const PFile& p, std::uint8_t kind) {
    for (std::size_t i = 0; i < p.nodes.size(); ++i) {
        if (p.nodes[i].kind == kind) return i;
    }
    ADD_FAILURE() << "no node of kind " << int(kind);
    return 0;
}

}  // namespace

// Erdos-Selfridge: a potential of 2^k - 1 is a Breaker win, one of exactly 2^k is not.
// On 8x8 the lines of the second word decide; lines of 64 make the sum pass 64 bits.
TEST(ProofRules, PotentialMustStayBelowTwoToTheK) {
    struct Start {
        int rows, cols, k;
        std::uint64_t maker, breaker;
        unsigned long long potential;
        bool valid;
    };
    const Start starts[] = {
        {7, 7, 5, cellsOf({3, 5, 10, 12, 15, 19, 22, 23, 28, 34, 41, 44, 45, 46}),
         cellsOf({0, 2, 8, 18, 25, 26, 30, 33, 35, 38, 39, 43, 47}), 31, true},
        {7, 7, 5, cellsOf({0, 1, 2, 3, 5, 6, 7, 15, 19, 24, 29, 30, 33, 35, 36, 41}),
         cellsOf({4, 10, 13, 14, 16, 17, 20, 22, 23, 26, 27, 32, 34, 43, 44}), 32, false},
        {1, 7, 3, cellsOf({1}), 0, 7, true},
        {1, 7, 3, cellsOf({2}), 0, 8, false},
        // 28 from the 64 lines of the first word, 172 in all.
        {8, 8, 5,
         cellsOf({8, 19, 20, 26, 29, 31, 33, 38, 41, 42, 47, 48, 49, 51, 53, 54, 56, 59, 60, 63}),
         cellsOf({0, 1, 2, 3, 4, 5, 6, 7, 9, 10, 11, 12, 13, 14, 15, 17, 18, 21, 27}), 172, false},
        {1, 64, 64, cellsOf({0}), 0, 2, true},
        {1, 64, 63, cellsOf({0}), 0, 3, true},
    };
    for (const Start& s : starts) {
        const TestBoard b(s.rows, s.cols, s.k);
        SCOPED_TRACE(std::to_string(s.rows) + "x" + std::to_string(s.cols) + ", potential " +
                     std::to_string(s.potential));
        ASSERT_EQ(potential(b, s.maker, s.breaker), s.potential);
        const CheckResult r = check(encode(oneNode(b, s.maker, s.breaker, true, POTENTIAL)));
        if (s.valid) {
            EXPECT_EQ(r.verdict, Verdict::valid) << r.rule << ": " << r.detail;
        } else {
            EXPECT_EQ(r.verdict, Verdict::invalid);
            EXPECT_EQ(r.rule, "potential");
            EXPECT_EQ(r.detail, "the potential is " + std::to_string(s.potential) + ", not below " +
                                    std::to_string(1ull << s.k));
        }
    }
}

// The version 2 header: the board, the start and the node count, each at its limits.
TEST(ProofRules, HeaderFieldsAreCheckedAtTheirLimits) {
    const PFile base = andOrProof();
    auto counts = [](PFile& p, int addMaker, int addBreaker) {
        for (int c = 0; c < CELLS && (addMaker > 0 || addBreaker > 0); ++c) {
            if ((p.maker | p.breaker) & bit(c)) continue;
            if (addMaker > 0) {
                p.maker |= bit(c), --addMaker;
            } else {
                p.breaker |= bit(c), --addBreaker;
            }
        }
    };
    const std::vector<Case> cases = {
        {"a board of 65 cells", [](PFile& p) { p.rows = 13, p.cols = 5; }, Verdict::unreadable,
         "board", "at most 64 cells"},
        {"no rows", [](PFile& p) { p.rows = 0; }, Verdict::unreadable, "board", "256 cells"},
        {"lines longer than the board", [](PFile& p) { p.k = 6; }, Verdict::unreadable, "board",
         "line length"},
        {"lines of one", [](PFile& p) { p.k = 1; }, Verdict::unreadable, "board", "line length"},
        {"f -1 but g a cell", [](PFile& p) { p.g = 3; }, Verdict::unreadable, "header",
         "out of range"},
        {"f -2", [](PFile& p) { p.f = -2; }, Verdict::unreadable, "header", "out of range"},
        {"a start flag bit unknown", [](PFile& p) { p.startFlags |= 8; }, Verdict::unreadable,
         "header", "flag"},
        {"a Maker cell off the board", [](PFile& p) { p.maker |= bit(CELLS); }, Verdict::unreadable,
         "header", "off the board"},
        {"a cell of both sides", [](PFile& p) { p.maker |= p.breaker & (~p.breaker + 1); },
         Verdict::unreadable, "header", "both sides"},
        {"Maker two cells ahead", [&](PFile& p) { counts(p, 2, 0); }, Verdict::unreadable, "header",
         "no game reaches"},
        {"Breaker a cell ahead", [&](PFile& p) { counts(p, 0, 1); }, Verdict::unreadable, "header",
         "no game reaches"},
        {"Maker a cell ahead with Maker to move", [&](PFile& p) { counts(p, 1, 0); },
         Verdict::unreadable, "header", "no game reaches"},
        {"Maker a cell ahead with Breaker to move: the root is another",
         [&](PFile& p) {
             counts(p, 1, 0);
             p.startFlags = 1;
         },
         Verdict::invalid, "root", "maker="},
        {"Maker owning a line",
         [](PFile& p) {
             p.maker = cellsOf({0, 1, 2, 3});
             p.breaker = cellsOf({5, 6, 7});
             p.startFlags = 1;
         },
         Verdict::unreadable, "header", "owns a line"},
        {"the root index one past the last node",
         [](PFile& p) { p.root = static_cast<std::uint32_t>(p.nodes.size()); }, Verdict::unreadable,
         "index", "root index"},
    };
    expectCases(base, cases);

    // The byte after k and the bytes after the flags are 0; the count fits the file.
    const Bytes good = encode(base);
    struct ByteCase {
        std::size_t at;
        std::uint8_t value;
        const char* detail;
    };
    for (const ByteCase& c : {ByteCase{31, 1, "after k"}, ByteCase{49, 1, "after the flags"},
                              ByteCase{55, 0x80, "after the flags"}}) {
        Bytes b = good;
        b[c.at] = c.value;
        reseal(b);
        const CheckResult r = check(b);
        EXPECT_EQ(r.rule, "header") << c.at;
        EXPECT_NE(r.detail.find(c.detail), std::string::npos) << r.detail;
    }
}

// A start named by f and g: the header's position must be that start, f and g cells.
TEST(ProofRules, StartCellsAreCellsOfTheBoard) {
    const TestBoard b(4, 4, 4);
    ProofBuilder builder(b);
    const auto found = builder.prove(bit(0), bit(5), false, 0, 5);
    ASSERT_TRUE(found);
    const auto onlyF = builder.prove(bit(15), 0, true, 15, -1);
    ASSERT_TRUE(onlyF);
    EXPECT_EQ(check(encode(*onlyF)).verdict, Verdict::valid);
    const std::vector<Case> cases = {
        {"f the last cell, not the header's", [](PFile& p) { p.f = 15; }, Verdict::unreadable,
         "header", "is not the start f 15"},
        {"f past the last cell", [](PFile& p) { p.f = 16; }, Verdict::unreadable, "header",
         "out of range"},
        {"g the last cell, not the header's", [](PFile& p) { p.g = 15; }, Verdict::unreadable,
         "header", "is not the start f 0, g 15"},
        {"g past the last cell", [](PFile& p) { p.g = 16; }, Verdict::unreadable, "header",
         "out of range"},
        {"g none, so Breaker to move", [](PFile& p) { p.g = -1; }, Verdict::unreadable, "header",
         "is not the start"},
        {"the header's Breaker elsewhere", [](PFile& p) { p.breaker = bit(6); },
         Verdict::unreadable, "header", "is not the start"},
    };
    expectCases(*found, cases);
}

// Records: kinds, flags, moves, entry counts and cells at the edge of the board.
TEST(ProofRules, RecordFieldsAreCheckedAtTheirLimits) {
    const PFile base = andOrProof();
    const std::size_t orNode = firstOf(base, BREAKER_OR), andNode = firstOf(base, MAKER_AND);
    std::size_t plain = 0;  // a terminal without entries
    while (base.nodes[plain].kind == PAIRING || base.nodes[plain].kind == BREAKER_OR ||
           base.nodes[plain].kind == MAKER_AND)
        ++plain;
    const std::vector<Case> cases = {
        {"kind 10", [](PFile& p) { p.nodes[0].kind = 10; }, Verdict::unreadable, "record", "kind"},
        {"kind 6 (a Maker-win kind) in a proof that Breaker wins",
         [](PFile& p) { p.nodes[0].kind = 6; }, Verdict::invalid, "winner", "maker_line"},
        {"kind 5 where a terminal was", [](PFile& p) { p.nodes[0].kind = MAKER_AND; },
         Verdict::invalid, "", ""},
        {"flag bit 1", [](PFile& p) { p.nodes[0].flags |= 2; }, Verdict::unreadable, "record",
         "flag"},
        {"a move past the last cell", [](PFile& p) { p.nodes[0].move = CELLS; },
         Verdict::unreadable, "record", "move 20"},
        {"a move on the last cell of a terminal", [](PFile& p) { p.nodes[0].move = 15; },
         Verdict::invalid, "move", ""},
        {"a zone cell past the last cell", [](PFile& p) { p.nodes[0].zone |= bit(CELLS); },
         Verdict::unreadable, "record", "off the board"},
        {"a free cell past the last cell", [](PFile& p) { p.nodes[0].free |= bit(CELLS); },
         Verdict::unreadable, "record", "off the board"},
        {"a Maker cell past the last cell", [](PFile& p) { p.nodes[0].maker |= bit(CELLS); },
         Verdict::unreadable, "record", "off the board"},
        {"a removed cell past the last cell", [](PFile& p) { p.nodes[0].removed |= bit(CELLS); },
         Verdict::unreadable, "record", "off the board"},
        {"line 17 of 17", [](PFile& p) { p.nodes[0].live[0] |= bit(LINES); }, Verdict::unreadable,
         "record", "off the board"},
        {"a child move past the last cell",
         [&](PFile& p) { p.nodes[orNode].children[0].first = CELLS; }, Verdict::unreadable,
         "record", "child move 20"},
        {"a child move on the last cell",
         [&](PFile& p) {
             p.nodes[orNode].children[0].first = CELLS - 1;
             p.nodes[orNode].move = CELLS - 1;
         },
         Verdict::invalid, "", ""},
        {"a child index at its own node",
         [&](PFile& p) { p.nodes[orNode].children[0].second = static_cast<std::uint32_t>(orNode); },
         Verdict::unreadable, "index", "child index"},
        {"as many children as cells, repeated",
         [&](PFile& p) {
             auto& ch = p.nodes[andNode].children;
             while (ch.size() < CELLS) ch.push_back(ch[0]);
         },
         Verdict::valid, "", ""},
        {"more children than cells",
         [&](PFile& p) {
             auto& ch = p.nodes[andNode].children;
             while (ch.size() < CELLS + 1) ch.push_back(ch[0]);
         },
         Verdict::unreadable, "record", "21 children"},
        {"entries on a terminal", [&](PFile& p) { p.nodes[plain].blocks.emplace_back(0, 1); },
         Verdict::unreadable, "record", "no entries"},
        // The move field's "no move" (255, or 65535 in version 3) at an OR node is read as
        // no move, so the node breaks or-move: the file is invalid, not unreadable.
        {"no move at an OR node", [&](PFile& p) { p.nodes[orNode].move = -1; }, Verdict::invalid,
         "or-move", ""},
    };
    // The same limits in version 3, whose move and count fields take two bytes.
    for (const std::uint32_t version : {2u, 3u}) {
        SCOPED_TRACE("version " + std::to_string(version));
        PFile at = base;
        at.version = version;
        expectCases(at, cases);
    }
}

// Pairing on 1x4 with lines of three (cells 0-2 and 1-3): the block (1, 2) holds both.
TEST(ProofRules, BlocksAreCheckedAtTheirLimits) {
    const TestBoard b(1, 4, 3);
    const PFile base = oneNode(b, 0, 0, true, PAIRING, {{1, 2}});
    const std::vector<Case> cases = {
        {"a block cell past the last cell", [](PFile& p) { p.nodes[0].blocks[0].second = 4; },
         Verdict::unreadable, "record", "block cell"},
        {"a block on the last cell holds one line only",
         [](PFile& p) {
             p.nodes[0].blocks[0].second = 3;
             p.nodes[0].zone = cellsOf({1, 3});
         },
         Verdict::invalid, "pairing", "live line 0 holds no block"},
        {"as many blocks as half the cells, overlapping",
         [](PFile& p) { p.nodes[0].blocks.emplace_back(1, 2); }, Verdict::invalid, "pairing",
         "overlaps"},
        {"more blocks than half the cells",
         [](PFile& p) {
             p.nodes[0].blocks.emplace_back(1, 2);
             p.nodes[0].blocks.emplace_back(1, 2);
         },
         Verdict::unreadable, "record", "3 blocks"},
        {"a block of one cell twice",
         [](PFile& p) {
             p.nodes[0].blocks[0] = {1, 1};
         },
         Verdict::invalid, "pairing", "not two free cells"},
        // The writer puts the smaller cell first; the pairing argument does not depend on
        // the order, and the checker takes either.
        {"a block with the larger cell first",
         [](PFile& p) {
             p.nodes[0].blocks[0] = {2, 1};
         },
         Verdict::valid, "", ""},
        {"the zone without a block cell", [](PFile& p) { p.nodes[0].zone = bit(1); },
         Verdict::invalid, "terminal-zone", ""},
        {"the zone with a cell more", [](PFile& p) { p.nodes[0].zone |= bit(0); }, Verdict::invalid,
         "terminal-zone", ""},
        {"no block for the last line",
         [](PFile& p) {
             p.nodes[0].blocks[0] = {0, 1};
             p.nodes[0].zone = cellsOf({0, 1});
         },
         Verdict::invalid, "pairing", "live line 1 holds no block"},
    };
    expectCases(base, cases);
}

// Sizes: every cut of a small file is refused as cut short (its checksum not restored),
// and once the checksum is restored a record or an entry cut off is found as such.
TEST(ProofRules, EveryCutIsRefused) {
    const TestBoard b(1, 4, 3);
    const Bytes good = encode(oneNode(b, 0, 0, true, PAIRING, {{1, 2}}));
    ASSERT_EQ(good.size(), 56u + 44 + 2 + 8);
    for (std::size_t size = 0; size < good.size(); ++size) {
        const Bytes cut(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(size));
        const CheckResult r = check(cut);
        const char* rule = size < 8 ? "magic" : size < 56 + 44 + 8 ? "cut-short" : "checksum";
        EXPECT_EQ(r.rule, rule) << size << " bytes: " << r.detail;
    }
    Bytes noEntry = good;
    noEntry.erase(noEntry.end() - 10, noEntry.end() - 8);
    reseal(noEntry);
    EXPECT_EQ(check(noEntry).rule, "cut-short");
    EXPECT_NE(check(noEntry).detail.find("entries"), std::string::npos);

    // The last record (the root, last) or its entries one byte short, the checksum
    // restored: refused as cut short, not read into the checksum.
    const Bytes proof = encode(andOrProof());
    const PFile decoded = andOrProof();
    const std::size_t rootEntries = 5 * decoded.nodes[decoded.root].children.size();
    for (const std::size_t missing : {std::size_t{1}, rootEntries + 1}) {
        Bytes b = proof;
        b.erase(b.end() - 8 - static_cast<std::ptrdiff_t>(missing), b.end() - 8);
        reseal(b);
        const CheckResult r = check(b);
        EXPECT_EQ(r.rule, "cut-short") << missing << " bytes missing: " << r.detail;
        EXPECT_NE(r.detail.find(missing == 1 ? "entries" : "record"), std::string::npos)
            << r.detail;
    }

    // Two nodes announced where one fits: refused from the header, before any record.
    PFile two = oneNode(b, 0, 0, true, PAIRING, {{1, 2}});
    Bytes b2 = encode(two);
    b2[20] = 2;
    reseal(b2);
    EXPECT_EQ(check(b2).rule, "header");
    for (const std::uint8_t byte : {0x00, 0xff}) {
        Bytes huge = encode(oneNode(b, 0, 0, true, ALL_BLOCKED));
        std::fill(huge.begin() + 20, huge.begin() + 24, byte);
        reseal(huge);
        EXPECT_EQ(check(huge).rule, "header");
    }
    // Every byte of the magic text counts, the last line feed included.
    for (std::size_t at = 0; at < 8; ++at) {
        Bytes b3 = good;
        b3[at] ^= 0x20;
        reseal(b3);
        EXPECT_EQ(check(b3).rule, "magic") << at;
    }
    for (const std::uint8_t version : {0, 5, 255}) {
        Bytes b4 = good;
        b4[8] = version;
        reseal(b4);
        EXPECT_EQ(check(b4).rule, "version");
    }
}

// Rules of the nodes that loosened would accept a wrong proof: the root, the positions,
// the removed cells, the sides and the shape of OR nodes.
TEST(ProofRules, NodeRulesRefuseWhatTheyMust) {
    const PFile base = andOrProof();
    const std::size_t orNode = firstOf(base, BREAKER_OR), andNode = firstOf(base, MAKER_AND);
    const std::uint32_t root = base.root;
    const std::vector<Case> cases = {
        {"the header's start one Maker cell elsewhere",
         [](PFile& p) {
             const std::uint64_t low = p.maker & (~p.maker + 1);
             const std::uint64_t free = ~(p.maker | p.breaker) & BOARD;
             p.maker = (p.maker & ~low) | (free & (~free + 1));
         },
         Verdict::invalid, "root", "reduced start"},
        {"the root's Maker cells one more",
         [root](PFile& p) {
             PNode& n = p.nodes[root];
             const std::uint64_t c = n.free & (~n.free + 1);
             n.maker |= c;
             n.free &= ~c;
         },
         Verdict::invalid, "root", ""},
        {"a removed cell that is Maker's, in the zone as well",
         [&](PFile& p) {
             PNode& n = p.nodes[andNode];
             const std::uint64_t m = n.maker & (~n.maker + 1);
             n.removed |= m;
             n.zone |= m;
         },
         Verdict::invalid, "removed", ""},
        {"a free cell also Maker's",
         [](PFile& p) { p.nodes[0].free |= p.nodes[0].maker & (~p.nodes[0].maker + 1); },
         Verdict::invalid, "position", ""},
        {"a removed cell that is free",
         [&](PFile& p) {
             PNode& n = p.nodes[andNode];
             n.removed |= n.free & (~n.free + 1);
         },
         Verdict::invalid, "removed", ""},
        {"a zone cell outside the position not in removed",
         [&](PFile& p) {
             PNode& n = p.nodes[andNode];
             const std::uint64_t taken = ~(n.free | n.maker) & BOARD;
             n.zone |= taken & (~taken + 1);
         },
         Verdict::invalid, "removed", ""},
        {"an AND node with Breaker to move", [&](PFile& p) { p.nodes[andNode].flags ^= 1; },
         Verdict::invalid, "kind-side", "an AND node"},
        {"an OR node with a second child",
         [&](PFile& p) {
             PNode& n = p.nodes[orNode];
             n.children.push_back(n.children[0]);
         },
         Verdict::invalid, "or-move", ""},
        {"the root's first child an AND node (Maker to move)",
         [&](PFile& p) { p.nodes[root].children[0].second = static_cast<std::uint32_t>(andNode); },
         Verdict::invalid, "child-side", ""},
    };
    expectCases(base, cases);
}

// The root differs from the start in one part only: its free cells, its live lines, its
// Maker cells or its side to move. Both sides to move at the start (the root with Maker
// to move is the start's reduction).
TEST(ProofRules, TheRootIsTheStartInEveryPart) {
    const TestBoard b(4, 5, 4);
    ProofBuilder builder(b);
    std::mt19937_64 rng(3);
    std::optional<PFile> breakerRoot;
    while (!breakerRoot) {
        const auto s = randomStart(b, 9, rng);
        if (s) breakerRoot = builder.prove(s->maker, s->breaker, true);
    }
    for (const PFile& base : {andOrProof(), *breakerRoot}) {
        const std::uint32_t root = base.root;
        SCOPED_TRACE(base.nodes[root].breakerToMove() ? "Breaker to move" : "Maker to move");
        const std::vector<Case> cases = {
            {"a free cell fewer",
             [root](PFile& p) { p.nodes[root].free &= p.nodes[root].free - 1; }, Verdict::invalid,
             "root"},
            {"a live line fewer",
             [root](PFile& p) { p.nodes[root].live[0] &= p.nodes[root].live[0] - 1; },
             Verdict::invalid, "root"},
            {"a Breaker cell given to Maker",
             [root](PFile& p) { p.nodes[root].maker |= p.breaker & (~p.breaker + 1); },
             Verdict::invalid, "root"},
            {"the other side to move", [root](PFile& p) { p.nodes[root].flags ^= 1; },
             Verdict::invalid, "root"},
        };
        expectCases(base, cases);
    }
}

// A child of an AND node with a free cell fewer than the parent after Maker's move (the
// cell neither side's: Breaker's, in effect). The child is a potential terminal, which
// stands as well without the cell, and the parent's zone is made to agree: only the rule
// that the child is the position after the move is left to refuse it.
TEST(ProofRules, AMakerMoveLeavesEveryOtherCellFree) {
    const TestBoard b(4, 5, 4);
    ProofBuilder builder(b);
    std::mt19937_64 rng(3);
    for (int t = 0; t < 2000; ++t) {
        const auto s = randomStart(b, 10, rng);
        if (!s || s->breakerToMove) continue;
        auto p = builder.prove(s->maker, s->breaker, false);
        if (!p) continue;
        for (std::size_t i = 0; i < p->nodes.size(); ++i) {
            PNode& n = p->nodes[i];
            if (n.kind != MAKER_AND) continue;
            for (const auto& [move, c] : n.children) {
                PNode& kid = p->nodes[c];
                if (kid.kind != POTENTIAL || kid.free == 0) continue;
                const std::uint64_t cell = kid.free & (~kid.free + 1);
                kid.free &= ~cell;
                kid.zone &= ~cell;
                n.zone = n.removed;
                for (const auto& child : n.children) {
                    n.zone |= p->nodes[child.second].zone & p->nodes[child.second].free;
                }
                const CheckResult r = check(encode(*p));
                EXPECT_EQ(r.rule, "child-position") << r.detail;
                EXPECT_EQ(r.node, static_cast<std::int64_t>(i));
                return;
            }
        }
    }
    ADD_FAILURE() << "no AND node with a potential terminal below it";
}

// Line sets past the first word: the rules read all of them. A proof on 8x8 (lines of
// five: 2 words; of four: 3 words) with an all_blocked and a pairing node below the root
// (children are checked before their parents, so a node's own rule speaks first).
TEST(ProofRules, LinesOfEveryWordCount) {
    for (const auto& [rows, cols, k] : {std::tuple{8, 8, 5}, std::tuple{8, 8, 4}}) {
        const TestBoard b(rows, cols, k);
        SCOPED_TRACE(std::to_string(rows) + "x" + std::to_string(cols) + " k " + std::to_string(k));
        ProofBuilder builder(b);
        std::mt19937_64 rng(7);
        const std::size_t last = b.lines.size() - 1;
        bool blockedSeen = false, pairingSeen = false;
        for (int t = 0; t < 400 && !(blockedSeen && pairingSeen); ++t) {
            const auto s = randomStart(b, 10, rng);
            if (!s) continue;
            const auto p = builder.prove(s->maker, s->breaker, s->breakerToMove);
            if (!p) continue;
            for (std::size_t i = 0; i + 1 < p->nodes.size(); ++i) {
                const PNode& n = p->nodes[i];
                if (n.kind == ALL_BLOCKED && !blockedSeen) {
                    blockedSeen = true;
                    PFile live = *p;
                    live.nodes[i].live[last / 64] |= bit(static_cast<int>(last % 64));
                    EXPECT_EQ(check(encode(live)).rule, "all-blocked");
                    PFile off = *p;
                    off.nodes[i].live[(last + 1) / 64] |= bit(static_cast<int>((last + 1) % 64));
                    EXPECT_EQ(check(encode(off)).rule, "record");
                }
                if (n.kind != PAIRING || pairingSeen) continue;
                // A block that alone holds a live line past the first word, taken away.
                for (std::size_t e = 0; e < n.blocks.size() && !pairingSeen; ++e) {
                    const auto [x, y] = n.blocks[e];
                    for (std::size_t j = 64; j < b.lines.size(); ++j) {
                        if (!has(n.live, j) ||
                            (b.lines[j] & (bit(x) | bit(y))) != (bit(x) | bit(y)))
                            continue;
                        PFile cut = *p;
                        cut.nodes[i].blocks.erase(cut.nodes[i].blocks.begin() +
                                                  static_cast<std::ptrdiff_t>(e));
                        cut.nodes[i].zone &= ~(bit(x) | bit(y));
                        const CheckResult r = check(encode(cut));
                        EXPECT_EQ(r.rule, "pairing") << r.detail;
                        // A block holding a Maker cell instead of a free one.
                        PFile taken = *p;
                        taken.nodes[i].blocks[e].second =
                            static_cast<std::uint8_t>(__builtin_ctzll(n.maker));
                        const CheckResult t = check(encode(taken));
                        EXPECT_EQ(t.rule, "pairing") << t.detail;
                        EXPECT_NE(t.detail.find("not two free cells"), std::string::npos);
                        pairingSeen = true;
                        break;
                    }
                }
            }
        }
        EXPECT_TRUE(blockedSeen);
        EXPECT_TRUE(pairingSeen);
    }
}

// Domination decided by lines of the second word. On 8x8 with lines of five, lines 82
// (d4-d8), 93 (d4-h8), 94 (h4-h8) and 95 (d8-h8) are of the second word; d8 (59) lies on
// 82 and 95, h8 (63) on 93, 94 and 95.
TEST(ProofRules, DominationReadsEveryWord) {
    const TestBoard tb(8, 8, 5);
    std::string error;
    board::Geometry g;
    ASSERT_TRUE(board::makeGeometry(8, 8, 5, g, error));
    const CellLines through = cellLineSets(g);
    const auto lineOf = [&](std::initializer_list<int> cs) {
        const auto it = std::find(tb.lines.begin(), tb.lines.end(), cellsOf(cs));
        return static_cast<std::size_t>(it - tb.lines.begin());
    };
    const std::size_t column = lineOf({27, 35, 43, 51, 59}),
                      diagonal = lineOf({27, 36, 45, 54, 63}), side = lineOf({31, 39, 47, 55, 63}),
                      row = lineOf({59, 60, 61, 62, 63});
    ASSERT_EQ(std::vector<std::size_t>({column, diagonal, side, row}),
              std::vector<std::size_t>({82, 93, 94, 95}));
    const auto liveSet = [](std::initializer_list<std::size_t> js) {
        proof_format::LineWords live{};
        for (const std::size_t j : js) live[j / 64] |= bit(static_cast<int>(j % 64));
        return live;
    };
    const std::uint64_t two = bit(59) | bit(63), all = ~std::uint64_t{0};
    // Row alone of d8's lines: h8 dominates d8, not the reverse.
    const auto inner = liveSet({diagonal, side, row});
    EXPECT_EQ(unansweredMove(through, two, inner, two, bit(63), all), -1);
    EXPECT_EQ(unansweredMove(through, two, inner, two, bit(59), all), 63);
    // d8's column as well: neither dominates.
    const auto apart = liveSet({column, diagonal, side, row});
    EXPECT_EQ(unansweredMove(through, two, apart, two, bit(63), all), 59);
    // No line live: the same lines, so the lower number answers the higher.
    EXPECT_EQ(unansweredMove(through, two, {}, two, bit(59), all), -1);
    EXPECT_EQ(unansweredMove(through, two, {}, two, bit(63), all), 59);
}

// An AND node whose zone holds more than its children's zones: the cell that the only
// searched move's domination of the others rests on. On 1x8 with lines of three, Maker on
// d1 and Breaker on c1 (a1 and b1 lie on no live line and are reduced away), Maker's f1
// lies on every live line through e1, g1 and h1; after f1, Breaker must take e1, and g1
// and h1 are then a twin pair. The child's zone is e1 g1 h1, without f1, which is Maker's
// there. The zone f1 e1 g1 h1 is sound and accepted; without f1 it is the zone of the
// union alone, and Maker, given f1, completes d1 e1 f1: and-accounting refuses it. A zone
// that leaves out a cell of a child's zone is refused by and-zone, whatever accounting
// says of the cells left.
TEST(ProofRules, AnAndZoneHoldsItsChildrensZonesAndTheDominatingCells) {
    const TestBoard b(1, 8, 3);
    enum : int { A1, B1, C1, D1, E1, F1, G1, H1 };
    const auto lineOf = [&](std::uint64_t cells) {
        return static_cast<std::size_t>(std::find(b.lines.begin(), b.lines.end(), cells) -
                                        b.lines.begin());
    };
    LineSet live{};
    for (const std::uint64_t l :
         {cellsOf({D1, E1, F1}), cellsOf({E1, F1, G1}), cellsOf({F1, G1, H1})}) {
        live[0] |= bit(static_cast<int>(lineOf(l)));
    }
    PFile base;
    base.version = 2;
    base.rows = 1;
    base.cols = 8;
    base.k = 3;
    base.f = base.g = -1;
    base.maker = bit(D1);
    base.breaker = bit(C1);
    base.startFlags = 0;
    PNode blocked;  // after Breaker's e1: g1 and h1 a twin pair, no line left
    blocked.kind = ALL_BLOCKED;
    blocked.maker = cellsOf({D1, F1});
    blocked.zone = blocked.removed = cellsOf({G1, H1});
    PNode answer;  // Breaker takes e1 after Maker's f1
    answer.kind = BREAKER_OR;
    answer.flags = 1;
    answer.move = E1;
    answer.free = cellsOf({E1, G1, H1});
    answer.live = live;
    answer.maker = cellsOf({D1, F1});
    answer.zone = cellsOf({E1, G1, H1});
    answer.children = {{E1, 0}};
    PNode root;  // the reduced start: Maker's f1 dominates the other three moves
    root.kind = MAKER_AND;
    root.free = cellsOf({E1, F1, G1, H1});
    root.live = live;
    root.maker = bit(D1);
    root.removed = cellsOf({A1, B1});
    root.zone = root.removed | root.free;
    root.children = {{F1, 1}};
    base.nodes = {blocked, answer, root};
    base.root = 2;
    const std::vector<Case> cases = {
        {"the zone without the dominating move", [](PFile& p) { p.nodes[2].zone &= ~bit(F1); },
         Verdict::invalid, "and-accounting", "Maker move 4"},
        {"the zone without a cell of the child's zone",
         [](PFile& p) { p.nodes[2].zone &= ~bit(E1); }, Verdict::invalid, "and-zone"},
        {"the zone without another cell of the child's zone",
         [](PFile& p) { p.nodes[2].zone &= ~bit(H1); }, Verdict::invalid, "and-zone"},
    };
    expectCases(base, cases);
}

// `removed` is exactly the zone's cells outside the position (neither free nor Maker's):
// the rule asks no more of it, so a taken cell added to both the zone and `removed` of a
// Maker-to-move node is accepted (a larger zone gives Maker fewer cells), and added to
// either alone is refused.
TEST(ProofRules, RemovedIsTheZoneOutsideThePosition) {
    const PFile base = andOrProof();
    const std::size_t a = firstOf(base, MAKER_AND);
    const PNode& n = base.nodes[a];
    const std::uint64_t taken = BOARD & ~n.free & ~n.maker & ~n.zone;
    ASSERT_NE(taken, 0u);
    const std::uint64_t x = taken & (~taken + 1);
    PFile both = base, zoneOnly = base, removedOnly = base;
    both.nodes[a].zone |= x;
    both.nodes[a].removed |= x;
    zoneOnly.nodes[a].zone |= x;
    removedOnly.nodes[a].removed |= x;
    EXPECT_EQ(check(encode(both)).verdict, Verdict::valid);
    EXPECT_EQ(check(encode(zoneOnly)).rule, "removed");
    EXPECT_EQ(check(encode(removedOnly)).rule, "removed");
}
