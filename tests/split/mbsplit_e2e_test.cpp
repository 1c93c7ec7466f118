// mbsplit run as a user runs it: small starts split, proved job by job through GNU
// parallel, stitched and checked; a run stopped while a job hangs, resumed; jobs cut at
// their limit split further; a start Maker wins; bad arguments.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "support/run_program.h"
#include "support/ssh_stand_in.h"

namespace fs = std::filesystem;
using test_support::ProgramRun;
using test_support::readFile;
using test_support::TempDir;

namespace {

using Args = std::vector<std::string>;

ProgramRun mbsplit(const Args& a) {
    test_support::RunSettings s;
    s.stdinFromNull = true;
    return test_support::runProgram(MBSPLIT_BIN, a, s);
}

// The number after "key": in the summary line; -1 when absent.
long long member(const std::string& line, const std::string& key) {
    const std::size_t at = line.find("\"" + key + "\":");
    return at == std::string::npos ? -1 : std::stoll(line.substr(at + key.size() + 3));
}

bool has(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// A stand-in prover in `dir`: the first job it is started for runs the bash line `first`
// (its marker folder is dir/first; $PPID is the job's wrapper), every other job runs
// mbsplit's own prover.
std::string standInProver(const TempDir& dir, const std::string& first) {
    const std::string stub = dir.file("prover");
    {
        std::ofstream s(stub);
        s << "#!/bin/bash\nif mkdir '" << dir.file("first") << "' 2>/dev/null; then " << first
          << "; fi\nexec '" << MBSPLIT_BIN << "' prove \"$@\"\n";
    }
    fs::permissions(stub, fs::perms::owner_all);
    return stub;
}

void expectCheckedProof(const std::string& dir, const ProgramRun& r) {
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_TRUE(has(r.out, "\"status\":\"proved\",\"checked\":true")) << r.out;
    EXPECT_TRUE(has(readFile(dir + "/split.check"), "\"valid\":true"));
    const ProgramRun check = test_support::runProgram(MBCHECK_BIN, {dir + "/split.proof"});
    EXPECT_EQ(check.status, 0) << check.out;
}

TEST(Mbsplit, ProvesASmallStartAndARerunRunsNothing) {
    TempDir dir;
    const Args args = {"--board", "5x5",     "--k", "4",      "--cell", "0",     "--depth",
                       "2",       "--limit", "30",  "--jobs", "4",      "--out", dir.file("out")};
    const ProgramRun first = mbsplit(args);
    expectCheckedProof(dir.file("out"), first);
    EXPECT_EQ(member(first.out, "depth"), 2);
    EXPECT_GT(member(first.out, "jobs"), 1);
    EXPECT_EQ(member(first.out, "ran"), member(first.out, "jobs"));
    EXPECT_TRUE(has(first.err, "mbsplit: job 0000 proved")) << first.err;
    const std::string proof = readFile(dir.file("out/split.proof"));

    const ProgramRun again = mbsplit(args);
    expectCheckedProof(dir.file("out"), again);
    EXPECT_EQ(member(again.out, "ran"), 0) << again.out;
    EXPECT_EQ(member(again.out, "jobs"), member(first.out, "jobs"));
    EXPECT_EQ(readFile(dir.file("out/split.proof")), proof);
}

// A job whose files are damaged or missing is run again, and only that job.
TEST(Mbsplit, ADamagedJobIsRunAgain) {
    TempDir dir;
    const Args args = {"--board", "5x5", "--k",     "4",     "--cell",       "0", "--depth", "2",
                       "--limit", "30",  "--quiet", "--out", dir.file("out")};
    ASSERT_EQ(mbsplit(args).status, 0);
    fs::remove(dir.file("out/jobs/0001.json"));  // killed before it finished
    const std::string proof = dir.file("out/jobs/0002.proof");
    fs::resize_file(proof, fs::file_size(proof) / 2);  // cut short
    const ProgramRun r = mbsplit(args);
    expectCheckedProof(dir.file("out"), r);
    EXPECT_EQ(member(r.out, "ran"), 2) << r.out;
}

// The first job hangs (a stand-in prover that sleeps); SIGTERM stops the run and its
// jobs; the next run keeps the jobs that finished and proves the start.
TEST(Mbsplit, AStoppedRunResumesWhereItWas) {
    TempDir dir;
    const std::string stub =
        standInProver(dir, "echo $$ > '" + dir.file("first/pid") + "'; exec sleep 300");
    const Args args = {MBSPLIT_BIN, "--board", "5x5",   "--k",           "4",         "--cell",
                       "0",         "--depth", "2",     "--limit",       "30",        "--jobs",
                       "2",         "--quiet", "--out", dir.file("out"), "--mbprove", stub};
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        std::vector<char*> argv;
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        ::execv(MBSPLIT_BIN, argv.data());
        ::_exit(127);
    }
    // Wait until the hanging job runs and a few others finished beside it.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    auto finished = [&] {
        int n = 0;
        for (const auto& e : fs::directory_iterator(dir.file("out/jobs"))) {
            n += e.path().extension() == ".json";
        }
        return n;
    };
    while (std::chrono::steady_clock::now() < deadline &&
           (!fs::exists(dir.file("first/pid")) || !fs::exists(dir.file("out/jobs")) ||
            finished() < 3)) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ASSERT_TRUE(fs::exists(dir.file("first/pid")));
    const int done = finished();
    ASSERT_GE(done, 3);
    // One run at a time in a folder.
    const ProgramRun second =
        mbsplit({"--board", "5x5", "--k", "4", "--cell", "0", "--out", dir.file("out")});
    EXPECT_EQ(second.status, 2);
    EXPECT_TRUE(has(second.err, "another mbsplit run is using")) << second.err;
    ::kill(pid, SIGTERM);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 128 + SIGTERM) << status;
    // The hanging job was stopped with the run.
    const std::string hung =
        "/proc/" +
        readFile(dir.file("first/pid")).substr(0, readFile(dir.file("first/pid")).find('\n'));
    for (int i = 0; i < 100 && fs::exists(hung); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    EXPECT_FALSE(fs::exists(hung)) << "the hanging job outlived the run";

    const ProgramRun r = mbsplit({"--board", "5x5", "--k", "4", "--cell", "0", "--depth", "2",
                                  "--limit", "30", "--quiet", "--out", dir.file("out")});
    expectCheckedProof(dir.file("out"), r);
    EXPECT_GE(member(r.out, "ran"), 1);
    EXPECT_LE(member(r.out, "ran"), member(r.out, "jobs") - done) << r.out;
}

// A job whose process dies (here its wrapper is killed) leaves no result: the run says
// so, splits the job as if it had been cut, and still proves the start.
TEST(Mbsplit, AJobThatDiesIsSplit) {
    TempDir dir;
    const std::string stub = standInProver(dir, "kill -9 $PPID; sleep 5; exit 1");
    const ProgramRun r = mbsplit({"--board", "5x5", "--k", "4", "--cell", "0", "--depth", "0",
                                  "--quiet", "--mbprove", stub, "--out", dir.file("out")});
    expectCheckedProof(dir.file("out"), r);
    EXPECT_TRUE(has(r.err, "mbsplit: job 0000 left no result")) << r.err;
    EXPECT_GE(member(r.out, "depth"), 1) << r.out;
}

// With a call budget far below what the start needs, the jobs that run out of it are
// split again, and the proof of the deeper tree is still accepted. A cut job is kept
// for a rerun with the same budget and run again under a larger one.
TEST(Mbsplit, JobsCutAtTheirLimitAreSplitFurther) {
    TempDir dir;
    const Args args = {"--board", "5x5",  "--k",     "4",     "--cell",       "0", "--depth", "0",
                       "--calls", "5000", "--quiet", "--out", dir.file("out")};
    const ProgramRun r = mbsplit(args);
    expectCheckedProof(dir.file("out"), r);
    EXPECT_GE(member(r.out, "cut"), 1) << r.out;
    EXPECT_GE(member(r.out, "depth"), 2) << r.out;
    EXPECT_TRUE(has(readFile(dir.file("out/jobs/0000.json")), "\"timedout\":true"));

    const ProgramRun same = mbsplit(args);
    expectCheckedProof(dir.file("out"), same);
    EXPECT_EQ(member(same.out, "ran"), 0) << same.out;

    Args more = args;
    ASSERT_EQ(more[8], "--calls");
    more[9] = "1000000";
    const ProgramRun larger = mbsplit(more);
    expectCheckedProof(dir.file("out"), larger);
    EXPECT_EQ(member(larger.out, "ran"), 1) << larger.out;  // the start itself, now proved
    EXPECT_EQ(member(larger.out, "depth"), 0) << larger.out;
}

// Past --wall no job starts: a wall of a millisecond ends the run open with (nearly) the
// whole frontier left; the same command without the wall runs the other jobs and proves the
// start (the search by cost in the jobs).
TEST(Mbsplit, TheWallEndsTheRunOpenAndItResumes) {
    TempDir dir;
    Args args = {"--cell",  "2",     "--depth",       "2",      "--jobs", "1", "--search", "cost",
                 "--quiet", "--out", dir.file("out"), "--wall", "0.001"};
    const ProgramRun r = mbsplit(args);
    EXPECT_EQ(r.status, 1) << r.out << r.err;
    EXPECT_TRUE(has(r.out, "\"status\":\"open\"")) << r.out;
    // The wall has passed before the first job can start, or at the latest while it runs.
    const long long first = member(r.out, "ran");
    EXPECT_LE(first, 1) << r.out;
    EXPECT_FALSE(readFile(dir.file("out/frontier.txt")).empty());
    args.resize(args.size() - 2);
    const ProgramRun rest = mbsplit(args);
    expectCheckedProof(dir.file("out"), rest);
    EXPECT_EQ(member(rest.out, "ran"), 47 - first) << rest.out;
}

// The jobs' three searches each give a stitched proof that mbcheck accepts; the streamed
// one in a table of 16 MiB, its proofs spilled beside the job files and none left behind.
TEST(Mbsplit, EveryJobSearchGivesACheckedProof) {
    for (const char* search : {"fixed", "cost", "stream"}) {
        SCOPED_TRACE(search);
        TempDir dir;
        const ProgramRun r = mbsplit({"--cell", "9", "--depth", "1", "--search", search, "--memory",
                                      "16", "--quiet", "--out", dir.file("out")});
        expectCheckedProof(dir.file("out"), r);
        for (const auto& e : fs::directory_iterator(dir.file("out/jobs"))) {
            const std::string ext = e.path().extension().string();
            EXPECT_TRUE(ext == ".json" || ext == ".proof" || ext == ".err" || ext == ".usage" ||
                        ext == ".checked" || e.path().filename() == "index.txt")
                << e.path();
        }
    }
}

// Four in a row on 5x5 from the centre is Maker's: every answer tried is
// refuted, and the frontier file says what is left.
TEST(Mbsplit, AStartMakerWinsIsNotProved) {
    TempDir dir;
    const ProgramRun r = mbsplit({"--board", "5x5", "--k", "4", "--cell", "12", "--depth", "2",
                                  "--answers-per-node", "2", "--quiet", "--out", dir.file("out")});
    EXPECT_EQ(r.status, 1) << r.out << r.err;
    EXPECT_TRUE(has(r.out, "\"status\":\"failed\"")) << r.out;
    EXPECT_GE(member(r.out, "refuted"), 2) << r.out;
    EXPECT_TRUE(fs::exists(dir.file("out/frontier.txt")));
    EXPECT_FALSE(fs::exists(dir.file("out/split.proof")));
}

TEST(Mbsplit, BadArgumentsAreRefusedWithAMessage) {
    TempDir dir;
    test_support::writeFile(dir.file("a-file"), "x");
    struct Case {
        Args args;
        const char* message;
    };
    const Case cases[] = {
        {{"--depth", "2"}, "give the start: --cell F or --position P"},
        {{"--cell", "49"}, "--cell 49 is off the 7x7 board"},
        {{"--cell", "3", "--position", "maker=a1"}, "excludes"},
        {{"--board", "17x16", "--cell", "0"}, "--board 17x16 --k 5: the board must have 1 to 256"},
        {{"--board", "7x7", "--k", "8", "--cell", "0"}, "--board 7x7 --k 8"},
        {{"--board", "seven", "--cell", "0"}, "--board seven"},
        {{"--position", "maker=a1,a1"}, "--position"},
        {{"--position", "maker=z9"}, "--position"},
        {{"--cell", "3", "--answer", "3"}, "--answer 3"},
        {{"--position", "maker=a1,b1"}, "--position"},
        {{"--cell", "3", "--depth", "-1"}, "--depth"},
        {{"--cell", "3", "--depth", "4", "--max-depth", "2"}, "--max-depth"},
        {{"--cell", "3", "--limit", "0"}, "--limit"},
        {{"--cell", "3", "--limit", "inf"}, "--limit"},
        {{"--cell", "3", "--sshloginfile", "no-such-file"}, "no-such-file"},
        {{"--cell", "3", "--mbprove", dir.file("a-file")}, "is not an executable program"},
        {{"--cell", "3", "--out", dir.file("a-file")}, "cannot make the folder"},
        {{"--cell", "3", "--frobnicate"}, "frobnicate"},
    };
    for (const Case& c : cases) {
        const ProgramRun r = mbsplit(c.args);
        EXPECT_EQ(r.status, 2) << test_support::describeArgs(c.args) << r.err;
        EXPECT_TRUE(has(r.err, c.message)) << test_support::describeArgs(c.args) << r.err;
        EXPECT_TRUE(r.out.empty()) << r.out;
    }
    const ProgramRun help = mbsplit({"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_TRUE(has(help.out, "--sshloginfile")) << help.out;
}

// Over ssh logins (a stand-in that runs the command here, as sshd would) the jobs run in
// the shared output folder.
TEST(Mbsplit, JobsGoThroughSshLogins) {
    TempDir dir;
    {
        std::ofstream ssh(dir.file("ssh"));
        ssh << test_support::SSH_STAND_IN;
    }
    fs::permissions(dir.file("ssh"), fs::perms::owner_all);
    const ProgramRun r = test_support::runProgram(
        "/usr/bin/env", {"PARALLEL_SSH=" + dir.file("ssh"), MBSPLIT_BIN, "--board", "4x4", "--k",
                         "4", "--cell", "5", "--quiet", "--sshlogin", "1/alpha", "--sshlogin",
                         "1/beta", "--out", dir.file("out")});
    expectCheckedProof(dir.file("out"), r);
    const std::string hosts = readFile(dir.file("hosts-used"));
    EXPECT_TRUE(has(hosts, "alpha") || has(hosts, "beta")) << hosts;
}

}  // namespace
