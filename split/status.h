// mbsplit status: how far a split has got and what the rest will cost, read from its
// output folder alone (or from each class's split folder of an mbtheorem --split output
// folder). It only reads: it may run while the split runs, a file being written is read
// as it stands or skipped, and every file is read within a bound, as hostile input.
#pragma once

namespace split {

// `mbsplit status DIR [--json] [--cell F | --position P]`, argv[1] being "status".
// Prints the report on standard output and returns 0; returns 2 with a message on
// standard error for a bad argument or a folder that is not a split's, 4 when standard
// output cannot be written.
int statusCommand(int argc, char** argv);

}  // namespace split
