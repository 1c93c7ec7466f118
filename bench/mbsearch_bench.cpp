// Benchmark of mbsearch on fixed workloads. Each workload runs the built program several
// times as a child process; per workload it prints the median wall time, calls per
// second, the median peak resident memory, bytes of it per call, and a signature made of
// the counters (everything in the report line but "seconds"), so that a change of
// behaviour shows at once.
//
//   mbsearch_bench [--runs N] [--bin PATH] [--only NAME]
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "child_run.h"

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
        std::vector<long long> callCounts;
        std::string signature;
        for (int r = 0; r < runs; ++r) {
            ChildRun res;
            if (!runChild(bin, w.args, true, res) || res.status < 0 || res.status > 1) {
                std::fprintf(stderr, "mbsearch_bench: %s: run failed (status %d)\n", w.name,
                             res.status);
                ++failures;
                break;
            }
            std::string& line = res.out;
            while (!line.empty() && line.back() == '\n') line.pop_back();
            walls.push_back(res.wallSec);
            rss.push_back(res.maxRssKib);
            callCounts.push_back(counter(line, "calls"));
            const std::string sig = signatureOf(line);
            if (r == 0) signature = sig;
            // Workloads cut by the time limit end at a different call each run; the
            // finished ones must repeat exactly.
            if (sig != signature && line.find("\"timedout\":false") != std::string::npos) {
                std::fprintf(stderr, "mbsearch_bench: %s: counters differ between runs\n", w.name);
                ++failures;
            }
        }
        if (walls.empty()) continue;
        const double wall = median(walls);
        const long peakKb = median(rss);
        // A workload cut by its time limit makes a different number of calls each run.
        const long long calls = median(callCounts);
        std::printf("%-10s %5d %10.4f %12.0f %10.1f %10.1f %9lld\n", w.name, runs, wall,
                    static_cast<double>(calls) / wall, peakKb / 1024.0,
                    calls > 0 ? peakKb * 1024.0 / static_cast<double>(calls) : 0.0, calls);
        std::printf("  signature %s\n", signature.c_str());
    }
    return failures ? 1 : 0;
}
