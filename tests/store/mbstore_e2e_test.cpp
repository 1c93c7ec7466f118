// mbstore run as a user runs it: a proof put in, taken out for an image of its position
// and accepted by mbcheck, the stats, a merge, and the refusals with their statuses.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fixtures.h"

namespace {

using test_support::ProgramRun;
using test_support::runProgram;

// Runs the built mbstore binary on stores in a temporary directory and judges it by exit status
// and printed text. The first test builds on itself: the proof put first is what the later gets,
// the merge and the stats rely on, so its steps cannot be reordered freely. Proofs handed out also
// go through mbcheck, a separate program. The second test covers requests that are refused, then
// the help and version output.
ProgramRun mbstore(const std::vector<std::string>& args) {
    return runProgram(MBSTORE_BIN, args);
}

TEST(Mbstore, PutGetInEveryOrientationStatsAndMerge) {
    test_support::TempDir dir;
    const std::string store = dir.file("store"), other = dir.file("other");
    // Cells are numbered row * 7 + column from a1, so d4 is 3 * 7 + 3 = 24 and d3 is 2 * 7 + 3 =
    // 17.
    store_test::provedProof({"--cell", "24", "--answer", "17"}, dir.file("d4d3.proof"));
    ProgramRun r = mbstore({"put", store, dir.file("d4d3.proof"), "--calls", "2731"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out,
              "{\"status\":\"inserted\",\"position\":\"maker=d4 breaker=d3 tomove=maker\","
              "\"board\":\"7x7\",\"k\":5}\n");
    // This repeat gives no --calls, yet the gets below still expect 2731: a put that finds the
    // position present must leave the stored entry as it was.
    r = mbstore({"put", store, dir.file("d4d3.proof")});
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.out.find("\"status\":\"present\""), std::string::npos) << r.out;

    // The four images of Breaker's d3 around Maker's d4, each proved by the stored proof.
    for (const char* breaker : {"d3", "c4", "e4", "d5"}) {
        SCOPED_TRACE(breaker);
        const std::string out = dir.file(std::string(breaker) + ".proof");
        r = mbstore(
            {"get", store, "--position", std::string("maker=d4 breaker=") + breaker, "--out", out});
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_NE(r.out.find("\"found\":true,\"winner\":\"breaker\""), std::string::npos);
        EXPECT_NE(r.out.find("\"calls\":2731"), std::string::npos) << r.out;
        const ProgramRun check = runProgram(MBCHECK_BIN, {out});
        EXPECT_EQ(check.status, 0) << check.out << check.err;
        EXPECT_NE(check.out.find("\"valid\":true"), std::string::npos) << check.out;
    }
    r = mbstore({"get", store, "--position", "maker=a1 breaker=b2"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "{\"found\":false}\n");

    store_test::provedProof({"--board", "6x7", "--cell", "0"}, dir.file("a1.proof"));
    ASSERT_EQ(mbstore({"put", other, dir.file("a1.proof")}).status, 0);
    ASSERT_EQ(mbstore({"put", other, dir.file("d4d3.proof")}).status, 0);
    // The 6x7 proof is new to store and the d4 d3 proof is already there, hence one added and one
    // kept.
    r = mbstore({"merge", store, other});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "{\"added\":1,\"kept\":1,\"bad\":0,\"status\":\"inserted\"}\n");
    r = mbstore({"stats", store});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out.rfind("{\"entries\":2,\"key_bytes\":50,", 0), 0u) << r.out;
    // On 6x7, g6 is the corner opposite a1, cell 5 * 7 + 6 = 41. Only the half turn brings a1
    // there, so the entry is found through an image.
    r = mbstore({"get", store, "--board", "6x7", "--position", "maker=g6"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("\"symmetry\":1"), std::string::npos) << r.out;
}

TEST(Mbstore, RefusalsAndTheirStatuses) {
    test_support::TempDir dir;
    const std::string store = dir.file("store");
    // A proof the checker refuses: readable records that prove nothing.
    const board::Geometry g = store_test::makeBoard(7, 7, 5);
    board::Position p;
    p.maker = bits::single<board::Cells>(24);
    p.breakerToMove = true;
    const std::vector<std::uint8_t> bogus = store_test::syntheticProof(g, p, 2, 5);
    test_support::writeFile(dir.file("bogus.proof"), std::string(bogus.begin(), bogus.end()));
    ProgramRun r = mbstore({"put", store, dir.file("bogus.proof")});
    // Status 1 is a readable request answered no, like the position not found above; unreadable
    // input, a missing store or bad arguments give 2.
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("refused by the checker"), std::string::npos) << r.err;
    test_support::writeFile(dir.file("junk"), "not a proof");
    EXPECT_EQ(mbstore({"put", store, dir.file("junk")}).status, 2);
    EXPECT_EQ(mbstore({"stats", dir.file("nowhere")}).status, 2);
    EXPECT_EQ(mbstore({"get", store, "--position", "maker=z9"}).status, 2);
    EXPECT_EQ(mbstore({"frobnicate"}).status, 2);
    EXPECT_EQ(mbstore({}).status, 2);
    r = mbstore({"--help"});
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.out.find("merge DEST SRC..."), std::string::npos);
    r = mbstore({"--version"});
    EXPECT_EQ(r.out.rfind("mbstore ", 0), 0u);
}

}  // namespace
