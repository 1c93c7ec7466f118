// A one-node Slurm cluster of the test's own (tools/slurm-cluster.sh) in a scratch folder:
// started by the constructor, stopped by the destructor. SLURM_CONF is set for the test's
// process (and so for the programs it starts) while the cluster runs. `skipReason` is
// non-empty when Slurm's programs are not installed; `error` when they are but the
// cluster did not come up.
#pragma once

#include <sys/wait.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "support/run_program.h"

namespace test_support {

class SlurmCluster {
  public:
    SlurmCluster() {
        for (const char* p : {"munged", "slurmctld", "slurmd", "sbatch", "squeue", "scancel"}) {
            const std::string probe =
                std::string("command -v ") + p + " >/dev/null 2>&1 || test -x /usr/sbin/" + p;
            if (std::system(probe.c_str()) != 0) {
                skipReason = std::string("Slurm is not installed (no ") + p +
                             "; Debian: munge slurmctld slurmd slurm-client)";
                return;
            }
        }
        const ProgramRun r = runProgram(script(), {"start", dir_.file("c"), "4"});
        if (r.status != 0) {
            error = "the cluster did not start: " + r.err;
            return;
        }
        conf_ = dir_.file("c/slurm.conf");
        ::setenv("SLURM_CONF", conf_.c_str(), 1);
        up_ = true;
    }
    ~SlurmCluster() {
        if (up_) {
            runProgram(script(), {"stop", dir_.file("c")});
            ::unsetenv("SLURM_CONF");
        }
    }
    SlurmCluster(const SlurmCluster&) = delete;
    SlurmCluster& operator=(const SlurmCluster&) = delete;

    // The jobs the controller allocated and finished so far (its job completion log).
    int jobsFinished() const {
        std::ifstream in(dir_.file("c/jobcomp.log"));
        int n = 0;
        for (std::string line; std::getline(in, line);) n += !line.empty();
        return n;
    }
    // squeue's lines for the jobs still queued or running. A job whose every task has ended
    // can stay listed as COMPLETING while the node cleans up after it: while every line
    // listed is such a job the queue is read again, for up to 60 s, so that a job that
    // finished is not taken for one left behind. Any other state is returned at once.
    std::string queue() const {
        std::string listed = squeue();
        for (int i = 0; i < 300 && onlyCompleting(listed); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            listed = squeue();
        }
        return listed;
    }

    std::string skipReason, error;

  private:
    static std::string squeue() {
        return runProgram("/usr/bin/env", {"squeue", "-h", "-o", "%i %T"}).out;
    }
    // Whether `listed` names at least one job and every job it names is COMPLETING.
    static bool onlyCompleting(const std::string& listed) {
        std::istringstream in(listed);
        bool any = false;
        for (std::string id, state; in >> id >> state;) {
            if (state != "COMPLETING") return false;
            any = true;
        }
        return any;
    }
    static std::string script() { return TEST_SUPPORT_SLURM_CLUSTER; }
    TempDir dir_;
    std::string conf_;
    bool up_ = false;
};

}  // namespace test_support
