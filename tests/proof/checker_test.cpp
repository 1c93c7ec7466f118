// Proofs written by the real search, read back by the checker: every proved start is
// accepted, and a proof broken in any of many ways is refused with the rule it breaks.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>

#include "check.h"
#include "cli.h"
#include "proof_cases.h"
#include "proof_codec.h"
#include "writer.h"

using namespace proof_test;

namespace {

std::uint64_t cellBit(int c) {
    return std::uint64_t{1} << c;
}

// The lines of 7x7 through cell c (one word: 60 lines).
std::uint64_t linesThrough(int c) {
    static const CellLines through = cellLineSets(board::standard7x7());
    return through[static_cast<std::size_t>(c)][0];
}

// A search from the start (f, g) and the header of its proof.
struct Proved {
    engine::Search7x7 search{board::standard7x7()};
    engine::RunArgs args;
    engine::Res root;
    ProofStart start;

    Proved(int f, int g) : args{f, 300.0, g} {
        const engine::State<1> s = engine::startState(search.tables, args);
        root = s.breakerToMove ? search.breakerSearch(s) : search.makerSearch(s);
        start.board = &search.tables.geometry;
        start.f = f;
        start.g = g;
        start.maker = g == f ? 0 : cellBit(f);  // g = f: Breaker on f, Maker owns nothing
        start.breaker = g >= 0 ? cellBit(g) : 0;
        start.breakerToMove = g < 0;
    }
};

// Runs the search from the start (f, g) and writes its proof into memory, as a version 1
// file unless asked otherwise: the cases below edit a header that names the start by f and
// g alone (version 2's own cases are in RealProofsReadAsVersionTwo).
Bytes prove(int f, int g, std::uint32_t version = proof_format::VERSION_1) {
    Proved p(f, g);
    p.start.version = version;
    EXPECT_TRUE(p.root.breakerWins);
    VectorSink sink;
    ProofStats stats;
    std::string error;
    EXPECT_TRUE(writeProof(sink, p.search, p.start, p.root.node, stats, error)) << error;
    EXPECT_EQ(stats.bytes, sink.bytes.size());
    return sink.bytes;
}

// The first node satisfying `pred`; fails the test when there is none.
std::size_t first(const PFile& p, const std::function<bool(const PNode&)>& pred) {
    const auto it = std::find_if(p.nodes.begin(), p.nodes.end(), pred);
    if (it == p.nodes.end()) {
        ADD_FAILURE() << "the proof has no such node";
        return 0;
    }
    return static_cast<std::size_t>(it - p.nodes.begin());
}

bool isKind(const PNode& n, std::uint8_t kind) {
    return n.kind == kind;
}

}  // namespace

// Both sides to move at the root, f = g and a negative g included. The file reads back through the
// tests' own decoder to the same bytes, so it has exactly the documented layout, and the checker
// accepts it whole.
TEST(ProofFile, RealProofsAreAcceptedAndFollowTheDocumentedLayout) {
    const int starts[][2] = {{24, -1}, {31, 31}, {37, -5}};
    for (const auto& s : starts) {
        SCOPED_TRACE("f " + std::to_string(s[0]) + ", g " + std::to_string(s[1]));
        const Bytes bytes = prove(s[0], s[1]);
        const PFile p = decode(bytes);
        EXPECT_EQ(encode(p), bytes);
        EXPECT_EQ(p.root, p.nodes.size() - 1);
        EXPECT_EQ(p.nodes[p.root].breakerToMove(), s[1] < 0);
        const CheckResult r = check(bytes);
        EXPECT_EQ(r.verdict, Verdict::valid) << r.rule << ": " << r.detail;
        EXPECT_EQ(r.nodesChecked, p.nodes.size());
        EXPECT_EQ(resultJson(r), "{\"valid\":true,\"nodes\":" + std::to_string(p.nodes.size()) +
                                     ",\"f\":" + std::to_string(s[0]) +
                                     ",\"g\":" + std::to_string(s[1]) +
                                     ",\"board\":\"7x7\",\"k\":5,\"winner\":\"breaker\"}");
    }
}

namespace {

struct Damage {
    const char* what;
    std::function<void(Bytes&)> edit;  // applied to the bytes, which stay unsealed
    const char* rule;
};

}  // namespace

TEST(ProofFile, BrokenCentreProofIsRefusedNamingTheRule) {
    const Bytes good = prove(24, -1);
    const PFile proof = decode(good);

    const std::vector<Case> semantic = {
        {"a child swapped for another node",
         [](PFile& p) {
             PNode& n = p.nodes[first(
                 p, [](const PNode& n) { return n.kind == MAKER_AND && n.children.size() >= 2; })];
             n.children[0].second = n.children[1].second;
         },
         Verdict::invalid, "child-position"},
        {"a block removed that alone covers a line",
         [](PFile& p) {
             for (PNode& n : p.nodes) {
                 if (n.kind != PAIRING) continue;
                 for (std::size_t k = 0; k < n.blocks.size(); ++k) {
                     std::uint64_t others = 0;
                     for (std::size_t j = 0; j < n.blocks.size(); ++j) {
                         if (j != k) {
                             others |=
                                 linesThrough(n.blocks[j].first) & linesThrough(n.blocks[j].second);
                         }
                     }
                     if (n.live[0] & ~others) {
                         n.blocks.erase(n.blocks.begin() + static_cast<std::ptrdiff_t>(k));
                         return;
                     }
                 }
             }
             ADD_FAILURE() << "no block covers a line alone";
         },
         Verdict::invalid, "pairing"},
        {"two blocks overlapping",
         [](PFile& p) {
             PNode& n = p.nodes[first(
                 p, [](const PNode& n) { return n.kind == PAIRING && n.blocks.size() >= 2; })];
             n.blocks[1].first = n.blocks[0].first;
         },
         Verdict::invalid, "pairing"},
        {"the root's zone shrunk",
         [](PFile& p) {
             PNode& root = p.nodes[p.root];
             const std::uint64_t others = root.zone & ~(std::uint64_t{1} << root.move);
             root.zone &= ~(others & (~others + 1));
         },
         Verdict::invalid, "or-zone"},
        {"a terminal's zone shrunk",
         [](PFile& p) {
             PNode& n = p.nodes[first(p, [](const PNode& n) { return isKind(n, POTENTIAL); })];
             n.zone &= n.zone - 1;
         },
         Verdict::invalid, "terminal-zone"},
        // A wider zone claims less, and a cell outside every child's zone is answered, so
        // the AND node passes; its parent's zone (its move and this one) no longer agrees.
        {"an AND node widened its zone",
         [](PFile& p) {
             PNode& n = p.nodes[first(
                 p, [](const PNode& n) { return n.kind == MAKER_AND && (n.free & ~n.zone); })];
             const std::uint64_t outside = n.free & ~n.zone;
             n.zone |= outside & (~outside + 1);
         },
         Verdict::invalid, "or-zone"},
        {"an AND node narrowed its zone",
         [](PFile& p) {
             PNode& n = p.nodes[first(p, [](const PNode& n) { return n.kind == MAKER_AND; })];
             const std::uint64_t own = n.free & n.zone;
             n.zone &= ~(own & (~own + 1));
         },
         Verdict::invalid, "and-zone"},
        {"Maker moves left unanswered: one child kept, its zone made consistent",
         [&proof](PFile& p) {
             PNode& n = p.nodes[first(p, [&proof](const PNode& n) {
                 return n.kind == MAKER_AND && n.children.size() >= 2 &&
                        proof.nodes[n.children[0].second].kind == BREAKER_OR;
             })];
             n.children.resize(1);
             const PNode& child = p.nodes[n.children[0].second];
             n.zone = n.removed | (child.zone & child.free);
         },
         Verdict::invalid, "and-accounting"},
        {"an AND node with no children left",
         [](PFile& p) {
             PNode& n = p.nodes[first(p, [](const PNode& n) { return isKind(n, MAKER_AND); })];
             n.children.clear();
             n.zone = n.removed;
         },
         Verdict::invalid, "and-children"},
        {"Breaker's winning move on Maker's cell",
         [](PFile& p) {
             PNode& root = p.nodes[p.root];
             root.move = root.children[0].first = 24;
         },
         Verdict::invalid, "child-move"},
        {"an AND node turned into an OR node",
         [](PFile& p) {
             p.nodes[first(p, [](const PNode& n) { return isKind(n, MAKER_AND); })].kind =
                 BREAKER_OR;
         },
         Verdict::invalid, "kind-side"},
        {"a potential terminal turned into all_blocked",
         [](PFile& p) {
             p.nodes[first(p, [](const PNode& n) { return isKind(n, POTENTIAL); })].kind =
                 ALL_BLOCKED;
         },
         Verdict::invalid, "all-blocked"},
        {"a terminal turned into maker_win",
         [](PFile& p) {
             p.nodes[first(p, [](const PNode& n) { return isKind(n, ALL_BLOCKED); })].kind =
                 MAKER_WIN;
         },
         Verdict::invalid, "maker-win"},
        {"a potential terminal given to Maker to move",
         [](PFile& p) {
             p.nodes[first(p, [](const PNode& n) { return isKind(n, POTENTIAL); })].flags = 0;
         },
         Verdict::invalid, "potential"},
        {"a potential terminal where Maker owns a whole line",
         [](PFile& p) {
             PNode& n = p.nodes[first(p, [](const PNode& n) { return isKind(n, POTENTIAL); })];
             const std::uint64_t line = bits::resize<std::uint64_t>(
                 board::standard7x7().lines[static_cast<std::size_t>(__builtin_ctzll(n.live[0]))]);
             n.maker |= line & n.free;
             n.free &= ~line;
             n.zone = n.free;
         },
         Verdict::invalid, "potential"},
        {"an OR node's move changed",
         [](PFile& p) {
             PNode& root = p.nodes[p.root];
             const std::uint64_t others = root.free & ~(std::uint64_t{1} << root.move);
             root.move = static_cast<std::uint8_t>(__builtin_ctzll(others));
         },
         Verdict::invalid, "or-move"},
        {"a reduction that the checker does not derive",
         [](PFile& p) {
             PNode& n = p.nodes[first(p, [](const PNode& n) {
                 return n.kind == PAIRING && !n.breakerToMove() && n.live[0] != 0;
             })];
             n.live[0] &= n.live[0] - 1;
         },
         Verdict::invalid, "reduction"},
        {"removed cells that are Maker's",
         [](PFile& p) {
             PNode& root = p.nodes[p.root];
             root.removed = root.maker;
         },
         Verdict::invalid, "removed"},
        {"removed cells at a Breaker-to-move node, in its zone",
         [](PFile& p) {
             PNode& n = p.nodes[first(p, [](const PNode& n) {
                 return n.kind == BREAKER_OR &&
                        (~(n.free | n.maker) & ((std::uint64_t{1} << 49) - 1));
             })];
             const std::uint64_t taken = ~(n.free | n.maker) & ((std::uint64_t{1} << 49) - 1);
             n.removed = taken & (~taken + 1);
             n.zone |= n.removed;
         },
         Verdict::invalid, "removed"},
        {"a node nothing reaches", [](PFile& p) { p.nodes.push_back(p.nodes[0]); },
         Verdict::invalid, "unreachable"},
        {"another start", [](PFile& p) { p.f = 23; }, Verdict::invalid, "root"},
        {"a wrong version", [](PFile& p) { p.version = 5; }, Verdict::unreadable, "version"},
        {"a child index at its own node",
         [](PFile& p) {
             const std::size_t i = first(p, [](const PNode& n) { return isKind(n, BREAKER_OR); });
             p.nodes[i].children[0].second = static_cast<std::uint32_t>(i);
         },
         Verdict::unreadable, "index"},
        {"a child index past the end",
         [](PFile& p) { p.nodes[p.root].children[0].second = 0xffffffffu; }, Verdict::unreadable,
         "index"},
        {"the root index past the end",
         [](PFile& p) { p.root = static_cast<std::uint32_t>(p.nodes.size()); }, Verdict::unreadable,
         "index"},
        {"an unknown kind", [](PFile& p) { p.nodes[0].kind = 6; }, Verdict::unreadable, "record"},
        {"a cell off the board", [](PFile& p) { p.nodes[0].zone |= std::uint64_t{1} << 49; },
         Verdict::unreadable, "record"},
    };
    expectCases(proof, semantic);

    const Damage damaged[] = {
        {"a bit flipped", [](Bytes& b) { b[b.size() / 2] ^= 0x10; }, "checksum"},
        {"the file cut short", [](Bytes& b) { b.resize(b.size() - 100); }, "checksum"},
        {"the last record cut off, resealed",
         [](Bytes& b) {
             b.erase(b.end() - 8 - 44, b.end() - 8);
             reseal(b);
         },
         "cut-short"},
        {"only a header", [](Bytes& b) { b.resize(30); }, "cut-short"},
        {"bytes after the last record, resealed",
         [](Bytes& b) {
             b.insert(b.end() - 8, 60, 0);
             reseal(b);
         },
         "length"},
        {"no magic text", [](Bytes& b) { b[0] = 'X'; }, "magic"},
        {"a wrong version, unsealed", [](Bytes& b) { b[8] = 5; }, "version"},
        {"empty", [](Bytes& b) { b.clear(); }, "magic"},
    };
    for (const Damage& d : damaged) {
        SCOPED_TRACE(d.what);
        Bytes b = good;
        d.edit(b);
        const CheckResult r = check(b);
        EXPECT_EQ(r.verdict, Verdict::unreadable);
        EXPECT_EQ(r.rule, d.rule) << r.detail;
    }
}

// Version 1's start cells at the edge of the 7x7 board: f and g up to 48 are cells (a
// start the proof is not for fails the root rule), 49 is off the board, as is an f below 0.
TEST(ProofFile, StartCellsOfVersionOneAreCellsOfTheBoard) {
    const PFile proof = decode(prove(24, -1));
    struct Case {
        std::int32_t f, g;
        Verdict verdict;
        const char* rule;
    };
    for (const Case& c :
         {Case{48, -1, Verdict::invalid, "root"}, Case{49, -1, Verdict::unreadable, "header"},
          Case{-1, -1, Verdict::unreadable, "header"}, Case{24, 48, Verdict::invalid, "root"},
          Case{24, 49, Verdict::unreadable, "header"}}) {
        SCOPED_TRACE("f " + std::to_string(c.f) + ", g " + std::to_string(c.g));
        PFile p = proof;
        p.f = c.f;
        p.g = c.g;
        const CheckResult r = check(encode(p));
        EXPECT_EQ(r.verdict, c.verdict);
        EXPECT_EQ(r.rule, c.rule) << r.detail;
    }
}

// The search's proofs written as version 2 files, with the start named by f and g or
// given as a position: accepted alike, and the JSON line names the position. (A start
// with g = f is written from its position, Breaker on f; mbprove's end-to-end test has it.)
TEST(ProofFile, RealProofsReadAsVersionTwo) {
    struct Start {
        int f, g;
        const char* position;  // for a start given as a position; empty: none
    };
    for (const Start& s : {Start{24, -1, "maker=d4 breaker= tomove=breaker"},
                           Start{6, 25, "maker=g1 breaker=e4 tomove=maker"}, Start{37, -5, ""}}) {
        SCOPED_TRACE("f " + std::to_string(s.f) + ", g " + std::to_string(s.g));
        PFile p = decode(prove(s.f, s.g));
        p.version = 2;
        p.maker = std::uint64_t{1} << s.f;
        p.breaker = s.g >= 0 ? std::uint64_t{1} << s.g : 0;
        p.startFlags = s.g < 0 ? 1 : 0;
        const std::string nodes = std::to_string(p.nodes.size());
        const CheckResult named = check(encode(p));
        EXPECT_EQ(resultJson(named), "{\"valid\":true,\"nodes\":" + nodes + ",\"f\":" +
                                         std::to_string(s.f) + ",\"g\":" + std::to_string(s.g) +
                                         ",\"board\":\"7x7\",\"k\":5,\"winner\":\"breaker\"}");
        if (!*s.position) continue;
        p.f = p.g = -1;
        const CheckResult given = check(encode(p));
        EXPECT_EQ(resultJson(given), "{\"valid\":true,\"nodes\":" + nodes +
                                         ",\"f\":-1,\"g\":-1,\"board\":\"7x7\",\"k\":5," +
                                         "\"position\":\"" + s.position +
                                         "\",\"winner\":\"breaker\"}");
    }
}

// The search's proofs written as version 3 (what boards past 64 cells get) on 7x7: the
// tests' own decoder reads the same records as from version 2, and the checker accepts
// both, naming the same start.
TEST(ProofFile, RealProofsReadAsVersionThree) {
    for (const auto& [f, g] : {std::pair{24, -1}, std::pair{6, 25}}) {
        SCOPED_TRACE("f " + std::to_string(f) + ", g " + std::to_string(g));
        const Bytes two = prove(f, g, proof_format::VERSION_2);
        const Bytes three = prove(f, g, proof_format::VERSION_3);
        PFile p2 = decode(two), p3 = decode(three);
        EXPECT_EQ(p3.version, 3u);
        EXPECT_EQ(p3.statedCellWords, 1);
        EXPECT_EQ(p3.statedLineWords, 1);
        p3.version = 2;
        EXPECT_EQ(encode(p3), two);
        const CheckResult r2 = check(two), r3 = check(three);
        EXPECT_EQ(r3.verdict, Verdict::valid) << r3.rule << ": " << r3.detail;
        EXPECT_EQ(resultJson(r2), resultJson(r3));
    }
}

// The start g = f in versions 2 and 3: the header holds the position as played, Breaker on
// f and Maker owning nothing; a header that gives Maker f as well is refused.
TEST(ProofFile, TheStartGEqualsFHoldsNoMakerCell) {
    for (const std::uint32_t version : {proof_format::VERSION_2, proof_format::VERSION_3}) {
        SCOPED_TRACE("version " + std::to_string(version));
        // The search keeps Maker on f, a cell on no live line; as played Maker has nothing.
        PFile p = decode(prove(31, 31));
        p.version = version;
        p.maker = 0;
        p.breaker = std::uint64_t{1} << 31;
        for (PNode& n : p.nodes) n.maker &= ~(std::uint64_t{1} << 31);
        const CheckResult played = check(encode(p));
        EXPECT_EQ(played.verdict, Verdict::valid) << played.rule << ": " << played.detail;
        p.maker = std::uint64_t{1} << 31;
        const CheckResult r = check(encode(p));
        EXPECT_EQ(r.rule, "header");
        EXPECT_NE(r.detail.find("is not the start f 31, g 31"), std::string::npos) << r.detail;
    }
}

// A proof with one bit of each byte flipped in turn, or cut short at each length, and
// sealed again: each is refused, and none makes the checker read outside the buffer
// (the sanitizer build watches).
TEST(ProofFile, EverySingleByteChangeOfASmallProofIsRefused) {
    const Bytes good = prove(6, 25);
    for (std::size_t at = 0; at + 8 < good.size(); ++at) {
        Bytes b = good;
        b[at] ^= static_cast<std::uint8_t>(1 << (at % 8));
        reseal(b);
        ASSERT_NE(check(b).verdict, Verdict::valid) << "bit " << at % 8 << " of byte " << at;
    }
    for (std::size_t size = 0; size < good.size(); ++size) {
        Bytes b(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(size));
        if (size >= 8) reseal(b);
        ASSERT_EQ(check(b).verdict, Verdict::unreadable) << "cut to " << size << " bytes";
    }
}

// Lines 0 (cells 0..4) and 1 (cells 1..5) live: cell 1 lies on both, cells 0 and 5 on
// one each, so cell 1 dominates cell 0; cells 2, 3 and 4 lie on both as well.
TEST(ProofFile, MakerMovesAreAnsweredOnlyFromInsideTheZone) {
    auto cells = [](std::initializer_list<int> cs) {
        std::uint64_t m = 0;
        for (const int c : cs) m |= std::uint64_t{1} << c;
        return m;
    };
    const std::uint64_t live = 0b11, free = cells({0, 1, 5});
    const CellLines through = cellLineSets(board::standard7x7());
    const std::uint64_t all = ~std::uint64_t{0};
    struct Case {
        const char* what;
        std::uint64_t free, zone, searched, common;
        int unanswered;
    };
    const Case cases[] = {
        {"dominated by a searched cell of the zone", free, cells({0, 1}), cells({1}), all, -1},
        {"the dominating cell lies outside the zone, so it is Maker's", free, cells({0}),
         cells({1}), all, 0},
        {"dominated by a cell outside the children's common zone", free, cells({0, 1}), 0,
         cells({0}), -1},
        {"an answered cell answers only the cells it dominates", free, cells({0, 5}), cells({0}),
         all, 5},
        {"cells outside the zone need no answer", free, 0, 0, all, -1},
        {"equal lines: the lower cell answers the higher", cells({2, 3}), cells({2, 3}), cells({2}),
         all, -1},
        {"equal lines: the higher cell does not answer the lower", cells({2, 3}), cells({2, 3}),
         cells({3}), all, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(unansweredMove(through, c.free, {live}, c.zone, c.searched, c.common),
                  c.unanswered);
    }
}

TEST(ProofFile, WriterReportsAFailingSink) {
    class FullSink : public ByteSink {
      public:
        bool write(const std::uint8_t*, std::size_t) override { return false; }
    };
    const Proved p(31, 31);
    ASSERT_TRUE(p.root.breakerWins);
    FullSink sink;
    ProofStats stats;
    std::string error;
    EXPECT_FALSE(writeProof(sink, p.search, p.start, p.root.node, stats, error));
    EXPECT_EQ(error, "write failed");
}
