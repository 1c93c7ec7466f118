// mbtheorem's runs as Slurm job arrays on a one-node cluster of the test's own
// (tools/slurm-cluster.sh), in every mode: the split of two classes of 7x7 certified, the
// race of Breaker's answers certified with an array task cancelled mid-run (its run lost,
// run again, and the class proved), and the plain search; each proof accepted by mbcheck
// for its first cell, the jobs allocated by the controller, nothing left queued.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/run_program.h"
#include "support/slurm_cluster.h"

namespace {

using test_support::ProgramRun;
using test_support::readFile;

TEST(TheoremSlurm, SplitClassesAreCertifiedThroughSlurm) {
    test_support::SlurmCluster cluster;
    if (!cluster.skipReason.empty()) GTEST_SKIP() << cluster.skipReason;
    ASSERT_TRUE(cluster.error.empty()) << cluster.error;
    const test_support::TempDir dir;
    const ProgramRun r = test_support::runProgram(
        MBTHEOREM_SCRIPT, {"--split", "--certify", "--depth", "2", "--scheduler", "slurm",
                           "--classes", "3,24", "--quiet", "--out", dir.file("out")});
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_NE(r.out.find("certificates: 2 of 2 proofs valid (mbcheck)"), std::string::npos)
        << r.out;
    const std::string checker = std::string(BUILD_DIR) + "/proof/mbcheck";
    for (const char* cell : {"03", "24"}) {
        const ProgramRun check = test_support::runProgram(
            checker, {dir.file(std::string("out/cell-") + cell + ".proof")});
        EXPECT_EQ(check.status, 0) << check.out;
        EXPECT_NE(check.out.find("\"f\":" + std::to_string(std::stoi(cell)) + ",\"g\":-1"),
                  std::string::npos)
            << check.out;
    }
    EXPECT_GE(cluster.jobsFinished(), 10);
    EXPECT_EQ(cluster.queue(), "");
}

// Every proof of the folder is accepted by mbcheck for its first cell.
void expectCertified(const test_support::TempDir& dir, const std::vector<const char*>& cells) {
    const std::string checker = std::string(BUILD_DIR) + "/proof/mbcheck";
    for (const char* cell : cells) {
        const ProgramRun check = test_support::runProgram(
            checker, {dir.file(std::string("out/cell-") + cell + ".proof")});
        EXPECT_EQ(check.status, 0) << check.out;
        EXPECT_NE(check.out.find("\"f\":" + std::to_string(std::stoi(cell)) + ","),
                  std::string::npos)
            << check.out;
    }
}

TEST(TheoremSlurm, TheRaceAndThePlainRunsGoThroughSlurm) {
    test_support::SlurmCluster cluster;
    if (!cluster.skipReason.empty()) GTEST_SKIP() << cluster.skipReason;
    ASSERT_TRUE(cluster.error.empty()) << cluster.error;
    const test_support::TempDir dir;
    // The proof writer's first run cancels its own array task, as a node lost would end
    // it; every other run is mbprove's.
    const std::string stub = dir.file("prover");
    test_support::writeFile(stub, "#!/bin/bash\nif mkdir '" + dir.file("first") +
                                      "' 2>/dev/null; then scancel "
                                      "\"${SLURM_ARRAY_JOB_ID}_${SLURM_ARRAY_TASK_ID}\"; "
                                      "exec sleep 60; fi\nexec '" +
                                      BUILD_DIR + "/proof/mbprove' \"$@\"\n");
    std::filesystem::permissions(stub, std::filesystem::perms::owner_all);
    ProgramRun r = test_support::runProgram(
        MBTHEOREM_SCRIPT,
        {"--certify", "--scheduler", "slurm", "--classes", "3,24", "--answers", "2", "--limit",
         "60", "--quiet", "--mbprove", stub, "--out", dir.file("out")});
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_NE(r.out.find("certificates: 2 of 2 proofs valid (mbcheck)"), std::string::npos)
        << r.out;
    EXPECT_TRUE(std::filesystem::exists(dir.file("first")));
    expectCertified(dir, {"03", "24"});
    const int raced = cluster.jobsFinished();
    EXPECT_GE(raced, 3);
    EXPECT_EQ(cluster.queue(), "");

    r = test_support::runProgram(
        MBTHEOREM_SCRIPT, {"--strategy", "search", "--scheduler", "slurm", "--classes", "24,9",
                           "--quiet", "--out", dir.file("plain")});
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_NE(r.out.find("2 of 2 chosen classes proved"), std::string::npos) << r.out;
    EXPECT_GE(cluster.jobsFinished(), raced + 2);
    EXPECT_EQ(cluster.queue(), "");
}

}  // namespace
