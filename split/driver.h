// mbsplit's run: the plan, the jobs' folder and the runner together, progress on
// standard error, the stitch and the check at the end, the summary line on standard
// output.
#pragma once

#include "options.h"

namespace split {

// Returns the exit status (see mbsplit --help). `command` is the command line as a shell
// reads it back (cert::commandLine), recorded in the summary.
int runSplit(const Options& o, const std::string& self, const std::string& command);

}  // namespace split
