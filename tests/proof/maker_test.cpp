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

// The free cells each completing a line of Maker's cells and itself, on 3x3.
std::uint64_t completions(const PNode& n) {
    const TestBoard b(3, 3, 3);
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
