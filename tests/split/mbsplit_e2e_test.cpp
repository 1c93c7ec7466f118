// mbsplit run as a user runs it: small starts split, proved job by job through GNU
// parallel, stitched and checked; a run stopped while a job hangs, resumed; jobs cut at
// their limit split further; a start Maker wins, certified or not; bad arguments.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "mbsplit_run.h"
#include "reader.h"
#include "support/run_program.h"
#include "support/ssh_stand_in.h"
#include "version.h"

namespace fs = std::filesystem;
using test_support::ProgramRun;
using test_support::readFile;
using test_support::TempDir;

namespace {

using split_test::Args;
using split_test::has;
using split_test::mbsplit;

using split_test::member;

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
// so and why, runs it again (it is not split: the tree stays at depth 0) and proves the
// start.
TEST(Mbsplit, AJobThatDiesIsRunAgainNotSplit) {
    TempDir dir;
    const std::string stub = standInProver(dir, "kill -9 $PPID; sleep 5; exit 1");
    const ProgramRun r = mbsplit({"--board", "5x5", "--k", "4", "--cell", "0", "--depth", "0",
                                  "--quiet", "--mbprove", stub, "--out", dir.file("out")});
    expectCheckedProof(dir.file("out"), r);
    EXPECT_TRUE(has(r.err, "mbsplit: job 0000 failed (it was killed by signal 9"));
    EXPECT_TRUE(has(r.err, "running it again (1 of 2)")) << r.err;
    EXPECT_EQ(member(r.out, "depth"), 0) << r.out;
    EXPECT_EQ(member(r.out, "failedJobs"), 0) << r.out;
}

// A stand-in prover in `dir` that runs the bash line `line` every time.
std::string failingProver(const TempDir& dir, const std::string& line) {
    const std::string stub = dir.file("prover");
    test_support::writeFile(stub, "#!/bin/bash\n" + line + "\n");
    fs::permissions(stub, fs::perms::owner_all);
    return stub;
}

// A job that leaves no result every time, whatever the reason, is run --retries times more,
// then reported as failed with its reason; never taken as cut, never split (the index keeps
// the one job), and the run fails.
TEST(Mbsplit, AJobThatAlwaysFailsIsAFailureNotACut) {
    struct Case {
        const char* prover;  // the stand-in's bash line
        const char* reason;
    };
    const Case cases[] = {
        {"echo 'cannot write: No space left on device' >&2; exit 9",
         "its prover ended with status 9: cannot write: No space left on device"},
        // The report says proved but the proof could not be written (a full disk).
        {"echo '{\"breaker\":true,\"timedout\":false,\"calls\":1,\"seconds\":0}'; exit 0",
         "its proof is"},
        {"kill -9 $$", "its prover ended with status 137"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.prover);
        TempDir dir;
        const ProgramRun r = mbsplit({"--board", "5x5", "--k", "4", "--cell", "0", "--depth", "0",
                                      "--retries", "1", "--quiet", "--mbprove",
                                      failingProver(dir, c.prover), "--out", dir.file("out")});
        EXPECT_EQ(r.status, 1) << r.out << r.err;
        EXPECT_TRUE(has(r.out, "\"status\":\"failed\"")) << r.out;
        EXPECT_EQ(member(r.out, "failedJobs"), 1) << r.out;
        EXPECT_EQ(member(r.out, "cut"), 0) << r.out;
        EXPECT_EQ(member(r.out, "depth"), 0) << r.out;
        EXPECT_TRUE(has(r.err, "job 0000 failed (it ran and " + std::string(c.reason))) << r.err;
        EXPECT_TRUE(has(r.err, "given up after 2 runs")) << r.err;
        EXPECT_EQ(readFile(dir.file("out/jobs/index.txt")),
                  "0000\tmaker=a1 breaker= tomove=breaker\n");
        EXPECT_EQ(readFile(dir.file("out/frontier.txt")), "maker=a1 breaker= tomove=breaker\n");
    }
}

// Logins that fail: ssh that always fails (status 255) and ssh that runs nothing (status
// 0). Every job fails, is retried a bounded number of times and the run ends within a
// minute, failed, naming the login, with the first frontier's jobs alone in its index.
TEST(Mbsplit, ALoginThatFailsEndsTheRunSoonNamingIt) {
    struct Case {
        const char* ssh;
        const char* reason;
    };
    const Case cases[] = {
        {"#!/bin/bash\nexit 255\n", "the login broken failed (ssh ended with status 255)"},
        {"#!/bin/bash\nexit 0\n", "it ran on broken and it left no report"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ssh);
        TempDir dir;
        test_support::writeFile(dir.file("ssh"), c.ssh);
        fs::permissions(dir.file("ssh"), fs::perms::owner_all);
        const auto began = std::chrono::steady_clock::now();
        const ProgramRun r = test_support::runProgram(
            "/usr/bin/env",
            {"PARALLEL_SSH=" + dir.file("ssh"), MBSPLIT_BIN, "--cell", "3", "--depth", "2",
             "--quiet", "--sshlogin", "1/broken", "--out", dir.file("out")});
        const double took =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
        EXPECT_LT(took, 60);
        EXPECT_EQ(r.status, 1) << r.out << r.err;
        EXPECT_TRUE(has(r.out, "\"status\":\"failed\"")) << r.out;
        EXPECT_TRUE(has(r.err, c.reason)) << r.err;
        EXPECT_EQ(member(r.out, "cut"), 0) << r.out;
        const std::string index = readFile(dir.file("out/jobs/index.txt"));
        EXPECT_LT(std::count(index.begin(), index.end(), '\n'), 100);
        EXPECT_EQ(member(r.out, "failedJobs"), std::count(index.begin(), index.end(), '\n'));
    }
    // A login that hangs: its job is ended at --job-timeout and fails, named with it.
    TempDir dir;
    test_support::writeFile(dir.file("ssh"), "#!/bin/bash\nexec sleep 300\n");
    fs::permissions(dir.file("ssh"), fs::perms::owner_all);
    const ProgramRun r = test_support::runProgram(
        "/usr/bin/env", {"PARALLEL_SSH=" + dir.file("ssh"), MBSPLIT_BIN, "--board", "4x4", "--k",
                         "4", "--cell", "5", "--depth", "0", "--retries", "0", "--job-timeout", "1",
                         "--quiet", "--sshlogin", "1/stuck", "--out", dir.file("out")});
    EXPECT_EQ(r.status, 1) << r.out << r.err;
    EXPECT_TRUE(has(r.err, "job 0000 failed (it ran on stuck past the job timeout of 1.00s"))
        << r.err;
    EXPECT_EQ(member(r.out, "failedJobs"), 1) << r.out;
}

// A folder reused for another k (or board): the old run's reports are of other games and
// are not taken; the start is proved as in a fresh folder. 5x5 from the centre is Maker's
// with k = 4 (refuted jobs kept) and Breaker's with k = 5.
TEST(Mbsplit, AFolderOfAnotherKIsNotTrusted) {
    TempDir dir;
    auto args = [&](const char* k) {
        return Args{"--board",
                    "5x5",
                    "--k",
                    k,
                    "--cell",
                    "12",
                    "--answer",
                    "6",
                    "--depth",
                    "2",
                    "--answers-per-node",
                    "1",
                    "--quiet",
                    "--out",
                    dir.file("out")};
    };
    // Four in a row: Maker wins after c3 and b2, and the split proves it.
    const ProgramRun first = mbsplit(args("4"));
    ASSERT_EQ(first.status, 0) << first.out << first.err;
    ASSERT_TRUE(has(first.out, "\"winner\":\"maker\"")) << first.out;
    ASSERT_GE(member(first.out, "refuted"), 1) << first.out;
    // Figures that do not name their job (as an older mbsplit wrote them) keep only the
    // proofs, which name their own start: the refuted jobs run again.
    for (const auto& e : fs::directory_iterator(dir.file("out/jobs"))) {
        if (e.path().extension() != ".usage") continue;
        std::istringstream in(readFile(e.path().string()));
        std::string kept;
        for (std::string line; std::getline(in, line);) {
            if (line.rfind("board ", 0) != 0 && line.rfind("k ", 0) != 0 &&
                line.rfind("position ", 0) != 0) {
                kept += line + "\n";
            }
        }
        test_support::writeFile(e.path().string(), kept);
    }
    // Which jobs the tree holds depends on the order in which results came, so only what
    // holds whatever it is, is checked: a refuted figure kept would leave nothing to run,
    // and the refutation is found again.
    const ProgramRun unnamed = mbsplit(args("4"));
    EXPECT_EQ(unnamed.status, 0) << unnamed.out << unnamed.err;
    EXPECT_GE(member(unnamed.out, "ran"), 1) << unnamed.out;
    EXPECT_GE(member(unnamed.out, "refuted"), 1) << unnamed.out;
    const ProgramRun r = mbsplit(args("5"));
    expectCheckedProof(dir.file("out"), r);
    EXPECT_EQ(member(r.out, "ran"), member(r.out, "jobs")) << r.out;
    EXPECT_EQ(member(r.out, "refuted"), 0) << r.out;
}

// An index whose last line was cut short (a crash, a full disk) is repaired on the next
// open: the partial line named a job never handed out, and the run resumes as if it were
// not there.
TEST(Mbsplit, AnIndexCutShortIsRepairedOnResume) {
    TempDir dir;
    const Args args = {"--board", "5x5", "--k",     "4",     "--cell",       "0",
                       "--depth", "2",   "--quiet", "--out", dir.file("out")};
    ASSERT_EQ(mbsplit(args).status, 0);
    const std::string index = readFile(dir.file("out/jobs/index.txt"));
    for (const char* tail : {"00", "9999\tmaker=a1,b"}) {
        SCOPED_TRACE(tail);
        test_support::writeFile(dir.file("out/jobs/index.txt"), index + tail);
        const ProgramRun r = mbsplit(args);
        expectCheckedProof(dir.file("out"), r);
        EXPECT_EQ(member(r.out, "ran"), 0) << r.out;
        EXPECT_EQ(readFile(dir.file("out/jobs/index.txt")), index);
    }
}

// A job run again under a larger limit whose prover is killed leaves no result of its
// old run: it fails, and is not taken as cut under the new limit (which would split it).
TEST(Mbsplit, AKilledRerunKeepsNoFiguresOfTheOldRun) {
    TempDir dir;
    const std::string stub = dir.file("prover");
    // The first run's prover reports a cut; later ones are killed.
    test_support::writeFile(
        stub, "#!/bin/bash\nif mkdir '" + dir.file("once") +
                  "' 2>/dev/null; then echo "
                  "'{\"breaker\":false,\"timedout\":true,\"calls\":1,\"seconds\":1}'; exit "
                  "1; fi\nkill -9 $$\n");
    fs::permissions(stub, fs::perms::owner_all);
    Args args = {"--board", "5x5",   "--k",          "4", "--cell",    "0", "--depth", "0",
                 "--limit", "1",     "--max-depth",  "0", "--retries", "0", "--quiet", "--mbprove",
                 stub,      "--out", dir.file("out")};
    const ProgramRun cut = mbsplit(args);
    ASSERT_EQ(cut.status, 1) << cut.out << cut.err;
    ASSERT_EQ(member(cut.out, "cut"), 1) << cut.out;
    args[9] = "30";
    const ProgramRun killed = mbsplit(args);
    EXPECT_EQ(killed.status, 1) << killed.out << killed.err;
    EXPECT_EQ(member(killed.out, "failedJobs"), 1) << killed.out;
    EXPECT_EQ(member(killed.out, "cut"), 0) << killed.out;
    EXPECT_FALSE(has(readFile(dir.file("out/jobs/0000.json")), "timedout")) << "the old report";
}

// The final check without a verdict (the checker killed, or unable to write its line) is
// "not checked", never "refused": status 1, the summary says why, no split.check is left.
TEST(Mbsplit, ACheckWithoutAVerdictIsNotChecked) {
    struct Case {
        const char* checker;
        const char* unchecked;
    };
    const Case cases[] = {
        {"exit 4", "mbcheck could not write its line"},
        {"kill -9 $$", "mbcheck was killed by signal 9"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.checker);
        TempDir dir;
        test_support::writeFile(dir.file("check"), std::string("#!/bin/bash\n") + c.checker + "\n");
        fs::permissions(dir.file("check"), fs::perms::owner_all);
        const ProgramRun r = mbsplit({"--board", "4x4", "--k", "4", "--cell", "5", "--quiet",
                                      "--mbcheck", dir.file("check"), "--out", dir.file("out")});
        EXPECT_EQ(r.status, 1) << r.out << r.err;
        EXPECT_TRUE(has(r.out, "\"status\":\"proved\",\"checked\":false,\"unchecked\":\"" +
                                   std::string(c.unchecked)))
            << r.out;
        EXPECT_FALSE(has(r.err, "refused")) << r.err;
        EXPECT_FALSE(fs::exists(dir.file("out/split.check")));
    }
}

// The summary names the version and the command line that made it, and text of the
// user's (here the output folder, with a quote, a backslash, an apostrophe and a line
// feed) comes back from it unchanged: the command line quoted as a shell reads it, the
// folder inside "unchecked" as it was given, on one line.
TEST(Mbsplit, TheSummaryNamesItsVersionAndCommandLine) {
    TempDir dir;
    ASSERT_EQ(dir.file("").find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"
                                             "0123456789/._-"),
              std::string::npos)
        << "the expected quoting below takes the folder's own path as plain";
    test_support::writeFile(dir.file("check"), "#!/bin/bash\nexit 4\n");
    fs::permissions(dir.file("check"), fs::perms::owner_all);
    const std::string out = dir.file("o\"u\\t'x\ny");
    const ProgramRun r = mbsplit({"--board", "4x4", "--k=4", "--cell", "5", "--quiet", "--mbcheck",
                                  dir.file("check"), "--out", out});
    EXPECT_EQ(r.status, 1) << r.out << r.err;
    ASSERT_FALSE(r.out.empty());
    EXPECT_EQ(r.out.find('\n'), r.out.size() - 1) << r.out;
    const auto line = nlohmann::ordered_json::parse(r.out, nullptr, false);
    ASSERT_TRUE(line.is_object()) << r.out;
    EXPECT_EQ(line.value("unchecked", ""),
              "mbcheck could not write its line to " + out + "/split.check");
    EXPECT_EQ(line.value("version", ""), toolset::VERSION_LONG);
    EXPECT_EQ(line.value("command", ""), "mbsplit --board 4x4 --k=4 --cell 5 --quiet --mbcheck " +
                                             dir.file("check") + " --out '" +
                                             dir.file("o\"u\\t'\\''x\ny'"));
    // The new members come last, after the figures of the run.
    std::vector<std::string> names;
    for (const auto& m : line.items()) names.push_back(m.key());
    ASSERT_GE(names.size(), 3u);
    EXPECT_EQ(Args(names.end() - 3, names.end()), (Args{"wall", "version", "command"}));
    // The stitched proof's provenance names the version and the same command line.
    const std::string bytes = readFile(out + "/split.proof");
    proof_format::ProofFile f;
    proof_format::ProofError error;
    ASSERT_TRUE(proof_format::decodeProof(reinterpret_cast<const std::uint8_t*>(bytes.data()),
                                          bytes.size(), f, error))
        << error.detail;
    EXPECT_EQ(f.provenance.rfind(std::string("mbsplit ") + toolset::VERSION_LONG + "\n" +
                                     line.value("command", "") + "\nstitched: ",
                                 0),
              0u)
        << f.provenance;
}

// The pids of the children of `pid` whose command name is `comm`.
std::vector<pid_t> childrenNamed(pid_t pid, const std::string& comm) {
    std::vector<pid_t> out;
    for (const auto& e : fs::directory_iterator("/proc")) {
        const std::string n = e.path().filename().string();
        if (n.find_first_not_of("0123456789") != std::string::npos) continue;
        const std::string stat = readFile(e.path().string() + "/stat");
        const std::size_t open = stat.find('('), close = stat.rfind(')');
        if (open == std::string::npos || close == std::string::npos) continue;
        int ppid = 0;
        char state = 0;
        if (std::sscanf(stat.c_str() + close + 1, " %c %d", &state, &ppid) == 2 && ppid == pid &&
            stat.substr(open + 1, close - open - 1) == comm) {
            out.push_back(std::stoi(n));
        }
    }
    return out;
}

// Signals to the driver and its runner. SIGTERM to mbsplit during the check ends the
// checker and the run (128 + 15), with no word of a refusal. GNU parallel killed (-9)
// while a job hangs: mbsplit does not die of SIGPIPE, ends with its summary and the
// frontier, and the orphaned job has ended before mbsplit does.
TEST(Mbsplit, SignalsEndTheChildren) {
    auto startSplit = [](const Args& args) {
        const pid_t pid = ::fork();
        if (pid == 0) {
            std::vector<char*> argv = {const_cast<char*>(MBSPLIT_BIN)};
            for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
            argv.push_back(nullptr);
            const int devnull = ::open("/dev/null", O_RDWR);
            ::dup2(devnull, 0);
            ::dup2(devnull, 1);
            ::execv(MBSPLIT_BIN, argv.data());
            ::_exit(127);
        }
        return pid;
    };
    auto waitFor = [](const std::string& path) {
        for (int i = 0; i < 1200 && !fs::exists(path); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return fs::exists(path);
    };
    auto gone = [](const std::string& pidFile) {
        const std::string text = readFile(pidFile);
        return !fs::exists("/proc/" + text.substr(0, text.find('\n')));
    };
    {
        TempDir dir;
        test_support::writeFile(
            dir.file("check"), "#!/bin/bash\necho $$ > '" + dir.file("check.pid") + ".part'; mv '" +
                                   dir.file("check.pid.part") + "' '" + dir.file("check.pid") +
                                   "'\nexec sleep 300\n");
        fs::permissions(dir.file("check"), fs::perms::owner_all);
        const pid_t pid = startSplit({"--board", "4x4", "--k", "4", "--cell", "5", "--quiet",
                                      "--mbcheck", dir.file("check"), "--out", dir.file("out")});
        ASSERT_TRUE(waitFor(dir.file("check.pid")));
        ::kill(pid, SIGTERM);
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 128 + SIGTERM) << status;
        EXPECT_TRUE(gone(dir.file("check.pid"))) << "the checker outlived the run";
        EXPECT_FALSE(fs::exists(dir.file("out/split.check")));
    }
    {
        TempDir dir;
        const std::string stub =
            standInProver(dir, "echo $$ > '" + dir.file("first/pid.part") + "'; mv '" +
                                   dir.file("first/pid.part") + "' '" + dir.file("first/pid") +
                                   "'; exec sleep 300");
        const pid_t pid = startSplit({"--board", "5x5", "--k", "4", "--cell", "0", "--depth", "0",
                                      "--quiet", "--mbprove", stub, "--out", dir.file("out")});
        ASSERT_TRUE(waitFor(dir.file("first/pid")));
        const std::vector<pid_t> parallel = childrenNamed(pid, "parallel");
        ASSERT_EQ(parallel.size(), 1u);
        ::kill(parallel[0], SIGKILL);
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status;
        EXPECT_TRUE(gone(dir.file("first/pid"))) << "the job outlived the run";
        EXPECT_TRUE(fs::exists(dir.file("out/frontier.txt")));
    }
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

// Answers that fail (every job cut at one call, none may be split) give the start up:
// not proved, neither side's, and the frontier file is written.
TEST(Mbsplit, AStartWhoseAnswersFailIsNotProved) {
    TempDir dir;
    const ProgramRun r =
        mbsplit({"--board", "5x5", "--k", "4", "--cell", "12", "--depth", "1", "--max-depth", "1",
                 "--calls", "1", "--answers-per-node", "2", "--quiet", "--out", dir.file("out")});
    EXPECT_EQ(r.status, 1) << r.out << r.err;
    EXPECT_TRUE(has(r.out, "\"status\":\"failed\"")) << r.out;
    EXPECT_FALSE(has(r.out, "\"winner\"")) << r.out;
    EXPECT_EQ(member(r.out, "cut"), 2) << r.out;
    EXPECT_TRUE(fs::exists(dir.file("out/frontier.txt")));
    EXPECT_FALSE(fs::exists(dir.file("out/split.proof")));
}

// Maker's wins split and stitched into one certificate that mbcheck accepts as Maker's:
// replies all at once (equal ones under the start's symmetries one job), answers one at
// a time until every one the checker asks for is refuted (Maker's two completions: Breaker
// must take one of them), the threat search in process and through mbprove,
// and a start with Maker to move (its top node Maker's winning move). A rerun runs
// nothing (and at depth 1 writes the same proof).
TEST(Mbsplit, MakerWinsAreStitchedIntoOneCertificate) {
    struct Case {
        Args args;
        const char* start;  // mbcheck's f and g
        int jobs;           // -1: not compared
    };
    const Args five = {"--board", "5x5", "--k", "4", "--quiet", "--limit", "30", "--jobs", "4"};
    const Case cases[] = {
        {{"--cell", "c3", "--depth", "1", "--every-reply"}, "\"f\":12,\"g\":-1", 5},
        // Two answers tried, both refuted: the others at once.
        {{"--cell", "c3", "--depth", "2", "--answers-per-node", "2"}, "\"f\":12,\"g\":-1", -1},
        {{"--cell", "b2", "--depth", "2", "--every-reply", "--eager", "1"}, "\"f\":6,\"g\":-1", -1},
        {{"--position", "maker=a1,b1,c1,a2,a3 breaker=d4,e4,d5,e5 tomove=breaker", "--depth", "1"},
         "\"f\":-1,\"g\":-1",
         2},
        // The same two plies deep: Maker completes his line above the frontier, no job.
        {{"--position", "maker=a1,b1,c1,a2,a3 breaker=d4,e4,d5,e5 tomove=breaker", "--depth", "2",
          "--every-reply"},
         "\"f\":-1,\"g\":-1",
         0},
        {{"--cell", "c3", "--depth", "1", "--search", "threat"}, "\"f\":12,\"g\":-1", 5},
        {{"--cell", "c3", "--depth", "1", "--search", "threat", "--threat-space", "1",
          "--threat-depth", "4", "--mbprove", MBPROVE_BIN},
         "\"f\":12,\"g\":-1",
         5},
        {{"--position", "maker=c3 breaker=b2 tomove=maker", "--depth", "2", "--every-reply"},
         "\"f\":-1,\"g\":-1",
         -1},
        // Jobs cut at two calls and split again, down to positions the reduction would
        // change (split for Maker's win only); the replies of a1 that the diagonal maps onto
        // others are their images, subtrees and all.
        {{"--board", "4x4", "--k", "3", "--cell", "a1", "--depth", "1", "--every-reply", "--calls",
          "2", "--quiet", "--jobs", "4"},
         "\"f\":0,\"g\":-1",
         -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(test_support::describeArgs(c.args));
        TempDir dir;
        Args args = five;
        if (c.args[0] == "--board") args.clear();
        args.insert(args.end(), c.args.begin(), c.args.end());
        args.insert(args.end(), {"--out", dir.file("out")});
        const ProgramRun r = mbsplit(args);
        EXPECT_EQ(r.status, 0) << r.out << r.err;
        EXPECT_TRUE(has(r.out, "\"status\":\"proved\",\"winner\":\"maker\",\"checked\":true"))
            << r.out;
        if (c.jobs >= 0) {
            EXPECT_EQ(member(r.out, "jobs"), c.jobs) << r.out;
        }
        EXPECT_EQ(member(r.out, "provedJobs") + member(r.out, "refuted") + member(r.out, "cut"),
                  member(r.out, "jobs"));
        const std::string check = readFile(dir.file("out/split.check"));
        EXPECT_TRUE(has(check, "\"valid\":true")) << check;
        EXPECT_TRUE(has(check, std::string(c.start) + ",\"board\":\"" +
                                   (args[1] == "4x4" ? "4x4\",\"k\":3," : "5x5\",\"k\":4,")))
            << check;
        if (args[1] == "4x4") {
            EXPECT_GT(member(r.out, "cut"), 0) << r.out;
        }
        EXPECT_TRUE(has(check, "\"winner\":\"maker\"")) << check;
        EXPECT_FALSE(fs::exists(dir.file("out/frontier.txt")));
        const std::string proof = readFile(dir.file("out/split.proof"));
        const ProgramRun again = mbsplit(args);
        EXPECT_EQ(again.status, 0) << again.out << again.err;
        EXPECT_EQ(member(again.out, "ran"), 0) << again.out;
        // At depth 1 the tree does not depend on the order in which results come.
        if (c.jobs >= 0) {
            EXPECT_TRUE(readFile(dir.file("out/split.proof")) == proof);
        }
    }
}

// A job whose kept proof of Maker's win is another job's (of another position) or is cut
// short is run again, and only those; the proof is Maker's as before.
TEST(Mbsplit, AJobWithAnotherPositionsCertificateIsRunAgain) {
    TempDir dir;
    const Args args = {"--board", "5x5", "--k",           "4",       "--cell", "c3",
                       "--depth", "1",   "--every-reply", "--quiet", "--out",  dir.file("out")};
    ASSERT_EQ(mbsplit(args).status, 0);
    const std::string jobs = dir.file("out/jobs/");
    fs::copy_file(jobs + "0001.proof", jobs + "0000.proof", fs::copy_options::overwrite_existing);
    fs::resize_file(jobs + "0002.proof", fs::file_size(jobs + "0002.proof") / 2);
    const ProgramRun r = mbsplit(args);
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_TRUE(has(r.out, "\"status\":\"proved\",\"winner\":\"maker\",\"checked\":true")) << r.out;
    EXPECT_EQ(member(r.out, "ran"), 2) << r.out;
}

// Breaker's first answer refuted (Maker wins after a1, b1), a later one proved: the
// refutation is set aside and the proof is Breaker's, as before. Every reply at once
// (4x5, b2), the first one proved is the answer.
TEST(Mbsplit, ARefutedAnswerBesideAProvedOneGivesBreakersProof) {
    const Args cases[] = {
        {"--board", "5x5", "--k", "4", "--cell", "a1", "--answer", "b1", "--depth", "2"},
        {"--board", "4x5", "--k", "4", "--cell", "b2", "--depth", "1", "--every-reply"},
    };
    for (const Args& c : cases) {
        SCOPED_TRACE(test_support::describeArgs(c));
        TempDir dir;
        Args args = c;
        args.insert(args.end(), {"--quiet", "--jobs", "4", "--out", dir.file("out")});
        const ProgramRun r = mbsplit(args);
        expectCheckedProof(dir.file("out"), r);
        EXPECT_FALSE(has(r.out, "\"winner\"")) << r.out;
        EXPECT_TRUE(has(r.out, "\"answer\":\"")) << r.out;
        EXPECT_FALSE(has(r.out, "\"answer\":\"b1\"")) << r.out;
        EXPECT_TRUE(has(readFile(dir.file("out/split.check")), "\"winner\":\"breaker\""));
    }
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
        {{"--cell", "49"}, "--cell: cell \"49\" lies off the 7x7 board"},
        {{"--cell", "3", "--position", "maker=a1"}, "--cell and --position do not go together"},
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
        {{"--cell", "3", "--scheduler", "pbs"}, "--scheduler"},
        {{"--cell", "3", "--slurm-args", "--time 5"}, "go with --scheduler slurm"},
        {{"--cell", "3", "--scheduler", "slurm", "--sshlogin", "box"},
         "go with --scheduler parallel"},
        {{"--cell", "3", "--retries", "-1"}, "--retries"},
        {{"--cell", "3", "--job-timeout", "0"}, "--job-timeout"},
        {{"--cell", "3", "--threat-space", "2"}, "go with --search threat"},
        {{"--cell", "3", "--search", "threat", "--threat-depth", "2"},
         "--threat-depth goes with --threat-space"},
        {{"--cell", "3", "--search", "threats"}, "--search"},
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
