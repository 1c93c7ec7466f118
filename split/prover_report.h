// The members of the prover's report line that the split driver reads.
#pragma once

#include <cstdint>
#include <string>

namespace split {

struct Report {
    bool breaker = false;   // a Breaker win was proved
    bool timedout = false;  // a limit stopped the search
    std::int64_t calls = 0;
    double seconds = 0;
    // A cut job of the engine (engine_job.h): the parts it kept, the answer it hints at
    // (-1: none) and the parts kept below the node the split makes next.
    int partsKept = 0;
    int hint = -1;
    int hintParts = 0;
};

// Reads the report from the prover's standard output: its last line, a JSON object with
// "breaker" and "timedout" as booleans ("calls" and "seconds", where given, a count and a
// number of seconds; "partsKept", "hint" and "hintParts", where given, counts and a cell or
// -1). A portfolio prints the winning run's line before its own, which is
// last; mbprove may follow mbsearch's line with a line of its own naming Breaker's answer
// ({"answer":"d5","cell":31,"version":"..."}), which is passed over. False, with `error`
// saying why, for any other output.
bool readReport(const std::string& output, Report& r, std::string& error);

}  // namespace split
