// mbtheorem --split with the jobs as Slurm job arrays on a one-node cluster of the test's
// own (tools/slurm-cluster.sh): two classes of 7x7 certified, each proof accepted by
// mbcheck for its first cell, the jobs allocated by the controller.
#include <gtest/gtest.h>

#include <string>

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

}  // namespace
