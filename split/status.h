// mbsplit status: how far a split has got and what the rest will cost, read from its
// output folder alone (or from each class's split folder of an mbtheorem --split output
// folder). It only reads: it may run while the split runs, a file being written is read
// as it stands or skipped, and every file is read within a bound, as hostile input.
#pragma once

#include <vector>

namespace split {

// The figures of the finished jobs at one depth (plies from the start), as the estimate of
// the rest takes them: how many, their mean CPU seconds, the share cut, and the mean number
// of jobs a cut one split into.
struct DepthFigures {
    int n = 0;
    double meanCpu = 0, cutShare = 0, branch = 0;
};

// The expected CPU seconds of a job subtree at each depth 0..last into `s` (`last` + 2
// entries, the last 0): S(d) = c(d) + q(d) b(d) S(d + 1), a depth without finished jobs
// taking the figures of the nearest depth with the same side to move. False when there are
// no figures, or when below the deepest depth the two plies that repeat split into one job
// or more per job (q b q' b' >= 1): the rest then has no finite estimate.
bool subtreeCosts(const std::vector<DepthFigures>& levels, int last, std::vector<double>& s);

// `mbsplit status DIR [--json] [--cell F | --position P]`, argv[1] being "status".
// Prints the report on standard output and returns 0; returns 2 with a message on
// standard error for a bad argument or a folder that is not a split's, 4 when standard
// output cannot be written.
int statusCommand(int argc, char** argv);

}  // namespace split
