// Runs a built program once as a child process, without a shell, for the benchmarks: its
// standard output, exit status, wall time and peak resident memory.
#pragma once

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <string>
#include <vector>

struct ChildRun {
    std::string out;  // the whole of standard output
    int status = -1;  // exit status; -1 when the child did not exit normally
    double wallSec = 0;
    long maxRssKib = 0;  // kibibytes on Linux
};

// Starts `bin` with `args` after its name, its standard error sent to /dev/null when
// `quietStderr`, and waits for it. False when the child could not be started, its output
// could not be read or it could not be waited for.
inline bool runChild(const std::string& bin, const std::vector<std::string>& args, bool quietStderr,
                     ChildRun& run) {
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(bin.c_str()));
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);

    int pipefd[2];
    if (pipe(pipefd) != 0) return false;
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = fork();
    if (pid < 0) {
        close(pipefd[0]);
        close(pipefd[1]);
        return false;
    }
    if (pid == 0) {
        dup2(pipefd[1], STDOUT_FILENO);
        close(pipefd[0]);
        close(pipefd[1]);
        if (quietStderr) {
            const int devnull = open("/dev/null", O_WRONLY);
            if (devnull >= 0) dup2(devnull, STDERR_FILENO);
        }
        execv(bin.c_str(), argv.data());
        _exit(127);
    }
    close(pipefd[1]);
    bool readAll = true;
    char buf[4096];
    for (;;) {
        const ssize_t got = read(pipefd[0], buf, sizeof buf);
        if (got > 0) {
            run.out.append(buf, static_cast<size_t>(got));
        } else if (got == 0) {
            break;
        } else if (errno != EINTR) {
            readAll = false;
            break;
        }
    }
    close(pipefd[0]);

    int status = 0;
    rusage usage{};
    pid_t waited;
    while ((waited = wait4(pid, &status, 0, &usage)) < 0 && errno == EINTR) {
    }
    if (waited != pid) return false;
    const auto stop = std::chrono::steady_clock::now();
    run.wallSec = std::chrono::duration<double>(stop - start).count();
    run.maxRssKib = usage.ru_maxrss;
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return readAll;
}
