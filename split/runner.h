// The jobs' runner: one GNU parallel for the whole run, fed job lines as the plan makes
// them and reporting each finished job by a line of its own, so that the cores (or the
// logins) stay busy while the tree grows. Each job is `mbsplit run-job` in the output
// folder, which over ssh logins is a folder the machines share at the same path (or,
// with returnFiles, a remote working folder whose files come back with GNU parallel's
// --return).
#pragma once

#include <sys/types.h>

#include <csignal>
#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

namespace split {

struct RunnerSettings {
    std::string dir;               // the output folder, GNU parallel's working folder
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
};

class Runner {
  public:
    ~Runner();
    bool start(const RunnerSettings& s, std::string& error);
    void submit(const std::string& id, const std::string& position);
    // Waits for the next finished job and gives its id; false when GNU parallel ended or
    // failed, or when `*stop` became set (with a message).
    bool next(std::string& id, std::string& error, const volatile std::sig_atomic_t* stop);
    // Ends GNU parallel: when nothing runs, by closing its input; otherwise it is stopped
    // together with its jobs. Returns its exit status.
    int finish(bool stopRunning);

  private:
    bool pump(std::string& error);

    pid_t pid_ = -1;
    int in_ = -1, out_ = -1;
    std::string pending_;  // job lines not yet taken by GNU parallel
    std::string read_;     // output not yet split into lines
    bool heartbeatDue_ = false;
    std::ofstream joblog_;  // DIR/joblog, GNU parallel's job log
    static constexpr int HEARTBEAT_MS = 500;
};

}  // namespace split
