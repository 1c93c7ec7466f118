// mbsearch's report line as the end-to-end tests compare it: the "seconds" value is the
// one part that differs between runs.
#pragma once

#include <string>

namespace test_support {

// The value of the report's last member, "seconds", once it is checked to be a
// non-negative number in printf's %g notation; empty when the report does not end with
// such a value.
std::string secondsOf(const std::string& report);

// The report with its "seconds" value replaced by S; a report without a well-formed
// value comes back unchanged, so that a comparison fails.
std::string maskSeconds(const std::string& report);

// mbprove's output as the tests compare it: line by line, the "seconds" value replaced by
// S (as above, in a line that may end with "answer" and "version" after it) and every
// "version" value by V, the one part that changes from build to build.
std::string maskProverOutput(const std::string& out);

// The report of a run whose time ran out before the first call: every counter 0.
std::string cutReport(const std::string& f, const std::string& g);

}  // namespace test_support
