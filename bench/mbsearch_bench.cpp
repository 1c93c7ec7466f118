// Benchmark of mbsearch on fixed workloads. Each workload runs the built program several
// times as a child process; per workload it prints the median wall time, calls per
// second, the median peak resident memory, bytes of it per call, and a signature made of
// the counters (everything in the report line but "seconds"). A workload that finishes
// within its limit has a stored signature, and a run that gives another one fails the
// benchmark, so that a change of behaviour shows at once; --check runs only those
// workloads, once each, without timing (the suite runs it as a test).
//
//   mbsearch_bench [--runs N] [--bin PATH] [--only NAME] [--check]
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench_cli.h"
#include "child_run.h"
#include "stored_signatures.h"

namespace {

struct Workload {
    std::string name;
    std::vector<std::string> args;
    // The report line without "seconds" that every run must give; empty for a workload
    // cut by its time limit, whose counters depend on the machine's speed.
    std::string signature;
};

// The finished starts with their stored signatures (the default run is mbsearch without
// arguments, the others "24 300 g"), then the start cut by its limit.
std::vector<Workload> makeWorkloads() {
    std::vector<Workload> w;
    for (const bench::StoredStart& s : bench::STORED_STARTS) {
        if (s.g < 0) {
            w.push_back({"default", {}, s.signature});
        } else {
            const std::string f = std::to_string(s.f), g = std::to_string(s.g);
            w.push_back({f + "-300-" + g, {f, "300", g}, s.signature});
        }
    }
    w.push_back({"24-5-0", {"24", "5", "0"}, ""});
    return w;
}
const std::vector<Workload> WORKLOADS = makeWorkloads();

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

// One run of the workload: its report line without the line feed. False, with a message,
// when the program could not be run or ended otherwise than with status 0 or 1.
bool runWorkload(const std::string& bin, const Workload& w, ChildRun& res) {
    if (!runChild(bin, w.args, true, res) || res.status < 0 || res.status > 1) {
        std::fprintf(stderr, "mbsearch_bench: %s: run failed (status %d)\n", w.name.c_str(),
                     res.status);
        return false;
    }
    while (!res.out.empty() && res.out.back() == '\n') res.out.pop_back();
    return true;
}

// False, with both signatures told, when a finished workload's run gave another
// signature than the stored one.
bool matchesStored(const Workload& w, const std::string& signature) {
    if (w.signature.empty() || signature == w.signature) return true;
    std::fprintf(stderr, "mbsearch_bench: %s: the signature differs from the stored one\n",
                 w.name.c_str());
    std::fprintf(stderr, "  stored %s\n  got    %s\n", w.signature.c_str(), signature.c_str());
    return false;
}

// Runs each selected workload that has a stored signature once; the number that failed.
int checkSignatures(const std::string& bin, const std::string& only) {
    int failures = 0;
    for (const Workload& w : WORKLOADS) {
        if (!only.empty() && only != w.name) continue;
        if (w.signature.empty()) {
            std::printf("%-10s skipped (cut by its time limit, no stored signature)\n",
                        w.name.c_str());
            continue;
        }
        ChildRun res;
        const bool same = runWorkload(bin, w, res) && matchesStored(w, signatureOf(res.out));
        if (!same) ++failures;
        std::printf("%-10s %s\n", w.name.c_str(), same ? "signature as stored" : "FAILED");
    }
    return failures;
}

// Times each selected workload `runs` times; the number of workloads that failed.
int timeWorkloads(const std::string& bin, int runs, const std::string& only) {
    std::printf("%-10s %5s %10s %12s %10s %10s %9s\n", "workload", "runs", "wall_s", "calls/s",
                "peak_MiB", "B/call", "calls");
    int failures = 0;
    for (const Workload& w : WORKLOADS) {
        if (!only.empty() && only != w.name) continue;
        std::vector<double> walls;
        std::vector<long> rss;
        std::vector<long long> callCounts;
        std::string signature;
        bool failed = false;
        for (int r = 0; r < runs && !failed; ++r) {
            ChildRun res;
            if (!runWorkload(bin, w, res)) {
                failed = true;
                break;
            }
            walls.push_back(res.wallSec);
            rss.push_back(res.maxRssKib);
            callCounts.push_back(counter(res.out, "calls"));
            const std::string sig = signatureOf(res.out);
            if (r == 0) signature = sig;
            // Workloads cut by the time limit end at a different call each run; the
            // finished ones must repeat exactly, and give the stored signature.
            if (!matchesStored(w, sig)) failed = true;
            if (sig != signature && res.out.find("\"timedout\":false") != std::string::npos) {
                std::fprintf(stderr, "mbsearch_bench: %s: counters differ between runs\n",
                             w.name.c_str());
                failed = true;
            }
        }
        if (failed) ++failures;
        if (walls.empty()) continue;
        const double wall = median(walls);
        const long peakKb = median(rss);
        // A workload cut by its time limit makes a different number of calls each run.
        const long long calls = median(callCounts);
        std::printf("%-10s %5zu %10.4f %12.0f %10.1f %10.1f %9lld\n", w.name.c_str(), walls.size(),
                    wall, static_cast<double>(calls) / wall, peakKb / 1024.0,
                    calls > 0 ? peakKb * 1024.0 / static_cast<double>(calls) : 0.0, calls);
        std::printf("  signature %s\n", signature.c_str());
    }
    return failures;
}

}  // namespace

int main(int argc, char** argv) {
    CLI::App app{"Times mbsearch on fixed workloads: " +
                     std::string("default (24 300), 24 300 31, 24 300 8, 24 300 9, 24 5 0"),
                 "mbsearch_bench"};
    BenchOptions options{5, MBSEARCH_BIN};
    addBenchOptions(app, options);
    std::vector<std::string> names;
    for (const Workload& w : WORKLOADS) names.push_back(w.name);
    std::string only;
    app.add_option("--only", only, "only the workload of this name")->check(CLI::IsMember(names));
    const int status = parseBenchCommandLine(app, argc, argv);
    if (status >= 0) return status;

    const int failures = options.check ? checkSignatures(options.bin, only)
                                       : timeWorkloads(options.bin, options.runs, only);
    return failures ? 1 : 0;
}
