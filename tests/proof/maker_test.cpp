// The checker on proofs that Maker wins: differential against the tests' plain solver
// (maker_proof_builder.h) on every small board from every first cell and on random late
// positions, and every Maker rule at its boundary, on proofs the plain builder writes.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <random>
#include <string>

#include "check.h"
#include "maker_proof_builder.h"
#include "proof_cases.h"

using namespace proof_test;

namespace {

std::string boardName(const TestBoard& b) {
    return std::to_string(b.rows) + "x" + std::to_string(b.cols) + " k " + std::to_string(b.k);
}

struct Tally {
    int makerWins = 0, breakerWins = 0, proofs = 0, forgeries = 0;
    std::array<int, 10> kinds{};
    int passes = 0, owned = 0;
};

// One position: Maker's win proved in every mode and accepted whole, or Maker's loss
// confirmed by the Breaker proof the plain prover writes and by the refusal of both
// forgeries.
void differential(const TestBoard& b, MakerProofBuilder& maker, ProofBuilder* breaker,
                  std::uint64_t m, std::uint64_t br, bool btm, Tally& tally) {
    SCOPED_TRACE(boardName(b) + ", maker " + std::to_string(m) + ", breaker " + std::to_string(br) +
                 (btm ? ", Breaker" : ", Maker") + " to move");
    const bool wins = maker.makerWins(m, br, btm);
    if (breaker != nullptr) {
        const auto proof = breaker->prove(m, br, btm);
        ASSERT_EQ(proof.has_value(), !wins) << "the two plain provers disagree";
        if (proof) {
            const CheckResult r = check(encode(*proof));
            EXPECT_EQ(r.verdict, Verdict::valid) << r.rule << ": " << r.detail;
        }
    }
    if (!wins) {
        ++tally.breakerWins;
        for (const bool pass : {false, true}) {
            const PFile forged = maker.forge(m, br, btm, pass);
            const CheckResult r = check(encode(forged));
            EXPECT_EQ(r.verdict, Verdict::invalid) << (pass ? "with passes" : "without passes");
            EXPECT_TRUE(r.rule == "replies" || r.rule == "maker-line")
                << r.rule << ": " << r.detail;
            ++tally.forgeries;
        }
        return;
    }
    ++tally.makerWins;
    const Style styles[] = {{Replies::every, false},
                            {Replies::threats, true},
                            {Replies::pass, false},
                            {Replies::pass, true}};
    for (const Style& style : styles) {
        const auto proof = maker.prove(m, br, btm, style);
        ASSERT_TRUE(proof.has_value());
        const CheckResult r = check(encode(*proof));
        EXPECT_EQ(r.verdict, Verdict::valid)
            << "replies " << static_cast<int>(style.replies) << (style.ownLines ? ", own" : "")
            << ": node " << r.node << " " << r.rule << ": " << r.detail;
        EXPECT_EQ(r.nodesChecked, proof->nodes.size());
        EXPECT_TRUE(r.makerWins);
        ++tally.proofs;
        for (const PNode& n : proof->nodes) {
            ++tally.kinds[n.kind];
            tally.passes += (n.flags & RECORD_PASS) != 0;
            tally.owned += n.kind == MAKER_LINE && n.move < 0;
        }
    }
}

}  // namespace

// Every board of up to 12 cells (both orientations) and 3x5 and 4x4, with lines of three
// and four, from every first cell of Maker's with Breaker to move.
TEST(MakerProofs, EveryFirstCellOfEverySmallBoard) {
    Tally tally;
    int boards = 0;
    for (int rows = 1; rows <= 12; ++rows) {
        for (int cols = 1; rows * cols <= 16; ++cols) {
            const int cells = rows * cols;
            if (cells > 12 && !(rows == 3 && cols == 5) && !(rows == 4 && cols == 4)) continue;
            for (const int k : {3, 4}) {
                if (k > std::max(rows, cols)) continue;
                const TestBoard b(rows, cols, k);
                MakerProofBuilder maker(b);
                ++boards;
                for (int f = 0; f < b.size(); ++f) {
                    differential(b, maker, nullptr, bit(f), 0, true, tally);
                    if (HasFatalFailure()) return;
                }
            }
        }
    }
    EXPECT_GT(boards, 30);
    EXPECT_GT(tally.makerWins, 50);
    EXPECT_GT(tally.breakerWins, 50);
    for (const int kind : {MAKER_LINE, MAKER_FORK, MAKER_MOVE, BREAKER_REPLIES}) {
        EXPECT_GT(tally.kinds[static_cast<std::size_t>(kind)], 0) << "kind " << kind;
    }
    EXPECT_GT(tally.passes, 0);
    EXPECT_GT(tally.owned, 0);
    std::printf("%d boards: %d Maker wins (%d proofs), %d Breaker wins (%d forgeries)\n", boards,
                tally.makerWins, tally.proofs, tally.breakerWins, tally.forgeries);
}

// Random late positions, either side to move, on boards of up to 20 cells; the Breaker
// proofs of the tests' plain prover for the positions Maker does not win.
TEST(MakerProofs, RandomLatePositions) {
    std::mt19937_64 rng(21);
    Tally tally;
    struct Board {
        int rows, cols, k;
    };
    for (const Board& bd : {Board{3, 3, 3}, Board{3, 4, 3}, Board{4, 4, 3}, Board{4, 4, 4},
                            Board{3, 5, 4}, Board{4, 5, 4}, Board{4, 5, 3}, Board{2, 8, 4}}) {
        const TestBoard b(bd.rows, bd.cols, bd.k);
        MakerProofBuilder maker(b);
        ProofBuilder breaker(b);
        for (int free = 1; free <= std::min(9, b.size()); ++free) {
            for (int t = 0; t < 6; ++t) {
                const auto s = randomStart(b, free, rng);
                if (!s) continue;
                differential(b, maker, &breaker, s->maker, s->breaker, s->breakerToMove, tally);
                if (HasFatalFailure()) return;
            }
        }
    }
    EXPECT_GT(tally.makerWins, 50);
    EXPECT_GT(tally.breakerWins, 50);
    std::printf("%d Maker wins (%d proofs), %d Breaker wins (%d forgeries)\n", tally.makerWins,
                tally.proofs, tally.breakerWins, tally.forgeries);
}

namespace {

// The proofs of Maker's win on 3x3 with lines of three: from the centre with Breaker's
// passes, and from the corner with every reply or only the replies to Maker's threats
// (his completing move played).
const PFile& passProof() {
    static const PFile p = [] {
        const TestBoard b(3, 3, 3);
        return *MakerProofBuilder(b).prove(bit(4), 0, true, {Replies::pass, false}, 4, -1);
    }();
    return p;
}
const PFile& everyProof() {
    static const PFile p = [] {
        const TestBoard b(3, 3, 3);
        return *MakerProofBuilder(b).prove(bit(0), 0, true, {Replies::every, false});
    }();
    return p;
}
const PFile& threatsProof() {
    static const PFile p = [] {
        const TestBoard b(3, 3, 3);
        return *MakerProofBuilder(b).prove(bit(0), 0, true, {Replies::threats, true});
    }();
    return p;
}

// The first node (none: a test failure) that is not the root and satisfies `want`.
template <class Want>
std::size_t firstNode(const PFile& p, Want want) {
    for (std::size_t i = 0; i < p.nodes.size(); ++i) {
        if (i != p.root && want(p.nodes[i])) return i;
    }
    ADD_FAILURE() << "no such node";
    return 0;
}
bool isPass(const PNode& n) {
    return n.kind == BREAKER_REPLIES && (n.flags & RECORD_PASS) && n.children.size() >= 3;
}

// The free cells each completing a line of Maker's cells and itself (on 3x3 unless told).
std::uint64_t completions(const PNode& n, const TestBoard& b = TestBoard(3, 3, 3)) {
    std::uint64_t t = 0;
    for (const std::uint64_t line : b.lines) {
        const std::uint64_t rest = line & ~n.maker;
        if ((rest & n.free) == rest && rest && !(rest & (rest - 1))) t |= rest;
    }
    return t;
}
// A free cell of the node that completes no line.
int idleCell(const PNode& n) {
    const std::uint64_t idle = n.free & ~completions(n);
    if (!idle) ADD_FAILURE() << "every free cell completes a line";
    return __builtin_ctzll(idle);
}

// Drops the nodes the root no longer reaches (children precede parents), renumbering.
void prune(PFile& p) {
    std::vector<bool> reached(p.nodes.size(), false);
    reached[p.root] = true;
    for (std::size_t i = p.nodes.size(); i-- > 0;) {
        if (!reached[i]) continue;
        for (const auto& child : p.nodes[i].children) reached[child.second] = true;
    }
    std::vector<std::uint32_t> number(p.nodes.size(), 0);
    std::vector<PNode> kept;
    for (std::size_t i = 0; i < p.nodes.size(); ++i) {
        if (!reached[i]) continue;
        number[i] = static_cast<std::uint32_t>(kept.size());
        kept.push_back(p.nodes[i]);
        for (auto& child : kept.back().children) child.second = number[child.second];
    }
    p.root = number[p.root];
    p.nodes = std::move(kept);
}

// Inserts a node as node 0 (every index moves up), reached from nothing.
void insertUnreached(PFile& p, const PNode& n) {
    for (PNode& m : p.nodes) {
        for (auto& child : m.children) ++child.second;
    }
    p.nodes.insert(p.nodes.begin(), n);
    ++p.root;
}

}  // namespace

// Every Maker rule, on the proof from the centre with passes: each edit breaks one rule,
// by the least the rule refuses, and the rule is named.
TEST(MakerRules, EachRuleRefusesWhatItMust) {
    const PFile& base = passProof();
    const auto line = [](const PNode& n) { return n.kind == MAKER_LINE && n.move >= 0; };
    const auto move = [](const PNode& n) { return n.kind == MAKER_MOVE; };
    const auto fork = [](const PNode& n) { return n.kind == MAKER_FORK; };
    const std::size_t pass = firstNode(base, isPass), l = firstNode(base, line),
                      m = firstNode(base, move), f = firstNode(base, fork);
    const std::uint32_t root = base.root;
    const std::vector<Case> cases = {
        // Kinds, flags and the move field.
        {"a breaker_or node in a proof that Maker wins",
         [m](PFile& p) { p.nodes[m].kind = BREAKER_OR; }, Verdict::invalid, "winner", "breaker_or"},
        {"a pairing_terminal in a proof that Maker wins",
         [f](PFile& p) { p.nodes[f].kind = PAIRING; }, Verdict::invalid, "winner", "pairing"},
        {"the pass flag on a maker_move", [m](PFile& p) { p.nodes[m].flags |= RECORD_PASS; },
         Verdict::unreadable, "record", "flag"},
        {"a move on a breaker_replies node", [pass](PFile& p) { p.nodes[pass].move = 0; },
         Verdict::invalid, "move", "breaker_replies"},
        {"a move on a maker_fork node",
         [f](PFile& p) { p.nodes[f].move = p.nodes[f].blocks[0].first; }, Verdict::invalid, "move",
         "maker_fork"},
        // The exact position.
        {"a free cell also Maker's",
         [m](PFile& p) { p.nodes[m].free |= p.nodes[m].maker & (~p.nodes[m].maker + 1); },
         Verdict::invalid, "position"},
        {"a removed cell",
         [m](PFile& p) {
             p.nodes[m].removed = ~(p.nodes[m].free | p.nodes[m].maker) & 511 &
                                  (0 - (~(p.nodes[m].free | p.nodes[m].maker) & 511));
         },
         Verdict::invalid, "removed"},
        {"a live line fewer", [m](PFile& p) { p.nodes[m].live[0] &= p.nodes[m].live[0] - 1; },
         Verdict::invalid, "live", "holds no Breaker cell"},
        {"a line through a Breaker cell live", [m](PFile& p) { p.nodes[m].live[0] = 0xff; },
         Verdict::invalid, "live", "holds a Breaker cell"},
        {"the root with the other side to move", [root](PFile& p) { p.nodes[root].flags ^= 1; },
         Verdict::invalid, "root"},
        {"the root a cell short",
         [root](PFile& p) { p.nodes[root].free &= p.nodes[root].free - 1; }, Verdict::invalid,
         "root"},
        // maker_line.
        {"a completing move on a cell that leaves the line a cell short",
         [l](PFile& p) {
             const int x = idleCell(p.nodes[l]);
             p.nodes[l].move = x;
             p.nodes[l].zone = bit(x);
         },
         Verdict::invalid, "maker-line", "completes no line"},
        {"a completing move with Breaker to move", [l](PFile& p) { p.nodes[l].flags |= 1; },
         Verdict::invalid, "maker-line", "Breaker is to move"},
        {"a completing move on a Maker cell",
         [l](PFile& p) {
             p.nodes[l].move = __builtin_ctzll(p.nodes[l].maker);
             p.nodes[l].zone = 0;
         },
         Verdict::invalid, "maker-line", "not a free cell"},
        {"a line Maker does not own",
         [l](PFile& p) {
             p.nodes[l].move = -1;
             p.nodes[l].zone = 0;
         },
         Verdict::invalid, "maker-line", "owns no line"},
        {"a completing move outside the zone", [l](PFile& p) { p.nodes[l].zone = 0; },
         Verdict::invalid, "maker-zone"},
        // maker_fork.
        {"a fork on one cell",
         [f](PFile& p) { p.nodes[f].blocks[0].second = p.nodes[f].blocks[0].first; },
         Verdict::invalid, "maker-fork", "are one"},
        {"a fork cell that completes no line",
         [f](PFile& p) {
             const int x = idleCell(p.nodes[f]);
             p.nodes[f].blocks[0].second = static_cast<std::uint8_t>(x);
             p.nodes[f].zone = bit(p.nodes[f].blocks[0].first) | bit(x);
         },
         Verdict::invalid, "maker-fork", "completes no line"},
        {"a fork with Maker to move", [f](PFile& p) { p.nodes[f].flags &= ~1; }, Verdict::invalid,
         "kind-side", "maker_fork"},
        {"a fork of two blocks",
         [f](PFile& p) { p.nodes[f].blocks.push_back(p.nodes[f].blocks[0]); }, Verdict::invalid,
         "maker-fork", "not 2"},
        {"a fork cell outside the zone",
         [f](PFile& p) { p.nodes[f].zone &= ~bit(p.nodes[f].blocks[0].second); }, Verdict::invalid,
         "maker-zone"},
        // maker_move.
        {"Maker's move changed to another free cell",
         [m](PFile& p) {
             PNode& n = p.nodes[m];
             const std::uint64_t other = n.free & ~bit(n.move);
             n.move = __builtin_ctzll(other);
             n.children[0].first = static_cast<std::uint8_t>(n.move);
             n.zone |= bit(n.move);
         },
         Verdict::invalid, "child-position", "after Maker's move"},
        {"the move field not its child's move",
         [m](PFile& p) {
             PNode& n = p.nodes[m];
             n.move = __builtin_ctzll(n.free & ~bit(n.move));
         },
         Verdict::invalid, "maker-move"},
        {"a second child", [m](PFile& p) { p.nodes[m].children.push_back(p.nodes[m].children[0]); },
         Verdict::invalid, "maker-move"},
        {"a maker_move with Breaker to move", [m](PFile& p) { p.nodes[m].flags |= 1; },
         Verdict::invalid, "kind-side", "maker_move"},
        {"the move outside the zone", [m](PFile& p) { p.nodes[m].zone &= ~bit(p.nodes[m].move); },
         Verdict::invalid, "maker-zone"},
        {"a cell of the child's zone outside the zone",
         [m](PFile& p) {
             const PNode& kid = p.nodes[p.nodes[m].children[0].second];
             const std::uint64_t z = kid.zone & (~kid.zone + 1);
             p.nodes[m].zone &= ~z;
         },
         Verdict::invalid, "maker-zone"},
        // breaker_replies with a pass.
        {"the pass entry's move byte 1", [pass](PFile& p) { p.nodes[pass].children[0].first = 1; },
         Verdict::invalid, "pass", "not 0"},
        {"the pass child a reply's child",
         [pass](PFile& p) { p.nodes[pass].children[0].second = p.nodes[pass].children[1].second; },
         Verdict::invalid, "pass", "same position"},
        {"a reply in the pass child's zone dropped",
         [pass](PFile& p) {
             p.nodes[pass].children.erase(p.nodes[pass].children.begin() + 1);
             prune(p);
         },
         Verdict::invalid, "replies", "pass child's zone"},
        {"a reply given twice",
         [pass](PFile& p) { p.nodes[pass].children.push_back(p.nodes[pass].children[1]); },
         Verdict::invalid, "replies", "twice"},
        {"a reply on a Maker cell",
         [pass](PFile& p) {
             p.nodes[pass].children[1].first =
                 static_cast<std::uint8_t>(__builtin_ctzll(p.nodes[pass].maker));
         },
         Verdict::invalid, "child-move"},
        {"a reply whose child is another reply's",
         [pass](PFile& p) { p.nodes[pass].children[1].second = p.nodes[pass].children[2].second; },
         Verdict::invalid, "child-position", "after Breaker's move"},
        {"a breaker_replies node with Maker to move",
         [pass](PFile& p) { p.nodes[pass].flags &= ~1; }, Verdict::invalid, "kind-side",
         "breaker_replies"},
        {"a cell of the pass child's zone outside the zone",
         [pass](PFile& p) {
             const PNode& kid = p.nodes[p.nodes[pass].children[0].second];
             p.nodes[pass].zone &= ~(kid.zone & (~kid.zone + 1));
         },
         Verdict::invalid, "maker-zone"},
        // Zones.
        {"a zone cell that is not free",
         [root](PFile& p) { p.nodes[root].zone |= p.nodes[root].maker; }, Verdict::invalid,
         "maker-zone", "not free"},
        {"the root's zone every free cell (a weaker claim)",
         [root](PFile& p) { p.nodes[root].zone = p.nodes[root].free; }, Verdict::valid, ""},
        {"a node no one reaches",
         [m](PFile& p) { insertUnreached(p, p.nodes[p.nodes[m].children[0].second]); },
         Verdict::invalid, "unreachable"},
    };
    expectCases(base, cases);
    // The same rules in version 3, whose move and count fields take two bytes.
    PFile wide = base;
    wide.version = 3;
    expectCases(wide, cases);
}

// Without a pass the replies cover the cells that complete Maker's lines when there are
// any, else every free cell; the cells that complete lines belong to the zone.
TEST(MakerRules, RepliesWithoutAPassCoverWhatTheyMust) {
    const auto threat = [](const PNode& n) {
        return n.kind == BREAKER_REPLIES && completions(n) != 0;
    };
    const auto open = [](const PNode& n) {
        return n.kind == BREAKER_REPLIES && completions(n) == 0 && n.children.size() >= 2;
    };
    const PFile& every = everyProof();
    const std::size_t t = firstNode(every, threat), o = firstNode(every, open);
    const auto dropReply = [](std::size_t i, bool onThreat) {
        return [i, onThreat](PFile& p) {
            PNode& n = p.nodes[i];
            const std::uint64_t threats = completions(n);
            for (auto it = n.children.begin(); it != n.children.end(); ++it) {
                if (((threats & bit(it->first)) != 0) == onThreat) {
                    n.children.erase(it);
                    prune(p);
                    return;
                }
            }
            ADD_FAILURE() << "no such reply";
        };
    };
    expectCases(every, {
                           {"the reply to Maker's threat dropped", dropReply(t, true),
                            Verdict::invalid, "replies", "completes a line"},
                           {"another reply beside the threat dropped (Maker completes)",
                            dropReply(t, false), Verdict::valid, ""},
                           {"a reply dropped where Maker threatens nothing", dropReply(o, false),
                            Verdict::invalid, "replies", "a free cell"},
                       });
    const PFile& threats = threatsProof();
    const std::size_t only = firstNode(threats, threat);
    expectCases(threats,
                {
                    {"the threat's cell outside the zone",
                     [only](PFile& p) { p.nodes[only].zone &= ~completions(p.nodes[only]); },
                     Verdict::invalid, "maker-zone"},
                    {"no reply at all", [only](PFile& p) { p.nodes[only].children.clear(); },
                     Verdict::invalid, "replies", "without entries"},
                });
}

// A full board with Breaker to move where Maker owns no line is no Maker win, although no
// reply is left to answer: 1x3 with lines of two, Maker on a1 and c1, Breaker on b1.
TEST(MakerRules, AFullBoardIsNoMakerWin) {
    PFile p;
    p.version = 2;
    p.rows = 1;
    p.cols = 3;
    p.k = 2;
    p.f = p.g = -1;
    p.maker = bit(0) | bit(2);
    p.breaker = bit(1);
    p.startFlags = 1 | START_MAKER_WINS;
    PNode n;
    n.kind = BREAKER_REPLIES;
    n.flags = 1;
    n.maker = p.maker;
    p.nodes = {n};
    const CheckResult r = check(encode(p));
    EXPECT_EQ(r.rule, "replies");
    EXPECT_NE(r.detail.find("without entries"), std::string::npos) << r.detail;
}

// The line mbcheck prints names the winner the file claims.
TEST(MakerRules, TheResultNamesTheWinner) {
    const CheckResult r = check(encode(passProof()));
    EXPECT_EQ(resultJson(r),
              "{\"valid\":true,\"nodes\":" + std::to_string(passProof().nodes.size()) +
                  ",\"f\":4,\"g\":-1,\"board\":\"3x3\",\"k\":3,\"winner\":\"maker\"}");
    PFile broken = everyProof();
    broken.nodes[broken.root].flags ^= 1;
    EXPECT_EQ(resultJson(check(encode(broken))),
              "{\"valid\":false,\"nodes\":0,\"f\":-1,\"g\":-1,\"board\":\"3x3\",\"k\":3,"
              "\"position\":\"maker=a1 breaker= tomove=breaker\",\"winner\":\"maker\",\"node\":" +
                  std::to_string(broken.root) +
                  ",\"rule\":\"root\",\"detail\":\"the root is not the start: the start position "
                  "maker=a1 breaker= tomove=breaker\"}");
}

// A kind of the other side's proof, in either direction: Maker's kinds in a proof that
// Breaker wins (1x4 with lines of three, Breaker to move).
TEST(MakerRules, MakerKindsInAProofThatBreakerWins) {
    const TestBoard b(1, 4, 3);
    const auto proof = ProofBuilder(b).prove(0, 0, true);
    ASSERT_TRUE(proof);
    const std::uint32_t root = proof->root;
    std::vector<Case> cases;
    for (const std::uint8_t kind : {MAKER_LINE, MAKER_FORK}) {
        cases.push_back({"a Maker kind", [root, kind](PFile& p) { p.nodes[root].kind = kind; },
                         Verdict::invalid, "winner", "proof that Maker wins"});
    }
    expectCases(*proof, cases);
    // The start flag alone turns it into a claim of Maker's win, which its kinds refute.
    PFile claimed = *proof;
    claimed.startFlags |= START_MAKER_WINS;
    const CheckResult r = check(encode(claimed));
    EXPECT_EQ(r.rule, "winner");
    EXPECT_NE(r.detail.find("proof that Breaker wins"), std::string::npos) << r.detail;
}

namespace {

// Proofs of Maker's win with several Breaker cells on the board: the first Maker wins of a
// fixed sequence of late positions on 3x4 and 4x4 with lines of three, in every style.
const std::vector<PFile>& lateProofs() {
    static const std::vector<PFile> proofs = [] {
        std::vector<PFile> out;
        std::mt19937_64 rng(5);
        for (const auto& [rows, cols] : {std::pair{3, 4}, std::pair{4, 4}}) {
            const TestBoard b(rows, cols, 3);
            MakerProofBuilder maker(b);
            for (int t = 0; t < 150; ++t) {
                const auto s = randomStart(b, 4 + t % 5, rng);
                if (!s) continue;
                for (const Style style : {Style{Replies::every, false}, Style{Replies::pass, false},
                                          Style{Replies::pass, true}}) {
                    if (auto p = maker.prove(s->maker, s->breaker, s->breakerToMove, style)) {
                        out.push_back(*p);
                    }
                }
            }
        }
        return out;
    }();
    return proofs;
}

TestBoard boardOf(const PFile& p) {
    return TestBoard(p.rows, p.cols, p.k);
}
std::uint64_t breakerCells(const TestBoard& b, const PNode& n) {
    return b.cells & ~n.free & ~n.maker;
}
// A free cell on no live line, outside the zone, or -1.
int deadFreeCell(const TestBoard& b, const PNode& n) {
    for (std::uint64_t f = n.free & ~n.zone; f; f &= f - 1) {
        const int c = __builtin_ctzll(f);
        if (empty(n.live & b.through[static_cast<std::size_t>(c)])) return c;
    }
    return -1;
}
// A Breaker cell every line through which holds another Breaker cell (given to Maker, it
// leaves the live lines as they are), or -1.
int spareBreakerCell(const TestBoard& b, const PNode& n) {
    const std::uint64_t breaker = breakerCells(b, n);
    for (std::uint64_t f = breaker; f; f &= f - 1) {
        const int c = __builtin_ctzll(f);
        bool guarded = true;
        for (const std::uint64_t line : b.lines) {
            if ((line & bit(c)) && !(line & breaker & ~bit(c))) guarded = false;
        }
        if (guarded) return c;
    }
    return -1;
}

// Inserts `n` as node `at`, moving every later node (and every index naming one) up.
void insertAt(PFile& p, std::size_t at, const PNode& n) {
    for (PNode& m : p.nodes) {
        for (auto& child : m.children) child.second += child.second >= at ? 1 : 0;
    }
    p.nodes.insert(p.nodes.begin() + static_cast<std::ptrdiff_t>(at), n);
    p.root += p.root >= at ? 1 : 0;
}

// An edge of a proof: node `parent`, entry `entry`, of one of three sorts.
enum class Edge { makerMove, reply, pass };
Edge edgeOf(const PNode& parent, std::size_t entry) {
    if (parent.kind == MAKER_MOVE) return Edge::makerMove;
    return entry == 0 && (parent.flags & RECORD_PASS) ? Edge::pass : Edge::reply;
}
const char* ruleOf(Edge e) {
    return e == Edge::pass ? "pass" : "child-position";
}

// For each sort of edge, the first edge of the proofs whose child is a terminal that
// `change` can alter (its own rules still holding): the child is copied just before the
// parent, the copy altered and named by the edge alone, and the checker must refuse the
// parent by the edge's rule. Returns the sorts of edges found.
int refuseChangedChildren(const std::function<bool(const TestBoard&, PNode&)>& change) {
    int found = 0;
    for (const Edge want : {Edge::makerMove, Edge::reply, Edge::pass}) {
        bool done = false;
        for (const PFile& base : lateProofs()) {
            const TestBoard b = boardOf(base);
            for (std::size_t i = 0; i < base.nodes.size() && !done; ++i) {
                const PNode& parent = base.nodes[i];
                for (std::size_t e = 0; e < parent.children.size() && !done; ++e) {
                    if (!childEntries(parent.kind) || edgeOf(parent, e) != want) continue;
                    PNode kid = base.nodes[parent.children[e].second];
                    if (kid.kind != MAKER_LINE && kid.kind != MAKER_FORK) continue;
                    if (!change(b, kid)) continue;
                    PFile p = base;
                    insertAt(p, i, kid);
                    p.nodes[i + 1].children[e].second = static_cast<std::uint32_t>(i);
                    const CheckResult r = check(encode(p));
                    EXPECT_EQ(r.rule, ruleOf(want)) << r.detail;
                    EXPECT_EQ(r.node, static_cast<std::int64_t>(i + 1)) << r.detail;
                    done = true;
                    found |= 1 << static_cast<int>(want);
                }
            }
        }
    }
    return found;
}

}  // namespace

// A child is exactly the position its edge leads to: a cell Breaker holds in the child
// beyond the parent's, or a cell Maker holds, is refused even where the live lines stay
// the same (a cell on no live line given to Breaker; a Breaker cell whose lines all hold
// another Breaker cell given to Maker), on every sort of edge.
TEST(MakerRules, ChildrenAreExactlyThePositionTheirEdgeGives) {
    ASSERT_FALSE(lateProofs().empty());
    EXPECT_EQ(refuseChangedChildren([](const TestBoard& b, PNode& kid) {
                  const int d = deadFreeCell(b, kid);
                  if (d < 0) return false;
                  kid.free &= ~bit(d);
                  return true;
              }),
              7);
    EXPECT_EQ(refuseChangedChildren([](const TestBoard& b, PNode& kid) {
                  const int d = spareBreakerCell(b, kid);
                  if (d < 0) return false;
                  kid.maker |= bit(d);
                  return true;
              }),
              7);
}

// The side to move on the edges: a maker_move whose child has Maker to move again (the
// pass child below it: the same position); a pass child with Breaker to move (a copy of
// the node itself); and the root given a Breaker cell that leaves its live lines as they
// are.
TEST(MakerRules, SidesAndTheRootAreExact) {
    bool side = false, root = false, passSide = false;
    for (const PFile& base : lateProofs()) {
        const TestBoard b = boardOf(base);
        for (std::size_t i = 0; i < base.nodes.size() && !passSide; ++i) {
            const PNode& n = base.nodes[i];
            if (n.kind != BREAKER_REPLIES) continue;
            if ((n.flags & RECORD_PASS) && !passSide) {
                PFile p = base;
                insertAt(p, i, n);
                p.nodes[i + 1].children[0].second = static_cast<std::uint32_t>(i);
                const CheckResult r = check(encode(p));
                EXPECT_EQ(r.rule, "pass") << r.detail;
                EXPECT_EQ(r.node, static_cast<std::int64_t>(i + 1));
                passSide = true;
            }
        }
        for (std::size_t i = 0; i < base.nodes.size() && !side; ++i) {
            const PNode& n = base.nodes[i];
            if (n.kind != MAKER_MOVE) continue;
            const PNode& kid = base.nodes[n.children[0].second];
            if (!(kid.flags & RECORD_PASS)) continue;
            PFile p = base;
            p.nodes[i].children[0].second = kid.children[0].second;
            const CheckResult r = check(encode(p));
            EXPECT_EQ(r.rule, "child-side") << r.detail;
            side = true;
        }
        const int d = spareBreakerCell(b, base.nodes[base.root]);
        if (!root && d >= 0) {
            PFile p = base;
            p.nodes[p.root].maker |= bit(d);
            const CheckResult r = check(encode(p));
            EXPECT_EQ(r.rule, "root") << r.detail;
            root = true;
        }
    }
    EXPECT_TRUE(side);
    EXPECT_TRUE(root);
    EXPECT_TRUE(passSide);
}

// A breaker_replies node's zone holds every reply child's zone.
TEST(MakerRules, RepliesZoneHoldsEveryReplysZone) {
    for (const PFile& base : lateProofs()) {
        for (std::size_t i = 0; i < base.nodes.size(); ++i) {
            const PNode& n = base.nodes[i];
            if (n.kind != BREAKER_REPLIES) continue;
            // A cell of exactly one reply child's zone, and of nothing else the node requires.
            const std::size_t first = (n.flags & RECORD_PASS) ? 1 : 0;
            std::uint64_t once = 0, twice = first ? base.nodes[n.children[0].second].zone : 0;
            if (!first) twice |= completions(n, boardOf(base));
            for (std::size_t e = first; e < n.children.size(); ++e) {
                const std::uint64_t z = base.nodes[n.children[e].second].zone;
                twice |= once & z;
                once |= z;
            }
            const std::uint64_t only = once & ~twice;
            if (!only) continue;
            PFile p = base;
            p.nodes[i].zone &= ~(only & (~only + 1));
            const CheckResult r = check(encode(p));
            EXPECT_EQ(r.rule, "maker-zone") << r.detail;
            EXPECT_EQ(r.node, static_cast<std::int64_t>(i));
            return;
        }
    }
    ADD_FAILURE() << "no reply's zone holds a cell of its own";
}

// The Maker rules at every width of version 3: on the strip 1 x n with lines of three,
// Maker on n-3 and n-2, Breaker on 1 and to move, the root is a fork on n-4 and n-1 (cells
// and lines of the last word decide).
TEST(MakerRules, EveryWidthOfVersionThree) {
    for (const int n : {70, 130, 256}) {
        SCOPED_TRACE("1x" + std::to_string(n));
        const auto cells = [](std::initializer_list<int> cs) {
            CellSet s = 0;
            for (const int c : cs)
                s.w[static_cast<std::size_t>(c / 64)] |= std::uint64_t{1} << (c % 64);
            return s;
        };
        PFile p;
        p.version = 3;
        p.rows = 1;
        p.cols = n;
        p.k = 3;
        p.f = p.g = -1;
        split(cells({n - 3, n - 2}), p.maker, p.makerHigh);
        split(cells({1}), p.breaker, p.breakerHigh);
        p.startFlags = 1 | START_MAKER_WINS;
        PNode fork;
        fork.kind = MAKER_FORK;
        fork.flags = 1;
        CellSet free = 0;
        for (int c = 0; c < n; ++c) {
            if (c != 1 && c != n - 3 && c != n - 2)
                free.w[static_cast<std::size_t>(c / 64)] |= std::uint64_t{1} << (c % 64);
        }
        split(free, fork.free, fork.freeHigh);
        split(cells({n - 3, n - 2}), fork.maker, fork.makerHigh);
        split(cells({n - 4, n - 1}), fork.zone, fork.zoneHigh);
        for (int j = 2; j < n - 2; ++j)
            fork.live[static_cast<std::size_t>(j / 64)] |= std::uint64_t{1} << (j % 64);
        fork.blocks = {{static_cast<std::uint8_t>(n - 4), static_cast<std::uint8_t>(n - 1)}};
        p.nodes = {fork};
        const int last = n - 3;  // the last line: n-3, n-2, n-1
        expectCases(p, {
                           {"the fork's last cell one short of a line",
                            [n](PFile& q) {
                                q.nodes[0].blocks[0].second = static_cast<std::uint8_t>(n - 5);
                                q.nodes[0].zoneHigh = {};
                                q.nodes[0].zone = 0;
                            },
                            Verdict::invalid, "maker-fork", "completes no line"},
                           {"the last line not live (the root: not the start)",
                            [last](PFile& q) {
                                q.nodes[0].live[static_cast<std::size_t>(last / 64)] &=
                                    ~(std::uint64_t{1} << (last % 64));
                            },
                            Verdict::invalid, "root", "not the start"},
                           {"the last cell outside the zone",
                            [n, &cells](PFile& q) {
                                split(cells({n - 4}), q.nodes[0].zone, q.nodes[0].zoneHigh);
                            },
                            Verdict::invalid, "maker-zone"},
                       });
    }
}
