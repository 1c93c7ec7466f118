// The command line of mbtheorem (the script), read by one parser with the messages of every
// other program of ours: `mbtheorem-report --parse-mbtheorem ARGS...` reads mbtheorem's ARGS
// and prints them normalised (cells as numbers, paths named from /) as shell assignments
// that the script evaluates, or refuses them as "mbtheorem: WHAT (see --help)" with status 2.
//
// It checks what the command line alone decides: the options' shapes and values, the
// board and k, the cells of --classes on that board, the options that go together. What
// depends on the machine (the programs, the folders, GNU parallel) the script checks.
#pragma once

#include <string>
#include <vector>

#include "geometry.h"

namespace theorem_options {

// "24,d4" -> the cells 24 and 24, in the order given (repeats kept). Refuses an empty list,
// an empty item and a word that is not a cell of `g`, as "--classes: ...".
bool parseCellList(const board::Geometry& g, const std::string& text, std::vector<int>& cells,
                   std::string& error);

// The script's front: prints "action=help", "action=version" or "action=run" and the
// options as assignments on standard output and returns 0, or prints the refusal on
// standard error and returns 2.
int frontMain(int argc, const char* const* argv);

}  // namespace theorem_options
