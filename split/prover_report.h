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
};

// Reads the report from the prover's standard output: its last line that names
// "breaker" and "timedout" (a portfolio prints the winning run's line, then its own).
// False when no line has both as JSON booleans.
bool readReport(const std::string& output, Report& r);

}  // namespace split
