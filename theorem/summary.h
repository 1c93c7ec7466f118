// The runs of one theorem attempt, judged per first cell and per class of first cells,
// and the table that shows them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "runreport.h"
#include "symmetry.h"

// Which first cells were run: the representative of each chosen class, every member of
// each chosen class, or every member racing the others of its class (the first proof
// stops the rest).
enum class Mode { Representatives, AllCells, Race };

// How a first cell was proved: Breaker's answers raced as separate runs, the first proof
// stopping the others; one search of the cell alone (the search picks the answer); or the
// portfolio of answers inside one prover; or a split of the cell into jobs, proved one by
// one and stitched into one proof (mbsplit).
enum class Strategy { Race, Search, Portfolio, Split };

// One run that a cell's attempt started: it left its report, was stopped by the race, or
// failed (crashed, was killed, ran out of memory, ended with a status of its own).
struct AnswerRun {
    enum class End { Report, Stopped, Failed };
    int answer = -1;  // -1: the cell alone (Search, Portfolio)
    End end = End::Report;
    RunReport report;     // End::Report
    std::string failure;  // End::Failed: what happened
};

struct CellRuns {
    std::vector<AnswerRun> runs;  // Race: by answer; otherwise at most one
    std::optional<PortfolioReport> portfolio;
    std::optional<SplitSummary> split;  // Split: the summary its run stands for
    std::optional<CheckLine> check;     // the checker's line on the cell's proof
    std::string checkError;             // why the checker's file could not be read
    // The check gave no verdict (it was stopped, or could not write its line): why. Such a
    // proof is not certified, and not refused either.
    std::string unchecked;
};

struct TheoremRuns {
    explicit TheoremRuns(const board::Geometry& g) : symmetry(g), cells(g.cells()) {}
    Symmetry symmetry;
    Mode mode = Mode::Representatives;
    Strategy strategy = Strategy::Search;
    bool certify = false;
    std::vector<int> classes;     // indices into symmetry.classes(), ascending
    std::vector<CellRuns> cells;  // by first cell
};

// The cells that `mode` runs for `classes`, class by class, each class's members ascending.
std::vector<int> cellsToRun(const Symmetry& s, Mode mode, const std::vector<int>& classes);

enum class CellVerdict {
    Proved,       // a run proved Breaker's win (and, certified, its proof was accepted)
    Uncertified,  // proved, but the checker's line does not accept the proof of that start
    NotProved,    // no proof, no refutation: the limit came first
    Refuted,      // complete searches found no Breaker win (every answer refuted)
    Failed,       // no proof, and a run crashed, was killed or ran out of memory
    Stopped,      // a race over the class's cells stopped this cell's runs
    NoReport,     // nothing was run or left
};

struct CellOutcome {
    CellVerdict verdict = CellVerdict::NoReport;
    const RunReport* proof = nullptr;  // the run that proved (Race: the first to end)
    int started = 0, stopped = 0, refuted = 0, failed = 0;
    int listed = 0;                       // Race: the answers the search would try
    bool timedout = false;                // some run was cut by its limit
    std::int64_t callsSpent = 0;          // every reported run's calls (Portfolio: its total)
    std::int64_t rounds = 0;              // Portfolio
    std::string failure;                  // the first failed run's story
    std::string certificate;              // Uncertified: why the proof is not counted
    const SplitSummary* split = nullptr;  // Split: the cell's summary, when it left one
    // Certified: the checker accepted a proof that Maker wins from the cell with Breaker
    // to move (the verdict is then Refuted, whatever the runs' limits left open).
    bool makerCertified = false;
};

CellOutcome judgeCell(const TheoremRuns& runs, int cell);
const char* cellVerdictText(CellVerdict v);

enum class ClassVerdict {
    Proved,        // some member proved, none refuted
    NotProved,     // no member proved, none refuted
    Refuted,       // a member was refuted and none proved
    Failed,        // no member proved, none refuted, and a run failed
    Inconsistent,  // one member proved and another refuted: symmetric positions disagree
};

struct ClassOutcome {
    int classIndex = 0;
    ClassVerdict verdict = ClassVerdict::NotProved;
    std::vector<int> expected;  // the members this mode runs
    std::vector<int> proved;    // the members that proved
    // Among the proofs: fewest and most calls (ties: fewer seconds, then the lower cell);
    // `first` is the proof that took the least time, the one that ends a race; `smallest`
    // the proof of fewest nodes.
    int fastest = -1, slowest = -1, first = -1, smallest = -1;
    bool makerCertified = false;  // Refuted, and a member's Maker win is certified
};

ClassOutcome judgeClass(const TheoremRuns& runs, int classIndex);

// 0 every chosen class proved (certified, with --certify: Breaker's win, or Maker's win
// certified); 3 a class not proved where a run failed; 1 otherwise.
int theoremStatus(const TheoremRuns& runs);

// "five in a row" (the number in digits from 10 on).
std::string inARow(int k);

// "25 (e4)", or "-" for no answer.
std::string answerText(const board::Geometry& g, int answer);

// The whole table with its closing summary lines.
std::string formatTable(const TheoremRuns& runs);
