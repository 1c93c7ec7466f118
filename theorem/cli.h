// The command line of mbtheorem-report.
//
//   mbtheorem-report --list reps|all|classes [--classes CELLS]
//   mbtheorem-report [--mode reps|all|race] [--classes CELLS] [--svg FILE] DIR
//
// The first form prints the first cells to run: one representative per class, every
// member of every class, or one line per class with its members. The second reads the
// runs' reports DIR/cell-NN.json, prints the table and writes the picture. CELLS is a
// comma-separated list of cells, each naming its class; without it, all ten classes.
#pragma once

// Exit statuses: 0 every chosen class proved (or the list printed), 1 some class not
// proved, 2 a bad argument, a report that cannot be read or is malformed, or an output
// that cannot be written.
constexpr int EXIT_NOT_PROVED = 1;
constexpr int EXIT_USAGE = 2;

int reportMain(int argc, const char* const* argv);
