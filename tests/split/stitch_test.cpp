// The stitcher on a real proof: mbprove proves the centre opening, the test cuts the
// proof at depth 2 into one sub-proof per Maker move there, builds the top tree above
// them and stitches it back; mbcheck must accept the result against the start alone,
// and refuse nothing the stitcher lets through. The same for a proof that Maker wins:
// the threat search's proof of four in a row on 5x5 from the centre, cut below its
// root into one sub-proof per Breaker reply, replies mapped by the board's symmetries.
#include "stitch.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "check.h"
#include "extract.h"
#include "support/run_program.h"
#include "symmetry.h"

namespace pf = proof_format;
using test_support::TempDir;

namespace {

pf::ProofFile readProof(const std::string& path) {
    std::vector<std::uint8_t> bytes;
    std::string error;
    pf::ProofFile file;
    EXPECT_TRUE(pf::readProofBytes(path.c_str(), bytes, error)) << error;
    EXPECT_TRUE(pf::decodeProof(bytes.data(), bytes.size(), file, error)) << error;
    return file;
}

void writeBytes(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    test_support::writeFile(path, std::string(bytes.begin(), bytes.end()));
}

CheckResult checkFile(const std::string& path) {
    std::vector<std::uint8_t> bytes;
    std::string error;
    if (!pf::readProofBytes(path.c_str(), bytes, error)) return unreadableFile(error);
    return checkProof(bytes.data(), bytes.size());
}

// The centre opening's proof, cut at depth 2: the root (Breaker to move after Maker's
// 24) answers g, the node after g has Maker's moves, each leading to a leaf whose
// sub-proof is cut out of the whole proof.
class Split : public ::testing::Test {
  protected:
    // One proof of the start for all the tests.
    static void SetUpTestSuite() {
        TempDir dir;
        const test_support::ProgramRun r = test_support::runProgram(
            MBPROVE_BIN, {"--cell", "24", "--out", dir.file("whole.proof")});
        ASSERT_EQ(r.status, 0) << r.err;
        shared_ = new pf::ProofFile(readProof(dir.file("whole.proof")));
    }
    static void TearDownTestSuite() {
        delete shared_;
        shared_ = nullptr;
    }

    void SetUp() override {
        ASSERT_NE(shared_, nullptr);
        whole_ = *shared_;
        tree_.board = whole_.board;
        tree_.f = 24;
        tree_.g = -1;
        const pf::ProofNode& root = whole_.nodes[whole_.root];
        ASSERT_EQ(root.kind, pf::KIND_BREAKER_OR);
        const int g = root.move;
        const pf::ProofNode& after = whole_.nodes[whole_.children[root.entries].node];
        ASSERT_EQ(after.kind, pf::KIND_MAKER_AND);
        ASSERT_EQ(after.removed, 0u) << "the cut needs a node the reduction left alone";

        const board::Position start{split::Cells{1} << 24, 0, true};
        tree_.nodes.push_back({split::TopNode::Kind::answer, start, {{g, 1}}, ""});
        tree_.nodes.push_back({split::TopNode::Kind::moves, split::played(start, g), {}, ""});
        for (int k = 0; k < after.count; ++k) {
            const pf::ProofChild c = whole_.children[after.entries + k];
            const board::Position leaf = split::played(tree_.nodes[1].pos, c.move);
            const std::string path = dir_.file("leaf-" + std::to_string(c.move) + ".proof");
            std::vector<std::uint8_t> bytes;
            split::extractSubproof(whole_, c.node, leaf, bytes);
            writeBytes(path, bytes);
            ASSERT_EQ(checkFile(path).verdict, Verdict::valid)
                << "the sub-proof of " << c.move << ": " << checkFile(path).detail;
            tree_.nodes[1].edges.push_back({c.move, static_cast<int>(tree_.nodes.size())});
            tree_.nodes.push_back({split::TopNode::Kind::leaf, leaf, {}, path});
        }
        ASSERT_GE(tree_.nodes.size(), 4u);
    }

    bool stitch(const split::TopTree& t, std::string& error) {
        split::StitchStats stats;
        return split::stitch(t, dir_.file("stitched.proof"), stats, error);
    }

    static pf::ProofFile* shared_;
    TempDir dir_;
    pf::ProofFile whole_;
    split::TopTree tree_;
};

pf::ProofFile* Split::shared_ = nullptr;

TEST_F(Split, AProofCutAtDepthTwoIsStitchedBackAndAccepted) {
    split::StitchStats stats;
    std::string error;
    ASSERT_TRUE(split::stitch(tree_, dir_.file("stitched.proof"), stats, error)) << error;
    EXPECT_EQ(stats.subproofs, tree_.nodes.size() - 2);
    const test_support::ProgramRun r =
        test_support::runProgram(MBCHECK_BIN, {dir_.file("stitched.proof")});
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_NE(r.out.find("\"valid\":true"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("\"f\":24,\"g\":-1"), std::string::npos) << r.out;
    const pf::ProofFile stitched = readProof(dir_.file("stitched.proof"));
    EXPECT_EQ(stitched.version, pf::VERSION_2);
    EXPECT_EQ(stitched.nodes.size(), stats.nodes);
    // The sub-proofs share the records below their transpositions; written once each, the
    // stitched file is the whole proof again, record for record.
    EXPECT_GT(stats.merged, 0u);
    EXPECT_EQ(stats.nodes, whole_.nodes.size());
    // The top nodes get the zones the whole proof had.
    const pf::ProofNode& a = stitched.nodes[stitched.root];
    const pf::ProofNode& b = whole_.nodes[whole_.root];
    EXPECT_EQ(a.zone, b.zone);
    EXPECT_EQ(a.move, b.move);
}

TEST_F(Split, AMissingOrSwappedSubproofIsRefused) {
    std::string error;
    split::TopTree missing = tree_;
    missing.nodes[2].proof = dir_.file("no-such.proof");
    EXPECT_FALSE(stitch(missing, error));
    EXPECT_NE(error.find("no-such.proof of top node 2"), std::string::npos) << error;
    EXPECT_NE(error.find("is missing"), std::string::npos) << error;

    split::TopTree swapped = tree_;
    std::swap(swapped.nodes[2].proof, swapped.nodes[3].proof);
    EXPECT_FALSE(stitch(swapped, error));
    EXPECT_NE(error.find("proves another position"), std::string::npos) << error;

    test_support::writeFile(dir_.file("junk.proof"), "MBPROOF\nnot really");
    split::TopTree junk = tree_;
    junk.nodes[3].proof = dir_.file("junk.proof");
    EXPECT_FALSE(stitch(junk, error));
    EXPECT_NE(error.find("is unreadable"), std::string::npos) << error;
    EXPECT_FALSE(std::ifstream(dir_.file("stitched.proof")).good()) << "no file after a refusal";
}

// Dropping one Maker move at a time: the stitcher refuses exactly when it names a move
// left unanswered, and whatever it writes the checker accepts.
TEST_F(Split, TheStitchersAccountingIsTheCheckers) {
    int refused = 0, accepted = 0;
    for (std::size_t k = 0; k < tree_.nodes[1].edges.size(); ++k) {
        split::TopTree t = tree_;
        t.nodes[1].edges.erase(t.nodes[1].edges.begin() + static_cast<long>(k));
        std::vector<split::Edge> missing;
        std::string error;
        ASSERT_TRUE(split::unansweredMoves(t, missing, error)) << error;
        const bool ok = stitch(t, error);
        EXPECT_EQ(ok, missing.empty()) << error;
        if (ok) {
            EXPECT_EQ(checkFile(dir_.file("stitched.proof")).verdict, Verdict::valid);
            ++accepted;
        } else {
            EXPECT_EQ(missing[0].node, 1);
            EXPECT_NE(error.find("unanswered"), std::string::npos) << error;
            ++refused;
        }
    }
    EXPECT_GT(refused, 0);
}

TEST_F(Split, ATreeThatDoesNotFollowTheMovesIsRefused) {
    struct Case {
        const char* name;
        void (*edit)(split::TopTree&);
        const char* message;
    };
    const Case cases[] = {
        {"wrong answer", [](split::TopTree& t) { t.nodes[0].edges[0].move ^= 1; },
         "is not the position after it"},
        {"side", [](split::TopTree& t) { t.nodes[1].kind = split::TopNode::Kind::answer; },
         "has an answer but Maker to move"},
        {"no moves", [](split::TopTree& t) { t.nodes[1].edges.clear(); },
         "needs at least one Maker move"},
        {"occupied move", [](split::TopTree& t) { t.nodes[1].edges[0].move = 24; },
         "is not a free cell"},
        {"start", [](split::TopTree& t) { t.f = 23; }, "is not the start f 23"},
        {"mapped", [](split::TopTree& t) { t.nodes[2].symmetry = 1; },
         "is mapped by a symmetry in a proof that Breaker wins"},
    };
    for (const Case& c : cases) {
        split::TopTree t = tree_;
        c.edit(t);
        std::string error;
        EXPECT_FALSE(stitch(t, error)) << c.name;
        EXPECT_NE(error.find(c.message), std::string::npos) << c.name << ": " << error;
    }
}

// Maker's win on 5x5 with lines of four from c3, every Breaker reply searched at the root
// (no pass): the root is a replies node whose children, one per reply, are the leaves.
class MakerSplit : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        TempDir dir;
        const test_support::ProgramRun r = test_support::runProgram(
            MBPROVE_BIN,
            {"--board", "5x5", "--k", "4", "--cell", "c3", "--search", "threat", "--threat-space",
             "1", "--threat-every-reply", "--out", dir.file("whole.proof")});
        ASSERT_EQ(r.status, 1) << r.err;
        shared_ = new pf::ProofFile(readProof(dir.file("whole.proof")));
        const test_support::ProgramRun b = test_support::runProgram(
            MBPROVE_BIN, {"--board", "5x5", "--k", "4", "--cell", "a1", "--answer", "b2", "--out",
                          dir.file("breaker.proof")});
        ASSERT_EQ(b.status, 0) << b.err;
        breaker_ = new std::string(readFileBytes(dir.file("breaker.proof")));
    }
    static void TearDownTestSuite() {
        delete shared_;
        delete breaker_;
        shared_ = nullptr;
        breaker_ = nullptr;
    }
    static std::string readFileBytes(const std::string& path) {
        return test_support::readFile(path);
    }

    void SetUp() override {
        ASSERT_NE(shared_, nullptr);
        const pf::ProofFile& whole = *shared_;
        ASSERT_TRUE(whole.makerWins);
        tree_.board = whole.board;
        tree_.f = 12;
        tree_.makerWins = true;
        const pf::ProofNode& root = whole.nodes[whole.root];
        ASSERT_EQ(root.kind, pf::KIND_BREAKER_REPLIES);
        ASSERT_FALSE(root.hasPass());
        const board::Position start{split::Cells{1} << 12, 0, true};
        tree_.nodes.push_back({split::TopNode::Kind::replies, start, {}, ""});
        for (int k = 0; k < root.count; ++k) {
            const pf::ProofChild c = whole.children[root.entries + k];
            const board::Position leaf = split::played(start, c.move);
            const std::string path = dir_.file("reply-" + std::to_string(c.move) + ".proof");
            std::vector<std::uint8_t> bytes;
            split::extractSubproof(whole, c.node, leaf, bytes);
            writeBytes(path, bytes);
            ASSERT_EQ(checkFile(path).verdict, Verdict::valid) << checkFile(path).detail;
            leafOf_[c.move] = static_cast<int>(tree_.nodes.size());
            tree_.nodes[0].edges.push_back({c.move, static_cast<int>(tree_.nodes.size())});
            tree_.nodes.push_back({split::TopNode::Kind::leaf, leaf, {}, path});
        }
        ASSERT_EQ(tree_.nodes.size(), 25u);
    }

    bool stitch(const split::TopTree& t, std::string& error) {
        split::StitchStats stats;
        return split::stitch(t, dir_.file("stitched.proof"), stats, error);
    }
    std::string check() const {
        return test_support::runProgram(MBCHECK_BIN, {dir_.file("stitched.proof")}).out;
    }

    static pf::ProofFile* shared_;
    static std::string* breaker_;
    TempDir dir_;
    split::TopTree tree_;
    int leafOf_[25] = {};
};

pf::ProofFile* MakerSplit::shared_ = nullptr;
std::string* MakerSplit::breaker_ = nullptr;

TEST_F(MakerSplit, RepliesStitchedAndMappedByASymmetryAreAccepted) {
    std::string error;
    ASSERT_TRUE(stitch(tree_, error)) << error;
    EXPECT_NE(check().find("\"valid\":true,\"nodes\""), std::string::npos) << check();
    EXPECT_NE(check().find("\"f\":12,\"g\":-1,\"board\":\"5x5\",\"k\":4,\"winner\":\"maker\""),
              std::string::npos)
        << check();
    // Every reply proved by the image of the lowest reply of its class: b1's proof maps onto
    // d1's, d5's, ... (the eight symmetries fix c3).
    const Symmetry sym(tree_.board);
    split::TopTree mapped = tree_;
    int images = 0;
    for (int x = 0; x < 25; ++x) {
        if (x == 12) continue;
        for (int s = 1; s < sym.count(); ++s) {
            const int y = sym.apply(sym.inverse(s), x);
            if (y >= x) continue;
            split::TopNode& leaf = mapped.nodes[static_cast<std::size_t>(leafOf_[x])];
            leaf.proof = tree_.nodes[static_cast<std::size_t>(leafOf_[y])].proof;
            leaf.symmetry = s;
            ++images;
            break;
        }
    }
    EXPECT_EQ(images, 24 - 5);
    ASSERT_TRUE(stitch(mapped, error)) << error;
    EXPECT_NE(check().find("\"valid\":true"), std::string::npos) << check();
    EXPECT_NE(check().find("\"winner\":\"maker\""), std::string::npos) << check();

    // A symmetry that does not map the proof onto its leaf: another position.
    split::TopTree wrong = mapped;
    for (split::TopNode& n : wrong.nodes) {
        if (n.symmetry != 0) {
            n.symmetry = sym.compose(n.symmetry, 1);  // another map: off its leaf
            break;
        }
    }
    EXPECT_FALSE(stitch(wrong, error));
    EXPECT_NE(error.find("proves another position"), std::string::npos) << error;
}

TEST_F(MakerSplit, AWrongWinnerAMissingReplyOrAnotherPositionIsRefused) {
    test_support::writeFile(dir_.file("breaker.proof"), *breaker_);
    struct Case {
        const char* name;
        std::function<void(split::TopTree&)> edit;
        const char* message;
    };
    const std::string breakerProof = dir_.file("breaker.proof");
    const Case cases[] = {
        {"a leaf proving Breaker's win",
         [&](split::TopTree& t) { t.nodes[3].proof = breakerProof; },
         "proves that Breaker wins, in a proof that Maker wins"},
        {"a Maker proof in Breaker's tree",
         [](split::TopTree& t) {
             t.makerWins = false;
             t.nodes[0].kind = split::TopNode::Kind::answer;
             t.nodes[0].edges.resize(1);
         },
         "proves that Maker wins, in a proof that Breaker wins"},
        {"a reply left out", [](split::TopTree& t) { t.nodes[0].edges.pop_back(); }, "unanswered"},
        {"swapped leaves", [](split::TopTree& t) { std::swap(t.nodes[1].proof, t.nodes[2].proof); },
         "proves another position"},
        {"Breaker's kind in Maker's tree",
         [](split::TopTree& t) { t.nodes[0].kind = split::TopNode::Kind::answer; },
         "is not a node of a proof that Maker wins"},
        {"a line Maker does not own",
         [](split::TopTree& t) { t.nodes[1].kind = split::TopNode::Kind::line; },
         "claims a line of Maker's that is not there"},
    };
    for (const Case& c : cases) {
        split::TopTree t = tree_;
        c.edit(t);
        std::string error;
        EXPECT_FALSE(stitch(t, error)) << c.name;
        EXPECT_NE(error.find(c.message), std::string::npos) << c.name << ": " << error;
    }
}

}  // namespace
