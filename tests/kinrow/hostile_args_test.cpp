// Hostile command lines and output paths, run as a user would: the built kinrow with an
// exact argument vector, its whole standard output and error and its exit status.
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "expected_reports.h"
#include "mask_elapsed.h"
#include "support/run_program.h"

namespace {

using kinrow_test::mask_elapsed;
using test_support::ProgramRun;
using test_support::readFile;
using test_support::TempDir;

enum class Child { asIs, stdoutClosed, readOnlyMount };

// Status of a child that could not make its read-only mount.
constexpr int kNoMount = 126;

// Runs kinrow with `args`; with standard output closed, or with `dir` turned into a
// read-only bind mount seen by kinrow alone (in a mount namespace of its own), where asked.
ProgramRun runKinrow(const std::vector<std::string>& args, Child how = Child::asIs,
                     const std::string& dir = "") {
    test_support::RunSettings settings;
    settings.stdoutClosed = how == Child::stdoutClosed;
    if (how == Child::readOnlyMount) {
        settings.inChild = [&dir] {
            return unshare(CLONE_NEWNS) == 0 &&
                   mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
                   mount(dir.c_str(), dir.c_str(), nullptr, MS_BIND, nullptr) == 0 &&
                   mount(nullptr, dir.c_str(), nullptr, MS_BIND | MS_REMOUNT | MS_RDONLY,
                         nullptr) == 0;
        };
    }
    return test_support::runProgram(KINROW_BINARY, args, settings);
}

struct Case {
    std::vector<std::string> args;
    int status;
    std::string err;
    std::string out;  // with "elapsed_sec" masked
};

void expectRuns(const std::vector<Case>& cases) {
    for (const Case& c : cases) {
        SCOPED_TRACE(test_support::describeArgs(c.args));
        const ProgramRun run = runKinrow(c.args);
        EXPECT_EQ(run.status, c.status);
        EXPECT_EQ(run.err, c.err);
        EXPECT_EQ(mask_elapsed(run.out), c.out);
    }
}

const std::string kUnknown = "unknown or incomplete argument: ";
const std::string kBoard = "exact ternary tablebase currently supports 1 <= n <= 4\n";
const std::string kLine = "k must satisfy 1 <= k <= n\n";
const std::string kReport2 = kinrow_test::kReportSize2K2;

TEST(KinrowHostileArgs, EmptyAndSignOnlyArguments) {
    expectRuns({
        {{""}, 2, kUnknown + "\n", ""},
        {{"--size", "2", ""}, 2, kUnknown + "\n", ""},
        {{"--size", ""}, 1, kBoard, ""},
        {{"--size", "+"}, 1, kBoard, ""},
        {{"--size", "-"}, 1, kBoard, ""},
        {{"--size", " \t-"}, 1, kBoard, ""},
        {{"--size", "2", "--k", ""}, 1, kLine, ""},
        {{"--size", "2", "--k", "+-2"}, 1, kLine, ""},
        // An empty path asks for no file.
        {{"--size", "2", "--k", "2", "--json-out", ""}, 0, "", kReport2},
    });
}

TEST(KinrowHostileArgs, NumbersBeyond32And64Bits) {
    expectRuns({
        // Only the low 32 bits count, of positive and negative values alike.
        {{"--size", "4294967298", "--k", "-4294967294"}, 0, "", kReport2},
        {{"--size", "-4294967294", "--k", "18446744069414584322"}, 1, kLine, ""},  // k: -1
        {{"--size", "2", "--k", "2147483650"}, 1, kLine, ""},                      // -2^31 + 2
        {{"--size", "-2147483648"}, 1, kBoard, ""},
        {{"--size", "-9223372036854775808"}, 1, kBoard, ""},  // low bits 0
        {{"--size", "-9223372036854775809"}, 1, kBoard, ""},  // held at -2^63
        {{"--size", "18446744073709551618"}, 1, kBoard, ""},  // held at 2^63 - 1: -1
    });
}

TEST(KinrowHostileArgs, EmbeddedSpacesAndVeryLongArguments) {
    const std::string zeros(100000, '0');
    const std::string nines(100000, '9');
    const std::string name = "--" + std::string(100000, 's');
    expectRuns({
        {{"--size 2"}, 2, kUnknown + "--size 2\n", ""},
        {{"--size", " 2 3", "--k", "\n2\t"}, 0, "", kReport2},
        {{name, "2"}, 2, kUnknown + name + "\n", ""},
        {{"--size", zeros + "2", "--k", "+" + zeros + "2"}, 0, "", kReport2},
        {{"--size", "2" + std::string(100000, 'x'), "--k", "2"}, 0, "", kReport2},
        {{"--size", nines}, 1, kBoard, ""},
        {{"--size", "-" + nines}, 1, kBoard, ""},
    });
}

TEST(KinrowHostileArgs, OutputPathsThatCannotBeOpened) {
    const TempDir dir;
    const std::string file = dir.file("plain");
    test_support::writeFile(file, "x");
    const std::string longName = dir.file(std::string(300, 'n'));       // one name too long
    const std::string longPath = dir.path() + std::string(50000, '/');  // a path too long
    for (const std::string& path : {file + "/report.json", longName, longPath + "r.json"}) {
        SCOPED_TRACE(path.substr(0, 80));
        const ProgramRun run = runKinrow({"--size", "2", "--k", "2", "--json-out", path});
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.err, "cannot open output path\n");
        EXPECT_EQ(mask_elapsed(run.out), kReport2);
    }
    EXPECT_EQ(readFile(file), "x");
}

TEST(KinrowHostileArgs, PathWithSpacesIsWrittenAsPrinted) {
    const TempDir dir;
    const std::string path = dir.file(" report  one .json");
    const ProgramRun run = runKinrow({"--size", "2", "--k", "2", "--json-out", path});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(mask_elapsed(run.out), kReport2);
    EXPECT_EQ(readFile(path), run.out);
}

TEST(KinrowHostileArgs, ReadOnlyFileIsLeftAlone) {
    const TempDir dir;
    const std::string path = dir.file("read-only.json");
    test_support::writeFile(path, "kept\n");
    ASSERT_EQ(chmod(path.c_str(), 0444), 0);

    // Root writes into files without write permission, so for root the file lies on a
    // read-only bind mount instead.
    const bool root = geteuid() == 0;
    const ProgramRun run = runKinrow({"--size", "2", "--k", "2", "--json-out", path},
                                     root ? Child::readOnlyMount : Child::asIs, dir.path());
    if (root && run.status == kNoMount) {
        GTEST_SKIP() << "running as root without the right to make a read-only bind mount "
                        "(unshare/mount need CAP_SYS_ADMIN): no file is read-only to root here";
    }
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "cannot open output path\n");
    EXPECT_EQ(mask_elapsed(run.out), kReport2);
    EXPECT_EQ(readFile(path), "kept\n");
}

TEST(KinrowHostileArgs, ClosedStandardOutputFailsBeforeAnyFile) {
    const TempDir dir;
    const std::string path = dir.file("r.json");
    const ProgramRun run =
        runKinrow({"--size", "2", "--k", "2", "--json-out", path}, Child::stdoutClosed);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "cannot write standard output\n");
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(access(path.c_str(), F_OK), -1);
}

}  // namespace
