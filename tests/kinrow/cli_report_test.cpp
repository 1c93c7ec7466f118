// kinrow run as a user runs it: the whole report on standard output, nothing on standard
// error, status 0.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "expected_reports.h"
#include "mask_elapsed.h"
#include "support/run_program.h"

namespace {

using kinrow_test::mask_elapsed;
using test_support::ProgramRun;
using test_support::runProgram;

void expect_report(const std::vector<std::string>& args, const char* expected) {
    const ProgramRun run = runProgram(KINROW_BINARY, args);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(mask_elapsed(run.out), expected);
}

TEST(KinrowReport, DefaultIsTheDrawnFourByFourGame) {
    expect_report({}, kinrow_test::kReportSize4K4);
}

TEST(KinrowReport, FourByFourLinesOfThreeIsAWinInFive) {
    expect_report({"--size", "4", "--k", "3"}, kinrow_test::kReportSize4K3);
}

TEST(KinrowReport, SmallBoards) {
    const struct {
        std::vector<std::string> args;
        const char* expected;
    } cases[] = {
        {{"--size", "3", "--k", "3"}, kinrow_test::kReportSize3K3},
        {{"--size", "2", "--k", "2"}, kinrow_test::kReportSize2K2},
        {{"--size", "2", "--k", "1"}, kinrow_test::kReportSize2K1},
        {{"--size", "1", "--k", "1"}, kinrow_test::kReportSize1K1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args[1] + " " + c.args[3]);
        expect_report(c.args, c.expected);
    }
}

TEST(KinrowReport, ValuesAreReadAsTheirLeadingNumber) {
    // Every one of these asks for the 3x3 board with lines of three.
    const std::vector<std::vector<std::string>> cases = {
        {"--k", "3", "--size", "3"},
        {"--size", "4294967299", "--k", "3"},  // 2^32 + 3 keeps its low 32 bits
        {"--size", "  3", "--k", "3abc"},
        {"--size", "+3", "--k", "3.9"},
        {"--size", "4", "--k", "2", "--size", "3", "--k", "3"},  // the last occurrence wins
        {"--size", "3", "--k", "3", "--json-out", ""},           // an empty path writes nothing
    };
    for (const auto& args : cases) {
        SCOPED_TRACE(test_support::describeArgs(args));
        expect_report(args, kinrow_test::kReportSize3K3);
    }
}

}  // namespace
