// Benchmark of the search by cost, the streamed search and the threat search on fixed
// workloads (mbprove's --search cost, stream and threat). Each workload runs the built
// mbprove several times as a child process; per workload it prints the median wall time,
// calls per second, the median peak resident memory and the signature made of the report
// line without "seconds", which must be the stored one (bench/stored_search_signatures.h),
// so that a change of any search's calls shows at once; --check runs each workload once,
// without timing (the suite runs it as a test).
//
//   search_bench [--runs N] [--bin PATH] [--only NAME] [--check]
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench_cli.h"
#include "child_run.h"
#include "stored_search_signatures.h"

namespace {

struct Workload {
    std::string name;
    std::vector<std::string> args;
    std::string signature;
    int status;
};

std::vector<Workload> makeWorkloads() {
    std::vector<Workload> w;
    for (const bench::StoredSearchRun& r : bench::STORED_SEARCH_RUNS) {
        Workload x{r.name, {}, r.signature, r.status};
        for (const char* const* a = r.args; *a != nullptr; ++a) x.args.push_back(*a);
        // The stored lines are the search's own: without the answer and version mbprove
        // names after them by default.
        x.args.push_back("--no-name-answer");
        w.push_back(x);
    }
    return w;
}
const std::vector<Workload> WORKLOADS = makeWorkloads();

// The report line without its "seconds" member: the counters and the verdict.
std::string signatureOf(const std::string& line) {
    const std::size_t p = line.find(",\"seconds\":");
    if (p == std::string::npos) return line;
    const std::size_t end = line.find_first_of(",}", p + 1);
    return line.substr(0, p) + (end == std::string::npos ? "}" : line.substr(end));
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

// One run of the workload: its last report line. False, with a message, when mbprove could
// not be run or ended otherwise than with the workload's status.
bool runWorkload(const std::string& bin, const Workload& w, ChildRun& res, std::string& line) {
    if (!runChild(bin, w.args, true, res) || res.status != w.status) {
        std::fprintf(stderr, "search_bench: %s: run failed (status %d)\n", w.name.c_str(),
                     res.status);
        return false;
    }
    while (!res.out.empty() && res.out.back() == '\n') res.out.pop_back();
    const std::size_t nl = res.out.rfind('\n');
    line = nl == std::string::npos ? res.out : res.out.substr(nl + 1);
    return true;
}

bool matchesStored(const Workload& w, const std::string& signature) {
    if (signature == w.signature) return true;
    std::fprintf(stderr, "search_bench: %s: the signature differs from the stored one\n",
                 w.name.c_str());
    std::fprintf(stderr, "  stored %s\n  got    %s\n", w.signature.c_str(), signature.c_str());
    return false;
}

// Runs each selected workload once; the number that failed.
int checkSignatures(const std::string& bin, const std::string& only) {
    int failures = 0;
    for (const Workload& w : WORKLOADS) {
        if (!only.empty() && only != w.name) continue;
        ChildRun res;
        std::string line;
        const bool same = runWorkload(bin, w, res, line) && matchesStored(w, signatureOf(line));
        if (!same) ++failures;
        std::printf("%-18s %s\n", w.name.c_str(), same ? "signature as stored" : "FAILED");
    }
    return failures;
}

// Times each selected workload `runs` times; the number of workloads that failed.
int timeWorkloads(const std::string& bin, int runs, const std::string& only) {
    std::printf("%-18s %5s %10s %12s %10s %9s\n", "workload", "runs", "wall_s", "calls/s",
                "peak_MiB", "calls");
    int failures = 0;
    for (const Workload& w : WORKLOADS) {
        if (!only.empty() && only != w.name) continue;
        std::vector<double> walls;
        std::vector<long> rss;
        long long calls = 0;
        bool failed = false;
        for (int r = 0; r < runs && !failed; ++r) {
            ChildRun res;
            std::string line;
            if (!runWorkload(bin, w, res, line) || !matchesStored(w, signatureOf(line))) {
                failed = true;
                break;
            }
            walls.push_back(res.wallSec);
            rss.push_back(res.maxRssKib);
            calls = counter(line, "calls");
        }
        if (failed) ++failures;
        if (walls.empty()) continue;
        const double wall = median(walls);
        std::printf("%-18s %5zu %10.4f %12.0f %10.1f %9lld\n", w.name.c_str(), walls.size(), wall,
                    static_cast<double>(calls) / wall, median(rss) / 1024.0, calls);
    }
    return failures;
}

}  // namespace

int main(int argc, char** argv) {
    CLI::App app{"Times mbprove's search by cost and streamed search on fixed workloads",
                 "search_bench"};
    BenchOptions options{5, MBPROVE_BIN};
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
