// The page writer's own parts: base64, the packed layout the script reads, and a file name
// that tries to break out of the page's title or plant one of the template's marks.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>

#include "proof_page.h"

namespace {

namespace pf = proof_format;

std::size_t occurrences(const std::string& text, const std::string& what) {
    std::size_t n = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) {
        ++n;
    }
    return n;
}

// A small proof: the root (Breaker to move) answers on a cell and reaches a pairing
// terminal with two blocks. Only its shape matters here; the checker is not involved.
view::LoadedProof smallProof() {
    view::LoadedProof p;
    std::string error;
    EXPECT_TRUE(board::makeGeometry(7, 7, 5, p.file.board, error)) << error;
    pf::ProofNode pairing;
    pairing.kind = pf::KIND_PAIRING;
    pairing.count = 2;
    pairing.zone = 0xF;
    pf::ProofNode root;
    root.kind = pf::KIND_BREAKER_OR;
    root.flags = pf::FLAG_BREAKER_TO_MOVE;
    root.move = 16;
    root.count = 1;
    root.zone = 0x1234567890ULL;
    p.file.nodes = {pairing, root};
    p.file.blocks = {{0, 1}, {2, 3}};
    p.file.children = {{16, 0}};
    p.file.root = 1;
    p.file.f = 24;
    p.file.startMaker = 1ULL << 24;
    return p;
}

TEST(Page, Base64MatchesTheStandardVectors) {
    const std::pair<std::string, std::string> cases[] = {{"", ""},
                                                         {"f", "Zg=="},
                                                         {"fo", "Zm8="},
                                                         {"foo", "Zm9v"},
                                                         {"foob", "Zm9vYg=="},
                                                         {"fooba", "Zm9vYmE="},
                                                         {"foobar", "Zm9vYmFy"},
                                                         {"\xff\xfe", "//4="}};
    for (const auto& [in, out] : cases) {
        EXPECT_EQ(view::base64(std::vector<std::uint8_t>(in.begin(), in.end())), out) << in;
    }
}

TEST(Page, PackedProofHoldsZonesIndicesKindsCountsMovesAndBlocksInOrder) {
    const std::vector<std::uint8_t> b = view::packProof(smallProof());
    const std::vector<std::uint8_t> want = {
        0x0F,
        0,
        0,
        0,
        0,
        0,
        0,
        0,  // zone of node 0
        0x90,
        0x78,
        0x56,
        0x34,
        0x12,
        0,
        0,
        0,  // zone of node 1, low word first
        0,
        0,
        0,
        0,  // the root's child: node 0
        pf::KIND_PAIRING,
        pf::KIND_BREAKER_OR | view::KIND_BREAKER_TO_MOVE,  // kinds, 16 for Breaker to move
        2,
        1,   // entry counts
        16,  // the child's move
        0,
        1,
        2,
        3};  // the blocks
    EXPECT_EQ(b, want);
}

TEST(Page, AFileNameCannotLeaveTheTitleOrPlantAMark) {
    const std::string name = "x</title><script>/*MBVIEW_DATA*/\"&'.proof";
    const std::string page = view::proofPage(smallProof(), name);
    const std::string data = view::base64(view::packProof(smallProof()));
    EXPECT_EQ(occurrences(page, data), 1u);
    EXPECT_EQ(occurrences(page, "/*MBVIEW_"),
              2u);  // the name in the title and in the data, as text
    EXPECT_EQ(occurrences(page, "</title>"), 1u);
    EXPECT_EQ(occurrences(page, "<script>"), 1u);  // the page's own script only
    EXPECT_NE(page.find("x&lt;/title&gt;&lt;script&gt;/*MBVIEW_DATA*/&quot;&amp;'.proof"),
              std::string::npos);
    EXPECT_NE(page.find("\"name\":\"x\\u003c/title\\u003e"), std::string::npos);
    EXPECT_EQ(page.find("http"), page.find("http://www.w3.org/2000/svg"));  // nothing fetched

    // The script reads the name back as it was: its quote, backslash and line feed
    // escaped in the page's JSON, not lost.
    const std::string odd = "a\"b\\c\nd</script>.proof";
    const std::string oddPage = view::proofPage(smallProof(), odd);
    const std::string open = "<script type=\"application/json\" id=\"mbview-meta\">";
    const std::size_t from = oddPage.find(open);
    ASSERT_NE(from, std::string::npos);
    const std::size_t to = oddPage.find("</script>", from);
    ASSERT_NE(to, std::string::npos);
    const auto meta = nlohmann::json::parse(
        oddPage.substr(from + open.size(), to - from - open.size()), nullptr, false);
    ASSERT_TRUE(meta.is_object());
    EXPECT_EQ(meta.value("name", ""), odd);
}

}  // namespace
