/*
 * Drives one command-line run: the arguments become a start position and a deadline, the search
 * runs on them, and its result becomes a report line and an exit status. Only the report goes to
 * standard output; the line count, warnings and errors go to standard error.
 */
#include "cli.h"

#include <cstdio>
#include <memory>
#include <new>

#include "report.h"

namespace engine {

std::string reportLine(const Search7x7& search, const RunArgs& args, const Res& root,
                       double seconds) {
    return report::format(reportValues(runFacts(search, args.f, args.g, root, seconds)));
}

RunOutcome runSearch(Search7x7& search, const RunArgs& args, const char* program) {
    const State<1> start = startState(search.tables, args);
    // Set just before the search, so building the start position uses none of the time limit.
    search.DEADLINE = deadlineAfter(monotonicNanos(), args.limit);
    const std::int64_t t0 = monotonicNanos();
    RunOutcome out;
    // Without a cell g (negative) Breaker is to move after Maker's first cell; with one, Breaker
    // has answered and Maker is to move.
    out.root = start.breakerToMove ? search.breakerSearch(start) : search.makerSearch(start);
    const std::int64_t t1 = monotonicNanos();
    out.seconds = static_cast<double>(t1 - t0) / 1e9;
    if (search.memoryBoundReached) {
        std::fprintf(stderr,
                     "%s: memory bound of %llu MiB reached; the search stopped there as at the "
                     "deadline\n",
                     program, static_cast<unsigned long long>(search.budget()->bound >> 20));
    }
    return out;
}

bool writeReport(const Search7x7& search, const RunArgs& args, const RunOutcome& outcome,
                 const char* program) {
    const std::string line = reportLine(search, args, outcome.root, outcome.seconds) + "\n";
    // fwrite may only fill the buffer, so a failed write can first show in the flush.
    if (std::fwrite(line.data(), 1, line.size(), stdout) != line.size() ||
        std::fflush(stdout) != 0) {
        std::fprintf(stderr, "%s: cannot write the report to standard output\n", program);
        return false;
    }
    return true;
}

void announceLines(const Search7x7& search) {
    std::fprintf(stderr, "lines=%d\n", search.tables.lineCount());
    std::fflush(stderr);
}

// The try block spans the search as well as the setup, because running out of memory there must
// also end in EXIT_OUT_OF_MEMORY. Status 0 means the root is a Breaker win, 1 that it was not
// reported as one.
int runMain(int argc, const char* const* argv, Search7x7& search) {
    try {
        announceLines(search);
        RunArgs args;
        std::string error;
        if (!parseArgs(argc, argv, args, error)) {
            std::fprintf(stderr, "mbsearch: %s\n", error.c_str());
            return EXIT_BAD_ARGUMENT;
        }
        const RunOutcome outcome = runSearch(search, args, "mbsearch");
        if (!writeReport(search, args, outcome, "mbsearch")) return EXIT_OUTPUT_FAILED;
        return outcome.root.breakerWins ? 0 : 1;
    } catch (const std::bad_alloc&) {
        std::fprintf(stderr, "mbsearch: out of memory: the proof tree and the table did not fit\n");
        return EXIT_OUT_OF_MEMORY;
    }
}

// Construction needs its own try block, since it can run out of memory before the other overload
// is entered.
int runMain(int argc, const char* const* argv) {
    std::unique_ptr<Search7x7> search;
    try {
        // mbsearch's counters and reports rest on its own zones (zone_rule.h).
        search = std::make_unique<Search7x7>(board::standard7x7(), ZoneRule::childZones);
    } catch (const std::bad_alloc&) {
        std::fprintf(stderr, "mbsearch: out of memory: the proof tree and the table did not fit\n");
        return EXIT_OUT_OF_MEMORY;
    }
    return runMain(argc, argv, *search);
}

}  // namespace engine
