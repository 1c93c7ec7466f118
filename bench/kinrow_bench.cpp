// Benchmark of a whole kinrow run (by default the 4x4 board with lines of four).
//
//   kinrow_bench [--runs N] [--bin PATH] [--check] [-- KINROW-ARGUMENTS...]
//
// Runs the binary N times (default 7) as a child process, without a shell, and reports the
// median, minimum and maximum of the "elapsed_sec" it prints for the root solve, the same
// for the wall time of the whole process, the largest peak resident set of the runs, and a
// signature made of the report's rules, root value and counters (its "elapsed_sec" left
// out). The default workload's signature is stored: a run that gives another one fails the
// benchmark, and --check runs that workload once, without timing (the suite runs it as a
// test).
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench_cli.h"
#include "child_run.h"

namespace {

// The signature of the default run (4x4, lines of four).
const char* const DEFAULT_SIGNATURE =
    R"("rules": {"size": 4, "k": 4, "win_mode": "at_least"} )"
    R"("root": {"value": 0, "outcome": "draw", "distance_plies": 16} )"
    R"("search": {"ternary_state_capacity": 43046721, "computed_states": 9067975, )"
    R"("cache_hits": 39897618} )"
    R"("memo_value_counts": {"unknown": 33978746, "loss": 306520, "draw": 6031189, )"
    R"("win": 2730266})";

struct Sample {
    double elapsed_sec;
    double wall_sec;
    long max_rss_kib;
    std::string signature;
};

[[noreturn]] void fail(const std::string& message) {
    std::fprintf(stderr, "kinrow_bench: %s\n", message.c_str());
    std::exit(1);
}

// The number after "elapsed_sec": in the report.
double elapsed_of(const std::string& report) {
    const std::string key = "\"elapsed_sec\": ";
    const size_t at = report.find(key);
    if (at == std::string::npos) fail("no elapsed_sec in the report");
    return std::strtod(report.c_str() + at + key.size(), nullptr);
}

// The report's "rules", "root", "search" and "memo_value_counts" members, in that order,
// separated by blanks, with the search's "elapsed_sec" left out: everything the solve
// decides and counts but not what it takes. Empty when one is missing.
std::string signature_of(const std::string& report) {
    std::string signature;
    for (const char* key :
         {"\"rules\": ", "\"root\": ", "\"search\": ", "\"memo_value_counts\": "}) {
        const size_t at = report.find(std::string("\n  ") + key);
        if (at == std::string::npos) return "";
        const size_t end = report.find('\n', at + 1);
        std::string member = report.substr(at + 3, end - at - 3);
        if (!member.empty() && member.back() == ',') member.pop_back();
        const size_t elapsed = member.find(", \"elapsed_sec\": ");
        if (elapsed != std::string::npos)
            member.erase(elapsed, member.find('}', elapsed) - elapsed);
        signature += (signature.empty() ? "" : " ") + member;
    }
    return signature;
}

Sample run_once(const std::string& binary, const std::vector<std::string>& args) {
    ChildRun run;
    if (!runChild(binary, args, false, run)) fail("could not run " + binary);
    if (run.status != 0) fail("kinrow did not exit with 0");

    Sample sample;
    sample.elapsed_sec = elapsed_of(run.out);
    sample.wall_sec = run.wallSec;
    sample.max_rss_kib = run.maxRssKib;
    sample.signature = signature_of(run.out);
    if (sample.signature.empty()) fail("the report lacks a member of the signature");
    return sample;
}

// Fails, with both told, when a run of the default workload gives another signature than
// the stored one.
void expect_stored(const std::string& signature) {
    if (signature == DEFAULT_SIGNATURE) return;
    fail("the signature differs from the stored one\n  stored " + std::string(DEFAULT_SIGNATURE) +
         "\n  got    " + signature);
}

struct Spread {
    double median, min, max;
};

Spread spread(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    const double median = n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
    return {median, values.front(), values.back()};
}

}  // namespace

int main(int argc, char** argv) {
    CLI::App app{"Times whole runs of kinrow (by default 4x4, lines of four)", "kinrow_bench"};
    BenchOptions options{7, KINROW_BINARY};
    addBenchOptions(app, options);
    std::vector<std::string> args;
    app.add_option("kinrow-arguments", args, "kinrow's own arguments, after --");
    const int status = parseBenchCommandLine(app, argc, argv);
    if (status >= 0) return status;
    const bool stored = args.empty();
    if (options.check) {
        if (!stored) {
            std::fprintf(stderr, "kinrow_bench: --check runs the default workload only\n");
            return 2;
        }
        expect_stored(run_once(options.bin, args).signature);
        std::printf("default    signature as stored\n");
        return 0;
    }

    std::vector<double> elapsed;
    std::vector<double> wall;
    long peak_kib = 0;
    std::string signature;
    for (int i = 0; i < options.runs; ++i) {
        const Sample sample = run_once(options.bin, args);
        elapsed.push_back(sample.elapsed_sec);
        wall.push_back(sample.wall_sec);
        peak_kib = std::max(peak_kib, sample.max_rss_kib);
        if (i == 0) signature = sample.signature;
        // The counters of a solve do not depend on the machine: every run repeats them.
        if (sample.signature != signature) fail("counters differ between runs");
        if (stored) expect_stored(sample.signature);
    }

    std::string command = options.bin;
    for (const std::string& arg : args) command += " " + arg;
    const Spread e = spread(elapsed);
    const Spread w = spread(wall);
    std::printf("command: %s\nruns: %d\n", command.c_str(), options.runs);
    std::printf("elapsed_sec (root solve): median %.6f  min %.6f  max %.6f\n", e.median, e.min,
                e.max);
    std::printf("wall_sec (whole process): median %.6f  min %.6f  max %.6f\n", w.median, w.min,
                w.max);
    std::printf("peak_rss: %.1f MiB (%ld KiB, largest of the runs)\n", peak_kib / 1024.0, peak_kib);
    std::printf("signature %s\n", signature.c_str());
    return 0;
}
