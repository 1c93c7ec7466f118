// The reader and the checker at every width of version 3: boards of 65, 128, 129 and 256
// cells, where cell sets take two to four words and cell 255 is a cell. Small proofs
// built by hand from the documented layout (proof_codec.h), valid at every width, and the
// first value past each width's boundary refused: a cell one past the board in a header,
// a move, a child, a block or a mask, widths the version does not imply, entry counts
// past the cells, a board past 256 cells and k out of range.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "byte_sink.h"
#include "check.h"
#include "geometry.h"
#include "proof_codec.h"
#include "reader.h"
#include "record.h"
#include "spill.h"
#include "writer.h"

using namespace proof_test;

namespace {

CellSet cellRange(int from, int to) {  // {from, ..., to - 1}
    CellSet s = 0;
    for (int c = from; c < to; ++c)
        s.w[static_cast<std::size_t>(c / 64)] |= std::uint64_t{1} << (c % 64);
    return s;
}
void setCells(std::uint64_t& low, High& high, const CellSet& s) {
    split(s, low, high);
}

// The strip 1 x n with one line of n cells, Maker on cell 0 and Breaker to move: Breaker
// takes the last cell, n - 1, and every other cell is dead after it. The proof: the root,
// a breaker_or node by move n - 1 whose zone is every free cell (the move and the cells
// the reduction takes out on the edge), and its child, all_blocked with nothing free.
PFile strip(int n, std::uint32_t version = 3) {
    PFile p;
    p.version = version;
    p.rows = 1;
    p.cols = n;
    p.k = n;
    p.f = p.g = -1;
    p.maker = 1;
    p.startFlags = 1;
    PNode kid;
    kid.kind = ALL_BLOCKED;
    kid.maker = 1;
    PNode root;
    root.kind = BREAKER_OR;
    root.flags = 1;
    root.move = n - 1;
    setCells(root.free, root.freeHigh, cellRange(1, n));
    setCells(root.zone, root.zoneHigh, cellRange(1, n));
    root.maker = 1;
    root.live[0] = 1;
    root.children = {{static_cast<std::uint8_t>(n - 1), 0}};
    p.nodes = {kid, root};
    p.root = 1;
    return p;
}

CheckResult check(const PFile& p) {
    const Bytes b = encode(p);
    return checkProof(b.data(), b.size());
}

}  // namespace

// Valid at every width, read back with every field as written, and the same proof in
// version 2 refused past 64 cells: the version and the widths disagree.
TEST(ProofWidths, StripsOfEveryCellWordCountAreValid) {
    for (const int n : {8, 64, 65, 128, 129, 192, 193, 255, 256}) {
        SCOPED_TRACE("1x" + std::to_string(n));
        const PFile p = strip(n);
        const Bytes bytes = encode(p);
        const CheckResult r = checkProof(bytes.data(), bytes.size());
        EXPECT_EQ(r.verdict, Verdict::valid) << r.rule << ": " << r.detail;
        EXPECT_EQ(decode(bytes).nodes.size(), 2u);
        proof_format::ProofFile f;
        proof_format::ProofError e;
        ASSERT_TRUE(proof_format::decodeProof(bytes.data(), bytes.size(), f, e)) << e.detail;
        EXPECT_EQ(f.cellWords, (n + 63) / 64);
        EXPECT_EQ(f.nodes[1].move, n - 1);
        EXPECT_TRUE(f.nodes[1].zone == cellRange(1, n));
        EXPECT_EQ(f.children[0].move, n - 1);
        // The checker on the decoded form agrees with the checker on the bytes.
        EXPECT_EQ(checkProof(f).verdict, Verdict::valid);
        const CheckResult narrow = check(strip(n, 2));
        if (n <= 64) {
            EXPECT_EQ(narrow.verdict, Verdict::valid) << narrow.detail;
        } else {
            EXPECT_EQ(narrow.rule, "board") << narrow.detail;
        }
    }
}

// One past each boundary, on the strips of 65, 129 and 256 cells.
TEST(ProofWidths, OnePastTheBoardIsRefused) {
    struct Case {
        const char* what;
        std::function<void(PFile&, int)> edit;
        Verdict verdict;
        const char* rule;
    };
    const Case cases[] = {
        {"the last cell as the move", [](PFile&, int) {}, Verdict::valid, ""},
        {"a move one past the board", [](PFile& p, int n) { p.nodes[1].move = n; },
         Verdict::unreadable, "record"},
        {"no move at the OR node", [](PFile& p, int) { p.nodes[1].move = -1; }, Verdict::invalid,
         "or-move"},
        {"a move on a terminal", [](PFile& p, int n) { p.nodes[0].move = n - 1; }, Verdict::invalid,
         "move"},
        {"a free cell one past the board",
         [](PFile& p, int n) {
             CellSet s = joined(p.nodes[1].free, p.nodes[1].freeHigh) | cellRange(n, n + 1);
             split(s, p.nodes[1].free, p.nodes[1].freeHigh);
         },
         Verdict::unreadable, "record"},
        {"a zone cell one past the board",
         [](PFile& p, int n) { split(cellRange(n, n + 1), p.nodes[0].zone, p.nodes[0].zoneHigh); },
         Verdict::unreadable, "record"},
        {"a Breaker cell one past the board in the header",
         [](PFile& p, int n) { split(cellRange(n, n + 1), p.breaker, p.breakerHigh); },
         Verdict::unreadable, "header"},
        {"f one past the board",
         [](PFile& p, int n) {
             p.f = n;
             p.g = -1;
         },
         Verdict::unreadable, "header"},
        {"f the last cell (the header's position is not that start)",
         [](PFile& p, int n) { p.f = n - 1; }, Verdict::unreadable, "header"},
        {"a child move one past the board",
         [](PFile& p, int n) { p.nodes[1].children[0].first = static_cast<std::uint8_t>(n); },
         Verdict::unreadable, "record"},
        {"a block cell one past the board",
         [](PFile& p, int n) {
             p.nodes[0].kind = PAIRING;
             p.nodes[0].blocks = {{0, static_cast<std::uint8_t>(n)}};
         },
         Verdict::unreadable, "record"},
        {"one cell word too many stated",
         [](PFile& p, int n) { p.statedCellWords = (n + 63) / 64 + 1; }, Verdict::unreadable,
         "widths"},
        {"one cell word too few stated",
         [](PFile& p, int n) { p.statedCellWords = (n + 63) / 64 - 1; }, Verdict::unreadable,
         "widths"},
        {"two line words stated for one line", [](PFile& p, int) { p.statedLineWords = 2; },
         Verdict::unreadable, "widths"},
        {"k one past the side", [](PFile& p, int n) { p.k = n + 1; }, Verdict::unreadable, "board"},
        {"k of 1", [](PFile& p, int) { p.k = 1; }, Verdict::unreadable, "board"},
    };
    for (const int n : {65, 129, 255}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.what) + " on 1x" + std::to_string(n));
            PFile p = strip(n);
            c.edit(p, n);
            const CheckResult r = check(p);
            EXPECT_EQ(r.verdict, c.verdict) << r.rule << ": " << r.detail;
            EXPECT_EQ(r.rule, c.rule) << r.detail;
        }
    }
    // On 256 cells every bit of the four words is a cell; a move of 256 fits the 16-bit
    // field and is off the board.
    PFile p = strip(256);
    p.nodes[1].move = 256;
    EXPECT_EQ(check(p).rule, "record");
}

// Boards past 256 cells and sides past 256 are refused by name, whatever the masks.
TEST(ProofWidths, BoardsPast256CellsAreRefused) {
    for (const auto& [rows, cols] : {std::pair{2, 129}, std::pair{17, 16}, std::pair{1, 257},
                                     std::pair{300, 1}, std::pair{0, 65}}) {
        SCOPED_TRACE(std::to_string(rows) + "x" + std::to_string(cols));
        PFile p = strip(256);
        p.rows = rows;
        p.cols = cols;
        p.k = 2;
        const CheckResult r = check(p);
        EXPECT_EQ(r.verdict, Verdict::unreadable);
        EXPECT_EQ(r.rule, "board") << r.detail;
    }
}

// Entry counts take two bytes in version 3: a node may name 256 children on a board of 256
// cells, not 257 (the reader's bound), and 128 blocks, not 129.
TEST(ProofWidths, EntryCountsUpToTheCells) {
    const auto readable = [](const PFile& p) {
        const Bytes b = encode(p);
        proof_format::ProofFile f;
        proof_format::ProofError e;
        const bool ok = proof_format::decodeProof(b.data(), b.size(), f, e);
        return ok ? std::string() : e.rule + ": " + e.detail;
    };
    for (const int children : {256, 257}) {
        PFile p = strip(256);
        p.nodes[1].kind = MAKER_AND;
        p.nodes[1].move = -1;
        p.nodes[1].children.assign(static_cast<std::size_t>(children), {255, 0});
        EXPECT_EQ(readable(p), children <= 256 ? "" : "record: node 1: 257 children");
        EXPECT_EQ(check(p).verdict, children <= 256 ? Verdict::invalid : Verdict::unreadable);
    }
    for (const int blocks : {128, 129}) {
        PFile p = strip(256);
        p.nodes[0].kind = PAIRING;
        p.nodes[0].blocks.assign(static_cast<std::size_t>(blocks), {1, 2});
        EXPECT_EQ(readable(p), blocks <= 128 ? "" : "record: node 0: 129 blocks");
    }
}

// The potential is exact past 64 and 128 Maker cells on a line: on 2x128 with lines of
// 128, Maker holding 127 cells of the first row and Breaker 127 of the second, the one
// live line gives 2^127, below 2^128; one more Maker cell on the line is a line owned.
TEST(ProofWidths, ThePotentialIsExactForLongLines) {
    PFile p;
    p.version = 3;
    p.rows = 2;
    p.cols = 128;
    p.k = 128;
    p.f = p.g = -1;
    p.startFlags = 1;
    split(cellRange(0, 127), p.maker, p.makerHigh);
    split(cellRange(128, 255), p.breaker, p.breakerHigh);
    PNode n;
    n.kind = POTENTIAL;
    n.flags = 1;
    split(cellRange(0, 127), n.maker, n.makerHigh);
    split(cellRange(127, 128) | cellRange(255, 256), n.free, n.freeHigh);
    split(cellRange(127, 128) | cellRange(255, 256), n.zone, n.zoneHigh);
    n.live[0] = 1;  // the first row is line 0: its mask is the lower
    p.nodes = {n};
    const CheckResult r = check(p);
    EXPECT_EQ(r.verdict, Verdict::valid) << r.rule << ": " << r.detail;
    // Both rows live (Breaker's cells moved off the second row is no start a game reaches,
    // so the node is checked as a child would be: its live lines as recorded).
    p.nodes[0].live[0] = 3;
    const CheckResult two = check(p);
    EXPECT_EQ(two.rule, "root");
}

namespace {

// The strip proof of `strip` as the search hands records over.
struct StripSource final : cert::RecordSource {
    explicit StripSource(int n) {
        kid.kind = cert::Kind::all_blocked;
        kid.maker = 1;
        root.kind = cert::Kind::breaker_or;
        root.breakerToMove = true;
        root.move = n - 1;
        root.free = cellRange(1, n);
        root.zone = cellRange(1, n);
        root.maker = 1;
        root.live[0] = 1;
        root.children[0] = {n - 1, 0};
        root.childCount = 1;
    }
    int lineWords() const override { return 1; }
    std::size_t size() const override { return 2; }
    bool record(std::int32_t i, cert::Record& out, std::string&) const override {
        out = i == 0 ? kid : root;
        return true;
    }
    cert::Record kid, root;
};

}  // namespace

// The writer and the spill write version 3 past 64 cells, exactly the bytes the documented
// layout gives (the tests' own encoder), and version 2 up to 64 cells.
TEST(ProofWidths, TheWritersWriteVersionThreePast64Cells) {
    for (const int n : {64, 65, 256}) {
        SCOPED_TRACE("1x" + std::to_string(n));
        board::Geometry g;
        std::string error;
        ASSERT_TRUE(board::makeGeometry(1, n, n, g, error)) << error;
        const StripSource source(n);
        ProofStart start;
        start.board = &g;
        start.maker = 1;
        start.breakerToMove = true;
        VectorSink written;
        ProofStats stats;
        ASSERT_TRUE(writeProof(written, source, start, 1, stats, error)) << error;
        EXPECT_EQ(written.bytes, encode(strip(n, n > 64 ? 3 : 2)));

        const auto spill = SpillFile::create(::testing::TempDir(), 1, error, g.cellWords());
        ASSERT_NE(spill, nullptr) << error;
        spill->append(source.kid);
        spill->append(source.root);
        VectorSink spilled;
        ASSERT_TRUE(spill->writeProof(spilled, start, 1, stats, error)) << error;
        EXPECT_EQ(spilled.bytes, written.bytes);
        EXPECT_EQ(checkProof(spilled.bytes.data(), spilled.bytes.size()).verdict, Verdict::valid);
    }
}

// The unreadable-file checks come in the documented order, the first failing one named:
// the version before any minimum length (which depends on the version), the checksum
// before the board and its widths, the widths before the header's position.
TEST(ProofWidths, TheChecksComeInTheirOrder) {
    const auto rule = [](const Bytes& b) { return checkProof(b.data(), b.size()).rule; };
    Bytes b = {'M', 'B', 'P', 'R', 'O', 'O', 'F', '\n', 3, 0, 0};
    EXPECT_EQ(rule(b), "cut-short");
    b.push_back(0);
    EXPECT_EQ(rule(b), "cut-short");  // version 3, shorter than its smallest file
    EXPECT_NE(checkProof(b.data(), b.size()).detail.find("at least 110"), std::string::npos);
    b[8] = 5;
    EXPECT_EQ(rule(b), "version");
    PFile p = strip(65);
    p.statedCellWords = 3;
    split(cellRange(65, 66), p.breaker, p.breakerHigh);
    Bytes damaged = encode(p);
    damaged[40] ^= 1;
    EXPECT_EQ(rule(damaged), "checksum");
    EXPECT_EQ(rule(encode(p)), "widths");
    p.statedCellWords = 0;
    EXPECT_EQ(rule(encode(p)), "header");
}
