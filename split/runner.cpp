#include "runner.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

extern char** environ;

namespace split {

Runner::~Runner() {
    if (pid_ > 0) finish(true);
}

bool Runner::start(const RunnerSettings& s, std::string& error) {
    char limitText[64];
    std::snprintf(limitText, sizeof limitText, "%.17g", s.limit);
    std::vector<std::string> args = {"parallel", "--will-cite", "-q", "--colsep",
                                     "\t",       "--joblog",    "-"};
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
    args.insert(args.end(), {s.self, "run-job", "--dir", copyBack ? "." : s.dir});
    if (!s.mbprove.empty()) args.insert(args.end(), {"--mbprove", s.mbprove});
    args.insert(args.end(),
                {"--board", s.board, "--k", std::to_string(s.k), "--limit", limitText, "--calls",
                 std::to_string(s.calls), "--memory", std::to_string(s.memoryMB), "--search",
                 s.search, "--id", "{1}", "--position", "{2}"});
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
    const int rc = ::posix_spawnp(&pid_, "parallel", &fa, nullptr, argv.data(), environ);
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

void Runner::submit(const std::string& id, const std::string& position) {
    pending_ += id + "\t" + position + "\n";
}

bool Runner::pump(std::string& error) {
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

bool Runner::next(std::string& id, std::string& error, const volatile std::sig_atomic_t* stop) {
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
            // ended, however it ended (a job killed by a signal too): the job's number is
            // in its command. Other lines (the jobs' own output) are dropped.
            const bool logLine = !line.empty() && (line.rfind("Seq\t", 0) == 0 ||
                                                   (line[0] >= '0' && line[0] <= '9'));
            if (!logLine) continue;
            const std::size_t at = line.find(" --id ");
            const std::size_t from = at + 6, to = line.find(' ', from);
            id = at == std::string::npos
                     ? ""
                     : line.substr(from, to == std::string::npos ? std::string::npos : to - from);
            if (id != "-") joblog_ << line << '\n' << std::flush;  // heartbeats not logged
            if (!id.empty() && id.find_first_not_of("0123456789") == std::string::npos) {
                return true;
            }
        }
        if (!pump(error)) return false;
    }
}

int Runner::finish(bool stopRunning) {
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
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

}  // namespace split
