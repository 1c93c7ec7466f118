// kinrow: exact value of k-in-a-row on an n x n board, printed as a JSON report.
//
//   kinrow [--size N] [--k K] [--json-out PATH]
//
// Exit status: 0 success, 1 an error of the run (bad n or k, memory, output), 2 an
// unknown option or an option without its value.
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "options.h"
#include "output.h"
#include "report.h"
#include "solver.h"

namespace {

int run(const kinrow::Options& options) {
    kinrow::Solver solver(options.n, options.k);

    // Only the root solve is timed.
    kinrow::RunSummary summary{};
    const auto start = std::chrono::steady_clock::now();
    summary.root = solver.solve(0, 0, 0);
    const auto stop = std::chrono::steady_clock::now();
    const auto nanoseconds =
        std::chrono::duration_cast<std::chrono::nanoseconds>(stop - start).count();
    summary.elapsed_sec = static_cast<double>(nanoseconds) / 1e9;

    // The counters are read after the first-move list, so they include its lookups.
    summary.first_moves = solver.first_move_values();
    summary.counts = kinrow::count_memo_values(solver.memo_value());

    const std::string report = kinrow::build_report(solver, summary);
    kinrow::write_standard_output(report);
    if (!options.json_out.empty()) kinrow::write_file(options.json_out, report);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    try {
        std::vector<std::string> args;
        for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
        const kinrow::ParsedOptions parsed = kinrow::parse_options(args);
        if (!parsed.ok) {
            const std::string message =
                "unknown or incomplete argument: " + parsed.bad_argument + "\n";
            std::fputs(message.c_str(), stderr);
            return 2;
        }
        return run(parsed.options);
    } catch (const std::exception& error) {
        // Every error of the run ends here; the solver and the report are already freed.
        std::fputs(error.what(), stderr);
        std::fputs("\n", stderr);
        return 1;
    }
}
