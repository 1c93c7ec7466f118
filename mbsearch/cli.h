// The command line of mbsearch: `mbsearch [f [T [g]]]`, and the run it drives.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <string>

#include "core.h"

struct RunArgs {
    std::int32_t f = 24;   // Maker's first cell
    double limit = 300.0;  // time limit in seconds
    std::int32_t g = -1;   // Breaker's answer; negative: Breaker has not answered
};

// Exit statuses besides the verdict (0 proved, 1 not proved).
constexpr int EXIT_BAD_ARGUMENT = 2;
constexpr int EXIT_OUT_OF_MEMORY = 3;
constexpr int EXIT_OUTPUT_FAILED = 4;

// Reads f, T and g in that order, as std::stoi and std::stod read them (leading white
// space, a sign, the number; the rest ignored). The first failure stops the reading:
// false, with the message in `error`. Refused besides what the conversions refuse: f
// outside 0..48, g of 49 or more, a time limit that is not a number.
bool parseArgs(int argc, const char* const* argv, RunArgs& args, std::string& error);

// The deadline for a limit of `seconds` from `now` (nanoseconds): now + seconds * 1e9
// truncated toward zero, held at the largest or smallest representable instant where
// that does not fit (infinite limits included).
std::int64_t deadlineAfter(std::int64_t now, double seconds);

// The start position: Breaker to move after f when g < 0, else Maker to move after f
// and g.
State startState(const RunArgs& args);

// The report line, without its line feed.
std::string reportLine(const RunArgs& args, const Res& root, double seconds);

// One search from the start that args give: sets the deadline, runs the root search and
// times it. When the memory bound stopped the search, says so on standard error, the
// message beginning with `program`.
struct RunOutcome {
    Res root;
    double seconds = 0;
};
RunOutcome runSearch(const RunArgs& args, const char* program);

// Writes the report line and a line feed to standard output; false (after a message on
// standard error beginning with `program`) when that fails.
bool writeReport(const RunArgs& args, const RunOutcome& outcome, const char* program);

// The whole program: init, arguments, search, report; returns the exit status.
int runMain(int argc, const char* const* argv);
