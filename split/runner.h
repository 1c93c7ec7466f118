// The jobs' runner: the driver hands it jobs (a number and a position) as the plan makes
// them and learns from it, job by job, that a job ended, however it ended. Each job is
// `mbsplit run-job` in the output folder, which writes the job's files there (or, over ssh
// with returnFiles, in a remote working folder whose files come back). Two back ends:
// GNU parallel over the local cores or ssh logins (runner_parallel.cpp), and Slurm job
// arrays on a cluster whose nodes share the output folder (runner_slurm.cpp).
#pragma once

#include <spawn.h>
#include <sys/types.h>

#include <csignal>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace split {

struct RunnerSettings {
    std::string dir;               // the output folder (absolute), where the jobs run
    std::string self;              // this program, at a path valid on every machine
    std::string mbprove;           // empty: the engine in the job's own process
    std::uint64_t memoryMB = 0;    // each job's memory bound
    std::string search = "fixed";  // the jobs' search
    std::string board;             // "8x8"
    int k = 5;
    double limit = 60;
    std::int64_t calls = 0;  // each job's call budget (0: none)
    int jobs = 0;            // jobs at once per machine; 0: GNU parallel's default (one per core)
    std::vector<std::string> sshlogins;
    std::string sshloginfile;
    bool quiet = false;        // GNU parallel's own messages go to DIR/parallel.err
    bool returnFiles = false;  // over ssh: copy the job files back instead of a shared folder
    // Slurm: sbatch's own options (partition, account, time, memory), split at blanks,
    // and the jobs each array task runs one after the other.
    std::vector<std::string> slurmArgs;
    int slurmBatch = 4;
    // The store of proved positions the jobs share (empty: none) and its bound in MB, and
    // the slot pool whose slots bound the provers of every run sharing it (empty: none).
    std::string store;
    std::uint64_t storeMB = 0;
    std::int64_t partRecords = 0;  // a cut job's parts kept in the store (0: none)
    std::string pool;
    // GNU parallel: a job running longer than this many seconds (a login that hangs) is
    // ended and fails.
    double jobTimeout = 0;
    // The job's command before its `--id ID --position P`, for a driver whose jobs are not
    // mbsplit's (mbtheorem's runs); empty: `self run-job` with the settings above.
    std::vector<std::string> command;
};

// How a job ended, as the runner saw it.
struct JobEnd {
    std::string id;      // the job's number, as submitted
    std::string where;   // the login or node it ran on; empty: this machine
    int status = -1;     // run-job's exit status (128 + n: killed by signal n); -1: unknown
    std::string lost;    // non-empty: the runner lost it (why), run-job's status is unknown
    double seconds = 0;  // how long it ran, where the runner says
};

class JobRunner {
  public:
    virtual ~JobRunner() = default;
    virtual bool start(const RunnerSettings& s, std::string& error) = 0;
    virtual void submit(const std::string& id, const std::string& position) = 0;
    // Waits for the next finished job; false when the runner ended or failed, or when
    // `*stop` became set (with a message).
    virtual bool next(JobEnd& end, std::string& error, const volatile std::sig_atomic_t* stop) = 0;
    // Ends the runner: when nothing runs, at once; otherwise its jobs are stopped (and,
    // on a cluster, cancelled). Every process it started has ended when this returns.
    virtual int finish(bool stopRunning) = 0;
};

// "parallel" or "slurm"; null for another name.
std::unique_ptr<JobRunner> makeRunner(const std::string& scheduler);

// The command of one job without its number and position (`--id ID --position P` follow),
// run in `dir` (the output folder, or "." in a remote working folder).
std::vector<std::string> jobCommand(const RunnerSettings& s, const std::string& dir);

// Runs `program args...` with its output to `outPath` (or /dev/null), its standard error
// to `errPath` (or this process's), waits for it and gives its exit status (128 + n for
// signal n, 127 when it could not be started); with `output`, the output is read back
// (at most 1 MiB).
int runCommand(const std::vector<std::string>& args, std::string* output,
               const std::string& errPath = "");

// Spawn attributes under which a child starts with SIGPIPE at its default (this process
// ignores it, and an ignored signal would pass to the child through exec).
struct ChildSignals {
    ChildSignals();
    ~ChildSignals();
    ChildSignals(const ChildSignals&) = delete;
    ChildSignals& operator=(const ChildSignals&) = delete;
    posix_spawnattr_t attr;
};

// Ends every child process this process still has (orphans of a runner that was killed,
// adopted because this process is their subreaper), SIGTERM then SIGKILL, and reaps them.
void endChildren();

}  // namespace split
