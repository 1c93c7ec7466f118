// mbtheorem's runs through the jobs' runner that mbsplit uses (split/runner.h), so that
// both of its back ends, GNU parallel (local cores, ssh logins) and Slurm job arrays,
// serve the race of Breaker's answers and the plain runs alike.
//
// A run is (group, first cell, answer or none); each is one mbtheorem-job --run in the
// output folder, which writes the run's report and standard error there and races the
// other runs of its group through the folder's mark .won-GROUP. The driver keeps at most
// `slots` runs of a group and `groups` groups under way, starts a group's next run as one
// ends and none once the group has a proof, and settles each run's files as it ends:
// cell-FF[-GG].json (its report), .stopped (its race stopped it) or .failed (one line:
// what happened; a run the runner lost is retried, then failed, and never a result).
#pragma once

#include <csignal>
#include <string>
#include <vector>

#include "runner.h"

namespace theorem_runs {

struct PlannedRun {
    int group = 0;    // the race it belongs to (a cell, or a class's representative)
    int cell = 0;     // Maker's first cell
    int answer = -1;  // Breaker's answer; -1: the cell alone
};

struct DriverSettings {
    std::string dir;                   // the output folder, absolute
    std::string job;                   // mbtheorem-job, absolute
    std::vector<std::string> program;  // the prover's command, with %1%..%4% (see race_job.cpp)
    std::string scheduler = "parallel";
    split::RunnerSettings runner;  // jobs, logins, Slurm options, job timeout
    int slots = 1;                 // runs of one group at once
    int groups = 0;                // groups under way at once; 0: all
    int retries = 2;               // a lost run is run again this many times
    bool race = true;              // a proof ends its group; otherwise every run is made
    bool quiet = false;
    std::string what = "cell";  // a group in the progress lines: "cell" or "class"
};

struct DriverResult {
    std::vector<std::string> winners;  // per group with a proof: "GROUP BASE" (its run's files)
    std::string failure;               // the runner failed: why (its unsettled runs are failed)
};

// Runs `runs` (in order within each group) and settles their files; false when the runner
// could not start, with `error`. `stop` is set by a signal: the runs under way are ended.
bool runAll(const DriverSettings& s, const std::vector<PlannedRun>& runs, DriverResult& result,
            std::string& error, const volatile std::sig_atomic_t* stop);

// A run's story from its status: empty for 0 and 1 (a prover's verdicts).
std::string failureOf(int status);

}  // namespace theorem_runs
