// A one-node Slurm cluster of the test's own (tools/slurm-cluster.sh) in a scratch folder:
// started by the constructor, stopped by the destructor. SLURM_CONF is set for the test's
// process (and so for the programs it starts) while the cluster runs. `skipReason` is
// non-empty when Slurm's programs are not installed; `error` when they are but the
// cluster did not come up.
#pragma once

#include <sys/wait.h>

#include <cstdlib>
#include <fstream>
#include <string>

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
    // squeue's lines for the jobs still queued or running.
    std::string queue() const {
        return runProgram("/usr/bin/env", {"squeue", "-h", "-o", "%i %T"}).out;
    }

    std::string skipReason, error;

  private:
    static std::string script() {
        const std::string here = __FILE__;
        return here.substr(0, here.rfind('/')) + "/../../tools/slurm-cluster.sh";
    }
    TempDir dir_;
    std::string conf_;
    bool up_ = false;
};

}  // namespace test_support
