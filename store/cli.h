// The mbstore program's command line: stats, merge, get and put on stores of proved
// positions. Its output is one JSON line on standard output; messages go to standard error.
#pragma once

// Runs mbstore with its arguments (argv[0] the program's name) and returns its exit
// status: 0 done, 1 not found (get) or a proof the checker refuses (put), 2 bad usage, an
// unreadable file or a store that cannot be opened or read, 3 the store is full, 4 the
// output could not be written.
int runMbstore(int argc, const char* const* argv);
