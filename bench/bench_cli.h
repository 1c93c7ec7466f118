// The command line the benchmarks share: the same options with the same meaning in each
// (--runs N, --bin PATH, --check, --help), --help printed to standard output with status 0,
// and a refused command line answered on standard error with the message and the usage,
// status 2.
#pragma once

#include <CLI/CLI.hpp>
#include <iostream>
#include <string>

struct BenchOptions {
    int runs;         // runs per workload
    std::string bin;  // the program measured
    bool check = false;
};

// Adds the options every benchmark takes; `options` holds their defaults.
inline void addBenchOptions(CLI::App& app, BenchOptions& options) {
    app.add_option("--runs", options.runs, "runs per workload")
        ->check(CLI::Range(1, 1000000))
        ->capture_default_str();
    app.add_option("--bin", options.bin, "the program to measure")->capture_default_str();
    app.add_flag("--check", options.check,
                 "run each workload with a stored signature once, untimed; status 1 when its "
                 "signature differs");
}

// Reads the command line. Returns -1 when the benchmark should go on, otherwise the
// status to end with: 0 once the help is printed, 2 once a refused command line is told.
inline int parseBenchCommandLine(CLI::App& app, int argc, char** argv) {
    try {
        app.parse(argc, argv);
    } catch (const CLI::Success&) {
        std::cout << app.help();
        return 0;
    } catch (const CLI::ParseError& e) {
        std::cerr << app.get_name() << ": " << e.what() << "\n" << app.help();
        return 2;
    }
    return -1;
}
