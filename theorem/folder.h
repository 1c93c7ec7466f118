// The output folder of a theorem attempt, as mbtheorem leaves it and mbtheorem-report
// reads it back.
//
//   run.txt          what was run: the board, the mode, the strategy, the classes chosen,
//                    whether proofs were certified, the version and the command line
//                    (written first by mbtheorem)
//   cell-FF.json     strategy search: the report of the run on first cell FF;
//                    strategy portfolio: the winning run's report and the portfolio's line
//   cell-FF-GG.json  strategy race: the report of the run on first cell FF and answer GG
//   cell-FF.json     strategy split: mbsplit's summary line of the split of first cell FF
//                    (its own folder is cell-FF-split)
//   *.stopped        a run that the race stopped (it left no report)
//   *.failed         a run that crashed, was killed, ran out of memory or ended with a
//                    status of its own: one line that says which
//   cell-FF.proof, cell-FF.check   with certification: the proof of the cell's winning
//                    start and the checker's line on it
//   cell-FF.seal     with certification, once the checker accepted the proof: its size and
//                    digest (proofSeal); a certificate counts only while the proof file
//                    still has them
//   cell-FF.unchecked  with certification, instead of the checker's line: the check gave no
//                    verdict (it was stopped, or could not write its line); not checked,
//                    not refused
#pragma once

#include <string>
#include <vector>

#include "summary.h"

struct RunRecord {
    int rows = 7, cols = 7, k = 5;
    Mode mode = Mode::Representatives;
    Strategy strategy = Strategy::Race;
    bool certify = false;
    std::vector<int> classCells;  // one cell per chosen class; empty for all classes
    std::string version;          // the toolset's version that ran it (empty: not recorded)
    std::string command;          // its command line, shell-quoted (empty: not recorded)
};

const char* modeName(Mode m);
const char* strategyName(Strategy s);
bool parseMode(const std::string& text, Mode& out);
bool parseStrategy(const std::string& text, Strategy& out);

// run.txt: "mbtheorem run" and then one "key value" line each for board, k, mode,
// strategy, classes ("all" or cells separated by commas) and certify (yes or no); then,
// where recorded, "version V" and "command ARGS" (the command line, shell-quoted).
std::string formatRunRecord(const RunRecord& r);
bool parseRunRecord(const std::string& text, RunRecord& out, std::string& error);

// The whole of a small file: false with a message when it is not a regular file that can
// be read or is longer than `limit` bytes; `missing` tells a file that is not there.
bool readSmallFile(const std::string& path, std::size_t limit, std::string& text, bool& missing,
                   std::string& error);

// Reads the files of the cells that `runs` (its mode, strategy and classes set) expects.
// A report or record that cannot be read or is malformed refuses the folder: false, with
// every message in `errors`. Cells that left nothing are told in `notes`.
// The seal of a proof file: "bytes N fnv1a HEX\n", its size and the 64-bit FNV-1a digest
// of all its bytes. False with a message when it cannot be read.
bool proofSeal(const std::string& path, std::string& seal, std::string& error);

bool readFolder(const std::string& dir, TheoremRuns& runs, std::vector<std::string>& notes,
                std::vector<std::string>& errors);
