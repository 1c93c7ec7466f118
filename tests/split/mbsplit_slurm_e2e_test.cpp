// mbsplit's jobs as Slurm job arrays on a one-node cluster of the test's own
// (tools/slurm-cluster.sh): a 7x7 split whose array task is cancelled mid-run (its jobs
// run again, the start proved), and a run stopped by a signal (its jobs cancelled, nothing
// left queued) that the same command resumes.
#include <fcntl.h>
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
#include "support/slurm_cluster.h"

namespace fs = std::filesystem;
using test_support::ProgramRun;
using test_support::readFile;
using test_support::TempDir;

namespace {

using Args = std::vector<std::string>;

long long member(const std::string& line, const std::string& key) {
    const std::size_t at = line.find("\"" + key + "\":");
    return at == std::string::npos ? -1 : std::stoll(line.substr(at + key.size() + 3));
}

bool has(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// A stand-in prover: the first job it is started for runs the bash line `first`, every
// other job runs mbsplit's own prover.
std::string standInProver(const TempDir& dir, const std::string& first) {
    const std::string stub = dir.file("prover");
    test_support::writeFile(stub, "#!/bin/bash\nif mkdir '" + dir.file("first") +
                                      "' 2>/dev/null; then " + first + "; fi\nexec '" +
                                      MBSPLIT_BIN + "' prove \"$@\"\n");
    fs::permissions(stub, fs::perms::owner_all);
    return stub;
}

void expectCheckedProof(const std::string& dir, const ProgramRun& r) {
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_TRUE(has(r.out, "\"status\":\"proved\",\"checked\":true")) << r.out;
    const ProgramRun check = test_support::runProgram(MBCHECK_BIN, {dir + "/split.proof"});
    EXPECT_EQ(check.status, 0) << check.out;
    EXPECT_TRUE(has(check.out, "\"f\":3,\"g\":-1")) << check.out;
}

class MbsplitSlurm : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!cluster_.skipReason.empty()) GTEST_SKIP() << cluster_.skipReason;
        ASSERT_TRUE(cluster_.error.empty()) << cluster_.error;
    }
    test_support::SlurmCluster cluster_;
    TempDir dir_;
};

// The first job cancels its own array task (as a node lost or a time limit would end
// it): the task's jobs left no result, run again within the retries, and the start is
// proved; the controller ran the jobs as array tasks, several jobs each.
TEST_F(MbsplitSlurm, AKilledTaskIsRunAgainAndTheStartProved) {
    const std::string stub = standInProver(
        dir_, "scancel \"${SLURM_ARRAY_JOB_ID}_${SLURM_ARRAY_TASK_ID}\"; exec sleep 60");
    const ProgramRun r = test_support::runProgram(
        MBSPLIT_BIN, {"--cell", "3", "--depth", "2", "--scheduler", "slurm", "--slurm-batch", "4",
                      "--slurm-args", "--job-name mbsplit-test", "--quiet", "--mbprove", stub,
                      "--out", dir_.file("out")});
    expectCheckedProof(dir_.file("out"), r);
    EXPECT_TRUE(has(r.err, "ended before it ran the job")) << r.err;
    EXPECT_TRUE(has(r.err, "running it again (1 of 2)")) << r.err;
    EXPECT_EQ(member(r.out, "failedJobs"), 0) << r.out;
    EXPECT_EQ(member(r.out, "jobs"), 47) << r.out;
    // 47 jobs, 4 a task: 12 tasks, and one more for the cancelled task's jobs.
    EXPECT_GE(cluster_.jobsFinished(), 13);
    EXPECT_EQ(cluster_.queue(), "");
}

// SIGTERM while a job hangs: mbsplit cancels its array jobs (nothing is left queued or
// running, the hanging prover ends) and ends 128 + 15; the same command resumes from the
// jobs that finished.
TEST_F(MbsplitSlurm, AStoppedRunCancelsItsJobsAndResumes) {
    const std::string stub = standInProver(dir_, "echo $$ > '" + dir_.file("pid.part") + "'; mv '" +
                                                     dir_.file("pid.part") + "' '" +
                                                     dir_.file("pid") + "'; exec sleep 300");
    const Args args = {MBSPLIT_BIN, "--cell",        "3", "--depth", "2",     "--scheduler",
                       "slurm",     "--slurm-batch", "4", "--quiet", "--out", dir_.file("out")};
    Args first = args;
    first.insert(first.end(), {"--mbprove", stub});
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        std::vector<char*> argv;
        for (const std::string& a : first) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        const int devnull = ::open("/dev/null", O_RDWR);
        ::dup2(devnull, 0);
        ::dup2(devnull, 1);
        ::execv(MBSPLIT_BIN, argv.data());
        ::_exit(127);
    }
    auto finished = [&] {
        int n = 0;
        if (!fs::exists(dir_.file("out/jobs"))) return 0;
        for (const auto& e : fs::directory_iterator(dir_.file("out/jobs"))) {
            n += e.path().extension() == ".json";
        }
        return n;
    };
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < deadline &&
           (!fs::exists(dir_.file("pid")) || finished() < 8)) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    const int done = finished();
    ASSERT_GE(done, 8);
    ::kill(pid, SIGTERM);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 128 + SIGTERM) << status;
    std::string queue = "?";
    for (int i = 0; i < 100 && !queue.empty(); ++i) {
        queue = cluster_.queue();
        if (!queue.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    EXPECT_EQ(queue, "") << "jobs left on the cluster";
    const std::string hung =
        "/proc/" + readFile(dir_.file("pid")).substr(0, readFile(dir_.file("pid")).find('\n'));
    for (int i = 0; i < 100 && fs::exists(hung); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    EXPECT_FALSE(fs::exists(hung)) << "the hanging prover outlived its cancelled task";

    const ProgramRun r = test_support::runProgram(MBSPLIT_BIN, Args(args.begin() + 1, args.end()));
    expectCheckedProof(dir_.file("out"), r);
    EXPECT_LE(member(r.out, "ran"), member(r.out, "jobs") - done) << r.out;
}

}  // namespace
