// The command line of mbtheorem-report.
//
//   mbtheorem-report --list reps|all|classes|answers|images [--mode M] [--classes CELLS]
//                    [--board RxC] [--k K]
//   mbtheorem-report [--mode reps|all|race] [--strategy race|search|portfolio|split]
//                    [--board RxC] [--k K] [--classes CELLS] [--certify] [--svg FILE] DIR
//
// The first form prints what to run: one representative per class, every member of every
// class, one line per class with its members, per cell to run (of --mode) the cell and
// Breaker's answers in the search's order, or per cell of the chosen classes the cell, its
// representative and the images of all cells under a symmetry mapping the one onto the
// other. The second reads the runs' files in DIR (see
// folder.h), prints the table and writes the picture; what DIR/run.txt records is the
// default of every option. CELLS is a comma-separated list of cells, each naming its
// class; without it, all classes.
#pragma once

// Exit statuses: 0 every chosen class proved (or the list printed), 1 some class not
// proved, 2 a bad argument, a folder, report or record that cannot be read or is
// malformed, or an output that cannot be written, 3 some class not proved where a run
// crashed, was killed or ran out of memory.
constexpr int EXIT_NOT_PROVED = 1;
constexpr int EXIT_USAGE = 2;
constexpr int EXIT_RUN_FAILED = 3;

int reportMain(int argc, const char* const* argv);
