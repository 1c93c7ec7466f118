// The board's symmetries carry cell sets, lines and positions consistently (a line's image
// is the line of the image cells; every image of a position has one canonical form), and a
// proof carried by any of them is accepted by the checker as the proof of the image.
#include <gtest/gtest.h>

#include <random>
#include <set>
#include <utility>
#include <vector>

#include "check.h"
#include "fixtures.h"
#include "symmetry.h"
#include "transform.h"

namespace {

using store_test::makeBoard;

// Checks the symmetry tables and the proof transformation on square and rectangular boards. The
// first test compares two routes to the same mapping: a line's table image against the image of
// its cells, the word form against the one-line form, and the canonical forms of a random
// position's images against its own. The others carry proofs through decoding, transformation and
// checkProof, then back by the inverse, and try a mismatched board and damaged bytes. A symmetry
// is an index from 0 to count() - 1 and has meaning only for the board its Symmetry was built
// from.
struct BoardCase {
    int rows, cols, k;
};
const BoardCase BOARDS[] = {{7, 7, 5}, {6, 7, 5}, {9, 9, 6}, {4, 11, 4}, {16, 16, 5}};

TEST(SymmetryImage, LinesCellsPositionsAndCanonicalForms) {
    // The seed is fixed and the standard defines this generator's sequence, so a failing trial
    // comes up again on the next run.
    std::mt19937_64 random(7);
    for (const BoardCase& b : BOARDS) {
        SCOPED_TRACE(testing::Message() << b.rows << "x" << b.cols << " k=" << b.k);
        const board::Geometry g = makeBoard(b.rows, b.cols, b.k);
        const Symmetry sym(g);
        for (int s = 0; s < sym.count(); ++s) {
            // Index 0 is the identity, so a symmetry composed with its inverse must give 0.
            EXPECT_EQ(sym.compose(s, sym.inverse(s)), 0);
            std::set<int> images;
            for (int line = 0; line < g.lineCount(); ++line) {
                const int to = sym.lineImage(s, line);
                EXPECT_EQ(sym.image(s, g.lines[line]), g.lines[to]) << "line " << line;
                images.insert(to);
            }
            // As many distinct images as lines means that no two lines share an image; the word
            // check below needs this to reach each output bit once.
            EXPECT_EQ(static_cast<int>(images.size()), g.lineCount()) << "a permutation";
            // The word form agrees with the one-line form.
            std::vector<std::uint64_t> in(g.lineWords()), out(g.lineWords());
            for (auto& w : in) w = random();
            // Clears the bits past the last line, which stand for no line. With the 60 lines of
            // 7x7 k=5 there is one word, and its low 60 bits are kept.
            in.back() &= bits::firstN<std::uint64_t>(g.lineCount() - 64 * (g.lineWords() - 1));
            sym.lineImage(s, in.data(), out.data(), g.lineWords());
            for (int line = 0; line < g.lineCount(); ++line) {
                const bool has = (in[line / 64] >> (line % 64)) & 1;
                const int to = sym.lineImage(s, line);
                // Compares clear bits as well as set ones, so a stray line in the output fails
                // just as a lost one does.
                EXPECT_EQ(has, ((out[to / 64] >> (to % 64)) & 1) != 0);
            }
        }
        for (int trial = 0; trial < 40; ++trial) {
            board::Position p;
            // One to six draws for each side; a cell drawn twice leaves fewer stones.
            for (int i = 0; i < 1 + trial % 6; ++i) {
                p.maker |= bits::single<board::Cells>(static_cast<int>(random() % g.cells()));
                p.breaker |= bits::single<board::Cells>(static_cast<int>(random() % g.cells()));
            }
            // A cell drawn for both sides stays Maker's. The overlap is a subset of breaker, so
            // the subtraction clears just those bits.
            p.breaker -= p.maker & p.breaker;
            p.breakerToMove = trial % 2 == 1;
            const Symmetry::Canonical c = sym.canonical(p);
            // The symmetry reported must be the one that takes p to the canonical position, not
            // its inverse.
            const board::Position back = sym.image(c.symmetry, p);
            EXPECT_EQ(back.maker, c.position.maker);
            EXPECT_EQ(back.breaker, c.position.breaker);
            for (int s = 0; s < sym.count(); ++s) {
                const Symmetry::Canonical other = sym.canonical(sym.image(s, p));
                EXPECT_EQ(other.position.maker, c.position.maker);
                EXPECT_EQ(other.position.breaker, c.position.breaker);
                EXPECT_EQ(other.position.breakerToMove, p.breakerToMove);
                EXPECT_FALSE(other.position.maker < c.position.maker);
            }
        }
    }
}

struct ProvedCase {
    const char* name;
    std::vector<std::string> args;
};

// A Breaker proof carried by every symmetry of its board is accepted as the proof of the
// image position (squares and a rectangle, versions 1, 2 and 3, starts with either side to
// move), and carrying it back gives the original bytes.
TEST(ProofTransform, EveryImageOfAProofIsAcceptedAndCarriesBack) {
    const ProvedCase cases[] = {
        {"7x7 d4 d3", {"--cell", "24", "--answer", "17"}},
        {"7x7 c2 d2", {"--cell", "9", "--answer", "10"}},
        {"6x7 a1", {"--board", "6x7", "--cell", "0"}},
        {"5x5 k4", {"--board", "5x5", "--k", "4", "--position", "maker=a1 breaker=c3"}},
        {"9x9 k6", {"--board", "9x9", "--k", "6", "--position", "maker=e5 breaker=d4"}},
    };
    test_support::TempDir dir;
    std::vector<std::pair<std::string, std::vector<std::uint8_t>>> proofs;
    for (const ProvedCase& c : cases) {
        // The path is reused for each case; what the test keeps is the returned bytes, not the
        // file.
        proofs.emplace_back(c.name, store_test::provedProof(c.args, dir.file("p")));
    }
    {
        // The first proof in version 1, whose header states f and g alone.
        proof_format::ProofFile file;
        std::string error;
        // This refers into proofs, and the emplace_back at the end of the block may reallocate it,
        // so it must not be used after that.
        const std::vector<std::uint8_t>& first = proofs.front().second;
        ASSERT_TRUE(proof_format::decodeProof(first.data(), first.size(), file, error)) << error;
        file.version = proof_format::VERSION_1;
        VectorSink sink;
        proof_encoding::writeFile(sink, file);
        proofs.emplace_back("7x7 d4 d3, version 1", sink.bytes);
    }
    for (const auto& [name, proof] : proofs) {
        SCOPED_TRACE(name);
        ASSERT_FALSE(proof.empty());
        proof_format::ProofFile file;
        std::string error;
        ASSERT_TRUE(proof_format::decodeProof(proof.data(), proof.size(), file, error)) << error;
        const Symmetry sym(file.board);
        for (int s = 0; s < sym.count(); ++s) {
            SCOPED_TRACE(s);
            std::vector<std::uint8_t> image, back;
            ASSERT_TRUE(cert::transformProofBytes(proof.data(), proof.size(), s, image, error))
                << error;
            const CheckResult r = checkProof(image.data(), image.size());
            EXPECT_EQ(r.verdict, Verdict::valid) << r.rule << " at " << r.node << ": " << r.detail;
            proof_format::ProofFile mapped;
            ASSERT_TRUE(proof_format::decodeProof(image.data(), image.size(), mapped, error));
            EXPECT_EQ(mapped.version, file.version);
            // The decoded file mapped and written again gives the same bytes as the records
            // mapped in place.
            proof_format::ProofFile copy = file;
            // transformProof changes the file it is given, so it works on a copy; file itself is
            // needed unchanged for the comparisons below and for the next symmetry.
            ASSERT_TRUE(cert::transformProof(copy, sym, s, error)) << error;
            VectorSink written;
            proof_encoding::writeFile(written, copy);
            EXPECT_TRUE(written.bytes == image);
            EXPECT_EQ(mapped.startMaker, sym.image(s, file.startMaker));
            EXPECT_EQ(mapped.startBreaker, sym.image(s, file.startBreaker));
            EXPECT_EQ(mapped.nodes[mapped.root].zone, sym.image(s, file.nodes[file.root].zone));
            ASSERT_TRUE(
                cert::transformProofBytes(image.data(), image.size(), sym.inverse(s), back, error));
            // The round trip must match byte for byte, which is stricter than yielding another
            // acceptable proof: record order and encoding have to come back too.
            EXPECT_TRUE(back == proof);
        }
    }
}

TEST(ProofTransform, RefusesAnotherBoardsSymmetryAndUnreadableBytes) {
    const board::Geometry g = makeBoard(6, 7, 5);
    board::Position p;
    p.maker = bits::single<board::Cells>(0);
    p.breakerToMove = true;
    std::vector<std::uint8_t> proof = store_test::syntheticProof(g, p, 3, 1), out;
    std::string error;
    // A board with unequal sides has four symmetries, 0 to 3, so 4 is the first index out of range
    // here, though a square board would have it.
    EXPECT_FALSE(cert::transformProofBytes(proof.data(), proof.size(), 4, out, error));
    EXPECT_NE(error.find("no symmetry 4"), std::string::npos) << error;
    proof_format::ProofFile file;
    ASSERT_TRUE(proof_format::decodeProof(proof.data(), proof.size(), file, error));
    // Index 1 exists on both boards, so the refusal has to come from the board sizes differing,
    // not from the index.
    EXPECT_FALSE(cert::transformProof(file, Symmetry(makeBoard(7, 7, 5)), 1, error));
    // One flipped bit in the middle spoils the bytes. This comes last because the steps above need
    // the proof intact, and it uses the valid index 1 so that only the damage can cause the
    // refusal.
    proof[proof.size() / 2] ^= 1;
    EXPECT_FALSE(cert::transformProofBytes(proof.data(), proof.size(), 1, out, error));
}

}  // namespace
