#include "runner.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>

#include "runner_slurm.h"

extern char** environ;

namespace split {

namespace {

std::string number(double v) {
    char text[64];
    std::snprintf(text, sizeof text, "%.17g", v);
    return text;
}

// The pids of this process's children, from /proc.
std::vector<pid_t> children() {
    std::vector<pid_t> out;
    const pid_t self = ::getpid();
    DIR* d = ::opendir("/proc");
    if (d == nullptr) return out;
    while (const dirent* e = ::readdir(d)) {
        if (e->d_name[0] < '1' || e->d_name[0] > '9') continue;
        std::ifstream stat(std::string("/proc/") + e->d_name + "/stat");
        std::string line;
        std::getline(stat, line);
        const std::size_t close = line.rfind(')');
        if (close == std::string::npos) continue;
        char state = 0;
        int ppid = 0;
        if (std::sscanf(line.c_str() + close + 1, " %c %d", &state, &ppid) == 2 && ppid == self) {
            out.push_back(static_cast<pid_t>(std::atoi(e->d_name)));
        }
    }
    ::closedir(d);
    return out;
}

// GNU parallel, fed job lines on its standard input and reporting each finished job by
// its job log line on its standard output.
class ParallelRunner final : public JobRunner {
  public:
    ~ParallelRunner() override {
        if (pid_ > 0) finish(true);
    }
    bool start(const RunnerSettings& s, std::string& error) override;
    void submit(const std::string& id, const std::string& position) override {
        pending_ += id + "\t" + position + "\n";
    }
    bool next(JobEnd& end, std::string& error, const volatile std::sig_atomic_t* stop) override;
    int finish(bool stopRunning) override;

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

bool ParallelRunner::start(const RunnerSettings& s, std::string& error) {
    // A job runs at most its limit, then writes its files; one that runs far longer (a
    // login that hangs, a machine that stopped) is ended and counts as failed.
    const double timeout = s.jobTimeout;
    std::vector<std::string> args = {"parallel", "--will-cite", "-q", "--colsep",
                                     "\t",       "--joblog",    "-"};
    // With a slot pool a job may wait for its slot as long as the other runs keep them:
    // the timeout (a login that hangs) is for jobs over ssh, which take no pool.
    if (timeout > 0) args.insert(args.end(), {"--timeout", number(timeout)});
    if (s.jobs > 0) args.insert(args.end(), {"-j", std::to_string(s.jobs)});
    const bool remote = !s.sshlogins.empty() || !s.sshloginfile.empty();
    for (const std::string& l : s.sshlogins) args.insert(args.end(), {"--sshlogin", l});
    if (!s.sshloginfile.empty()) args.insert(args.end(), {"--sshloginfile", s.sshloginfile});
    // Over ssh the jobs run in the output folder itself, which the machines share at the
    // same path, or, with returnFiles, in a remote working folder whose job files GNU
    // parallel copies back (rsync on both ends).
    const bool copyBack = remote && s.returnFiles;
    if (copyBack) {
        args.insert(args.end(), {"--workdir", "...", "--cleanup"});
        for (const char* ext : {".proof", ".json", ".err", ".usage"}) {
            args.insert(args.end(), {"--return", std::string("jobs/{1}") + ext});
        }
    }
    const std::vector<std::string> job = jobCommand(s, copyBack ? "." : s.dir);
    args.insert(args.end(), job.begin(), job.end());
    args.insert(args.end(), {"--id", "{1}", "--position", "{2}"});
    int inPipe[2], outPipe[2];
    if (::pipe2(inPipe, O_CLOEXEC) != 0) {
        error = std::string("cannot make a pipe: ") + std::strerror(errno);
        return false;
    }
    if (::pipe2(outPipe, O_CLOEXEC) != 0) {
        error = std::string("cannot make a pipe: ") + std::strerror(errno);
        ::close(inPipe[0]);
        ::close(inPipe[1]);
        return false;
    }
    // Jobs left behind by a GNU parallel that dies are adopted by this process, which
    // ends them (endChildren) before it lets the folder go.
    ::prctl(PR_SET_CHILD_SUBREAPER, 1);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, inPipe[0], 0);
    posix_spawn_file_actions_adddup2(&fa, outPipe[1], 1);
    if (s.quiet) {
        posix_spawn_file_actions_addopen(&fa, 2, (s.dir + "/parallel.err").c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0666);
    }
    posix_spawn_file_actions_addchdir_np(&fa, s.dir.c_str());
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    const ChildSignals sig;
    const int rc = ::posix_spawnp(&pid_, "parallel", &fa, &sig.attr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&fa);
    ::close(inPipe[0]);
    ::close(outPipe[1]);
    in_ = inPipe[1];
    out_ = outPipe[0];
    if (rc != 0) {
        pid_ = -1;
        error = std::string("cannot start GNU parallel: ") + std::strerror(rc);
        return false;
    }
    ::fcntl(in_, F_SETFL, ::fcntl(in_, F_GETFL) | O_NONBLOCK);
    joblog_.open(s.dir + "/joblog", std::ios::app);
    return true;
}

bool ParallelRunner::pump(std::string& error) {
    // GNU parallel takes stock of finished jobs only between input lines: while it waits
    // for input with a core free, a finished job is not reported. A heartbeat line (a job
    // that does nothing) every half second keeps it taking stock.
    if (pending_.empty() && in_ >= 0 && heartbeatDue_) pending_ = "-\t-\n";
    heartbeatDue_ = false;
    pollfd fds[2] = {{out_, POLLIN, 0}, {in_, POLLOUT, 0}};
    const nfds_t n = pending_.empty() || in_ < 0 ? 1 : 2;
    const int ready = ::poll(fds, n, HEARTBEAT_MS);
    if (ready == 0) heartbeatDue_ = true;
    if (ready < 0) {
        if (errno == EINTR) return true;
        error = std::string("cannot wait for GNU parallel: ") + std::strerror(errno);
        return false;
    }
    if (n == 2 && (fds[1].revents & (POLLOUT | POLLERR | POLLHUP))) {
        const ssize_t w = ::write(in_, pending_.data(), pending_.size());
        if (w > 0) pending_.erase(0, static_cast<std::size_t>(w));
        if (w < 0 && errno != EAGAIN && errno != EINTR) {
            error = std::string("GNU parallel stopped taking jobs: ") + std::strerror(errno);
            return false;
        }
    }
    if (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) {
        char buf[4096];
        const ssize_t r = ::read(out_, buf, sizeof buf);
        if (r == 0) {
            error = "GNU parallel ended";
            return false;
        }
        if (r < 0 && errno != EINTR) {
            error = std::string("cannot read from GNU parallel: ") + std::strerror(errno);
            return false;
        }
        if (r > 0) read_.append(buf, static_cast<std::size_t>(r));
    }
    return true;
}

bool ParallelRunner::next(JobEnd& end, std::string& error, const volatile std::sig_atomic_t* stop) {
    for (;;) {
        if (*stop) {
            error = "stopped by a signal";
            return false;
        }
        const std::size_t nl = read_.find('\n');
        if (nl != std::string::npos) {
            const std::string line = read_.substr(0, nl);
            read_.erase(0, nl + 1);
            // GNU parallel's job log comes on its standard output, a line per job that
            // ended, however it ended (a job killed by a signal too): Seq, Host,
            // Starttime, JobRuntime, Send, Receive, Exitval, Signal, Command, the job's
            // number in its command. Other lines (the jobs' own output) are dropped.
            const bool logLine = !line.empty() && (line.rfind("Seq\t", 0) == 0 ||
                                                   (line[0] >= '0' && line[0] <= '9'));
            if (!logLine) continue;
            const std::size_t at = line.find(" --id ");
            const std::size_t from = at + 6, to = line.find(' ', from);
            const std::string id =
                at == std::string::npos
                    ? ""
                    : line.substr(from, to == std::string::npos ? std::string::npos : to - from);
            if (id != "-") joblog_ << line << '\n' << std::flush;  // heartbeats not logged
            if (id.empty() || id.find_first_not_of("0123456789") != std::string::npos) continue;
            std::vector<std::string> col;
            std::size_t p = 0;
            for (int i = 0; i < 8; ++i) {
                const std::size_t tab = line.find('\t', p);
                col.push_back(line.substr(p, tab == std::string::npos ? tab : tab - p));
                p = tab == std::string::npos ? line.size() : tab + 1;
            }
            end = JobEnd();
            end.id = id;
            end.where = col[1] == ":" ? "" : col[1];
            const int exitval = std::atoi(col[6].c_str()), signal = std::atoi(col[7].c_str());
            end.status = signal != 0 ? 128 + signal : exitval;
            end.seconds = std::atof(col[3].c_str());
            return true;
        }
        if (!pump(error)) return false;
    }
}

int ParallelRunner::finish(bool stopRunning) {
    if (pid_ <= 0) return 0;
    if (in_ >= 0) ::close(in_);
    in_ = -1;
    if (stopRunning) {
        // GNU parallel stops starting jobs at the first TERM and kills the running ones
        // at the second.
        ::kill(pid_, SIGTERM);
        ::usleep(100000);
        ::kill(pid_, SIGTERM);
    }
    int status = 0;
    while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    pid_ = -1;
    if (out_ >= 0) ::close(out_);
    out_ = -1;
    endChildren();
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

}  // namespace

std::unique_ptr<JobRunner> makeRunner(const std::string& scheduler) {
    if (scheduler == "parallel") return std::make_unique<ParallelRunner>();
    if (scheduler == "slurm") return makeSlurmRunner();
    return nullptr;
}

std::vector<std::string> jobCommand(const RunnerSettings& s, const std::string& dir) {
    if (!s.command.empty()) return s.command;
    std::vector<std::string> args = {s.self, "run-job", "--dir", dir};
    if (!s.mbprove.empty()) args.insert(args.end(), {"--mbprove", s.mbprove});
    args.insert(args.end(), {"--board", s.board, "--k", std::to_string(s.k), "--limit",
                             number(s.limit), "--calls", std::to_string(s.calls), "--memory",
                             std::to_string(s.memoryMB), "--search", s.search});
    if (!s.store.empty()) {
        args.insert(args.end(), {"--store", s.store, "--store-mb", std::to_string(s.storeMB),
                                 "--part-records", std::to_string(s.partRecords)});
    }
    if (!s.pool.empty()) args.insert(args.end(), {"--pool", s.pool});
    return args;
}

int runCommand(const std::vector<std::string>& args, std::string* output,
               const std::string& errPath) {
    int pipeFds[2] = {-1, -1};
    if (output != nullptr && ::pipe2(pipeFds, O_CLOEXEC) != 0) return 127;
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
    if (output != nullptr) {
        posix_spawn_file_actions_adddup2(&fa, pipeFds[1], 1);
    } else {
        posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
    }
    if (!errPath.empty()) {
        posix_spawn_file_actions_addopen(&fa, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_APPEND,
                                         0666);
    }
    std::vector<std::string> all = args;
    std::vector<char*> argv;
    for (std::string& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid;
    const ChildSignals sig;
    const int rc = ::posix_spawnp(&pid, argv[0], &fa, &sig.attr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&fa);
    if (output != nullptr) ::close(pipeFds[1]);
    if (rc != 0) {
        if (output != nullptr) ::close(pipeFds[0]);
        return 127;
    }
    if (output != nullptr) {
        output->clear();
        char buf[4096];
        for (;;) {
            const ssize_t r = ::read(pipeFds[0], buf, sizeof buf);
            if (r < 0 && errno == EINTR) continue;
            if (r <= 0) break;
            if (output->size() < (1u << 20)) output->append(buf, static_cast<std::size_t>(r));
        }
        ::close(pipeFds[0]);
    }
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

ChildSignals::ChildSignals() {
    posix_spawnattr_init(&attr);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGPIPE);
    posix_spawnattr_setsigdefault(&attr, &set);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF);
}

ChildSignals::~ChildSignals() {
    posix_spawnattr_destroy(&attr);
}

void endChildren() {
    for (const int sig : {SIGTERM, SIGKILL}) {
        std::vector<pid_t> left = children();
        if (left.empty()) return;
        for (const pid_t p : left) ::kill(p, sig);
        // Up to two seconds for them to end after TERM; KILL ends them.
        for (int i = 0; i < 40; ++i) {
            while (::waitpid(-1, nullptr, WNOHANG) > 0) {
            }
            if (children().empty()) return;
            ::usleep(50000);
        }
    }
}

}  // namespace split
