// The runs of one theorem attempt, judged per class of first cells, and the table that
// shows them.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "runreport.h"
#include "symmetry.h"

// Which cells were run: the representative of each chosen class, every member of each
// chosen class, or every member racing the others of its class (the first proof stops
// the rest, which leave no report).
enum class Mode { Representatives, AllCells, Race };

struct TheoremRuns {
    Mode mode = Mode::Representatives;
    std::vector<int> classes;  // indices into cellClasses(), ascending
    std::array<std::optional<RunReport>, BOARD_CELLS> runs;  // by first cell
};

// The cells that `mode` runs for `classes`, class by class, each class's members ascending.
std::vector<int> cellsToRun(Mode mode, const std::vector<int>& classes);

enum class ClassVerdict {
    Proved,        // some member proved, none refuted
    NotProved,     // no member proved, none refuted
    Refuted,       // a complete search found no Breaker win, and no member proved
    Inconsistent,  // one member proved and another refuted: symmetric positions disagree
};

struct ClassOutcome {
    int classIndex = 0;
    ClassVerdict verdict = ClassVerdict::NotProved;
    std::vector<int> expected;  // the members this mode runs
    std::vector<int> reported;  // the expected members whose report is there
    std::vector<int> proved;    // the reported members whose run proved the win
    // Among the proofs: fewest and most calls (ties: fewer seconds, then the lower cell);
    // `first` is the proof that took the least time, the one that ends a race.
    int fastest = -1;
    int slowest = -1;
    int first = -1;
};

ClassOutcome judgeClass(const TheoremRuns& runs, int classIndex);

// True when every chosen class is proved.
bool allProved(const TheoremRuns& runs);

// The verdict of one cell's run: proved, not proved, refuted, or (without a report)
// "stopped" in a race and "no report" otherwise.
std::string cellVerdict(const TheoremRuns& runs, int cell);

// The whole table with its closing summary lines.
std::string formatTable(const TheoremRuns& runs);
