// The command line of mbsearch: `mbsearch [f [T [g]]]`, and the run it drives on the 7x7
// board with lines of five, with one search for the whole run.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <string>

#include "search.h"

namespace engine {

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
State<1> startState(const LineTables<1>& tables, const RunArgs& args);

// The report line of the search's run from args, without its line feed.
std::string reportLine(const Search7x7& search, const RunArgs& args, const Res& root,
                       double seconds);

// One search from the start that args give: sets the deadline, runs the root search and
// times it. When the memory bound stopped the search, says so on standard error, the
// message beginning with `program`.
struct RunOutcome {
    Res root;
    double seconds = 0;
};
RunOutcome runSearch(Search7x7& search, const RunArgs& args, const char* program);

// Writes the report line and a line feed to standard output; false (after a message on
// standard error beginning with `program`) when that fails.
bool writeReport(const Search7x7& search, const RunArgs& args, const RunOutcome& outcome,
                 const char* program);

// Writes "lines=<count>" to standard error.
void announceLines(const Search7x7& search);

// The whole program: arguments, search, report; returns the exit status. The first form
// makes the search, the second runs on the one given.
int runMain(int argc, const char* const* argv);
int runMain(int argc, const char* const* argv, Search7x7& search);

}  // namespace engine
