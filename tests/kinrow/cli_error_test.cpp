// kinrow's failures as a user sees them (message, status, what reached standard output)
// and the report file.
#include <gtest/gtest.h>

#include <fstream>
#include <new>
#include <string>
#include <vector>

#include "expected_reports.h"
#include "mask_elapsed.h"
#include "support/run_program.h"
#include "support/sanitizers.h"

namespace {

using kinrow_test::mask_elapsed;
using test_support::ProgramRun;
using test_support::runProgram;
using test_support::TempDir;

// One command line with the exit status and the exact standard error text it must give. Standard
// output has no field because expect_errors wants it empty for every case.
struct ErrorCase {
    std::vector<std::string> args;
    int status;
    std::string err;
};

// Runs the real binary once per case. The EXPECT checks let the remaining cases run after a
// mismatch, and the trace names the arguments that failed.
void expect_errors(const std::vector<ErrorCase>& cases) {
    for (const ErrorCase& c : cases) {
        SCOPED_TRACE(test_support::describeArgs(c.args));
        const ProgramRun run = runProgram(KINROW_BINARY, c.args);
        EXPECT_EQ(run.status, c.status);
        EXPECT_EQ(run.err, c.err);
        EXPECT_EQ(run.out, "");
    }
}

// A last option without its value and an unknown word give the same message, which names only the
// first offender: "--k 2 --kk 2 --bogus" stops at "--kk".
TEST(KinrowErrors, UnknownOrIncompleteArgumentsGiveStatus2) {
    const std::string prefix = "unknown or incomplete argument: ";
    expect_errors({
        {{"--size"}, 2, prefix + "--size\n"},
        {{"--size", "3", "--k"}, 2, prefix + "--k\n"},
        {{"--json-out"}, 2, prefix + "--json-out\n"},
        {{"--size=3"}, 2, prefix + "--size=3\n"},
        {{"--Size", "3"}, 2, prefix + "--Size\n"},
        {{"3"}, 2, prefix + "3\n"},
        {{"--k", "2", "--kk", "2", "--bogus"}, 2, prefix + "--kk\n"},
        // Options are read before the rules are checked.
        {{"--size", "9", "--what", "1"}, 2, prefix + "--what\n"},
    });
}

// Status 1 marks arguments that were read but break the rules, against 2 for those that could not
// be read. Cases without "--size" use the default board of four, so "--k 5" fails as 5 > 4.
TEST(KinrowErrors, BadRulesGiveStatus1) {
    const std::string board = "exact ternary tablebase currently supports 1 <= n <= 4\n";
    const std::string line = "k must satisfy 1 <= k <= n\n";
    expect_errors({
        {{"--size", "5"}, 1, board},
        {{"--size", "0"}, 1, board},
        {{"--size", "-1"}, 1, board},
        {{"--size", "abc"}, 1, board},
        {{"--size", "--k"}, 1, board},         // "--k" is the value of "--size" and reads as 0
        {{"--size", "2147483648"}, 1, board},  // reads as -2^31
        {{"--size", "99999999999999999999"}, 1, board},  // saturates, reads as -1
        {{"--size", "9", "--k", "0"}, 1, board},         // the board is checked first
        {{"--size", "3", "--k", "4"}, 1, line},
        {{"--k", "0"}, 1, line},
        {{"--k", "-2147483648"}, 1, line},
        {{"--k", "5"}, 1, line},
    });
}

TEST(KinrowErrors, ExhaustedMemoryIsReported) {
#if TEST_SUPPORT_ADDRESS_SANITIZER
    GTEST_SKIP() << "the address sanitizer needs more address space than the limit allows";
#else
    // No arguments means the 4x4 board, whose 3^16 = 43046721 states set the size of each table; a
    // smaller board would fit under the limit and the run would succeed.
    test_support::RunSettings settings;
    settings.addressLimit = 64ul << 20;  // less than the two 41 MiB tables
    const ProgramRun run = runProgram(KINROW_BINARY, {}, settings);
    EXPECT_EQ(run.status, 1);
    // The text of what() depends on the standard library, so it is taken from there instead of
    // being spelled out.
    EXPECT_EQ(run.err, std::string(std::bad_alloc().what()) + "\n");
    EXPECT_EQ(run.out, "");
#endif
}

TEST(KinrowOutput, WritesTheReportFileAsPrinted) {
    const TempDir dir;
    const std::string fresh = dir.file("fresh.json");
    const std::string existing = dir.file("existing.json");
    // If the old file were not truncated, the rest of its 5000 characters would follow the shorter
    // report and the comparison below would fail.
    test_support::writeFile(existing, std::string(5000, 'x') + "\n");
    const std::string unused = dir.file("unused.json");

    // A new file, and an existing longer one replaced; the earlier "--json-out" is unused.
    for (const std::string& path : {fresh, existing}) {
        SCOPED_TRACE(path);
        const ProgramRun run = runProgram(
            KINROW_BINARY, {"--json-out", unused, "--size", "2", "--k", "2", "--json-out", path});
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(run.err, "");
        EXPECT_EQ(mask_elapsed(run.out), kinrow_test::kReportSize2K2);
        // Compared unmasked, since file and output come from the same run and must agree even in
        // the elapsed time.
        EXPECT_EQ(test_support::readFile(path), run.out);
    }
    EXPECT_FALSE(std::ifstream(unused).good());
}

TEST(KinrowOutput, UnopenableFileFailsAfterThePrintedReport) {
    const TempDir dir;
    // A directory cannot be opened for writing, and a missing parent directory is not created.
    for (const std::string& path : {dir.path(), dir.file("missing/report.json")}) {
        SCOPED_TRACE(path);
        const ProgramRun run =
            runProgram(KINROW_BINARY, {"--size", "2", "--k", "2", "--json-out", path});
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.err, "cannot open output path\n");
        EXPECT_EQ(mask_elapsed(run.out), kinrow_test::kReportSize2K2);
    }
}

TEST(KinrowOutput, FailedWritesAreReported) {
    // The file opens but the device is full.
    const ProgramRun to_file =
        runProgram(KINROW_BINARY, {"--size", "2", "--k", "2", "--json-out", "/dev/full"});
    // Opening /dev/full succeeds and writing to it fails, so this reaches the write error and not
    // the open error above.
    EXPECT_EQ(to_file.status, 1);
    EXPECT_EQ(to_file.err, "cannot write output path\n");
    EXPECT_EQ(mask_elapsed(to_file.out), kinrow_test::kReportSize2K2);

    // Standard output itself is full; the run stops there and writes no file.
    const TempDir dir;
    test_support::RunSettings settings;
    settings.stdoutPath = "/dev/full";
    const ProgramRun to_stdout = runProgram(
        KINROW_BINARY, {"--size", "2", "--k", "2", "--json-out", dir.file("r.json")}, settings);
    EXPECT_EQ(to_stdout.status, 1);
    EXPECT_EQ(to_stdout.err, "cannot write standard output\n");
    // The missing file shows the order: standard output is checked before the report file is
    // opened.
    EXPECT_FALSE(std::ifstream(dir.file("r.json")).good());
}

}  // namespace
