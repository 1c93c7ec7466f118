// Benchmark of mbsearch on fixed workloads. Each workload runs the built program several
// times as a child process; per workload it prints the median wall time, calls per
// second, the median peak resident memory, bytes of it per call, and a signature made of
// the counters (everything in the report line but "seconds"), so that a change of
// behaviour shows at once.
//
//   mbsearch_bench [--runs N] [--bin PATH] [--only NAME]
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

struct Workload {
    const char* name;
    std::vector<std::string> args;
};

const std::vector<Workload> WORKLOADS = {
    {"default", {}},
    {"24-300-31", {"24", "300", "31"}},
    {"24-300-8", {"24", "300", "8"}},
    {"24-300-9", {"24", "300", "9"}},
    {"24-5-0", {"24", "5", "0"}},
};

struct RunResult {
    double wall = 0;
    long maxRssKb = 0;
    std::string line;
    int status = -1;
};

bool runOnce(const std::string& bin, const std::vector<std::string>& args, RunResult& out) {
    int pipefd[2];
    if (pipe(pipefd) != 0) return false;
    const auto t0 = std::chrono::steady_clock::now();
    const pid_t pid = fork();
    if (pid < 0) return false;
    if (pid == 0) {
        dup2(pipefd[1], STDOUT_FILENO);
        close(pipefd[0]);
        close(pipefd[1]);
        const int devnull = open("/dev/null", O_WRONLY);
        if (devnull >= 0) dup2(devnull, STDERR_FILENO);
        std::vector<char*> argv;
        argv.push_back(const_cast<char*>(bin.c_str()));
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(bin.c_str(), argv.data());
        _exit(127);
    }
    close(pipefd[1]);
    std::string text;
    char buf[4096];
    ssize_t n;
    while ((n = read(pipefd[0], buf, sizeof buf)) > 0) text.append(buf, static_cast<size_t>(n));
    close(pipefd[0]);
    int status = 0;
    rusage ru{};
    if (wait4(pid, &status, 0, &ru) != pid) return false;
    const auto t1 = std::chrono::steady_clock::now();
    out.wall = std::chrono::duration<double>(t1 - t0).count();
    out.maxRssKb = ru.ru_maxrss;
    out.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    while (!text.empty() && text.back() == '\n') text.pop_back();
    out.line = text;
    return true;
}

// The report line without its "seconds" member: the counters and the verdict.
std::string signatureOf(const std::string& line) {
    const std::size_t p = line.find(",\"seconds\":");
    return p == std::string::npos ? line : line.substr(0, p) + "}";
}

long long counter(const std::string& line, const char* key) {
    const std::string k = std::string("\"") + key + "\":";
    const std::size_t p = line.find(k);
    return p == std::string::npos ? -1 : std::atoll(line.c_str() + p + k.size());
}

template <class T>
T median(std::vector<T> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    std::string bin = MBSEARCH_BIN;
    int runs = 5;
    std::string only;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--runs" && i + 1 < argc) {
            runs = std::atoi(argv[++i]);
        } else if (a == "--bin" && i + 1 < argc) {
            bin = argv[++i];
        } else if (a == "--only" && i + 1 < argc) {
            only = argv[++i];
        } else {
            std::fprintf(stderr, "usage: mbsearch_bench [--runs N] [--bin PATH] [--only NAME]\n");
            return 2;
        }
    }
    if (runs < 1) {
        std::fprintf(stderr, "mbsearch_bench: --runs must be at least 1\n");
        return 2;
    }
    std::printf("%-10s %5s %10s %12s %10s %10s %9s\n", "workload", "runs", "wall_s", "calls/s",
                "peak_MiB", "B/call", "calls");
    int failures = 0;
    for (const Workload& w : WORKLOADS) {
        if (!only.empty() && only != w.name) continue;
        std::vector<double> walls;
        std::vector<long> rss;
        std::string signature;
        long long calls = 0;
        for (int r = 0; r < runs; ++r) {
            RunResult res;
            if (!runOnce(bin, w.args, res) || res.status < 0 || res.status > 1) {
                std::fprintf(stderr, "mbsearch_bench: %s: run failed (status %d)\n", w.name,
                             res.status);
                ++failures;
                break;
            }
            walls.push_back(res.wall);
            rss.push_back(res.maxRssKb);
            calls = counter(res.line, "calls");
            const std::string sig = signatureOf(res.line);
            if (r == 0) signature = sig;
            // Workloads cut by the time limit end at a different call each run; the
            // finished ones must repeat exactly.
            if (sig != signature && res.line.find("\"timedout\":false") != std::string::npos) {
                std::fprintf(stderr, "mbsearch_bench: %s: counters differ between runs\n", w.name);
                ++failures;
            }
        }
        if (walls.empty()) continue;
        const double wall = median(walls);
        const long peakKb = median(rss);
        std::printf("%-10s %5d %10.4f %12.0f %10.1f %10.1f %9lld\n", w.name, runs, wall,
                    static_cast<double>(calls) / wall, peakKb / 1024.0,
                    calls > 0 ? peakKb * 1024.0 / static_cast<double>(calls) : 0.0, calls);
        std::printf("  signature %s\n", signature.c_str());
    }
    return failures ? 1 : 0;
}
