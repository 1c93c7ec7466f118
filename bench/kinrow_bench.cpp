// Benchmark of a whole kinrow run (by default the 4x4 board with lines of four).
//
//   kinrow_bench [--runs N] [--binary PATH] [-- KINROW-ARGUMENTS...]
//
// Runs the binary N times (default 7) as a child process, without a shell, and reports the
// median, minimum and maximum of the "elapsed_sec" it prints for the root solve, the same
// for the wall time of the whole process, and the largest peak resident set of the runs.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "child_run.h"

namespace {

struct Sample {
    double elapsed_sec;
    double wall_sec;
    long max_rss_kib;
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

Sample run_once(const std::string& binary, const std::vector<std::string>& args) {
    ChildRun run;
    if (!runChild(binary, args, false, run)) fail("could not run " + binary);
    if (run.status != 0) fail("kinrow did not exit with 0");

    Sample sample;
    sample.elapsed_sec = elapsed_of(run.out);
    sample.wall_sec = run.wallSec;
    sample.max_rss_kib = run.maxRssKib;
    return sample;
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
    std::string binary = KINROW_BINARY;
    int runs = 7;
    std::vector<std::string> args;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--runs" && i + 1 < argc) {
            runs = std::atoi(argv[++i]);
        } else if (arg == "--binary" && i + 1 < argc) {
            binary = argv[++i];
        } else if (arg == "--") {
            args.assign(argv + i + 1, argv + argc);
            break;
        } else {
            fail("usage: kinrow_bench [--runs N] [--binary PATH] [-- KINROW-ARGUMENTS...]");
        }
    }
    if (runs < 1) fail("--runs needs a positive number");

    std::vector<double> elapsed;
    std::vector<double> wall;
    long peak_kib = 0;
    for (int i = 0; i < runs; ++i) {
        const Sample sample = run_once(binary, args);
        elapsed.push_back(sample.elapsed_sec);
        wall.push_back(sample.wall_sec);
        peak_kib = std::max(peak_kib, sample.max_rss_kib);
    }

    std::string command = binary;
    for (const std::string& arg : args) command += " " + arg;
    const Spread e = spread(elapsed);
    const Spread w = spread(wall);
    std::printf("command: %s\nruns: %d\n", command.c_str(), runs);
    std::printf("elapsed_sec (root solve): median %.6f  min %.6f  max %.6f\n", e.median, e.min,
                e.max);
    std::printf("wall_sec (whole process): median %.6f  min %.6f  max %.6f\n", w.median, w.min,
                w.max);
    std::printf("peak_rss: %.1f MiB (%ld KiB, largest of the runs)\n", peak_kib / 1024.0, peak_kib);
    return 0;
}
