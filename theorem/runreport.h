// The lines the provers and the checker print, as the theorem reads them back.
//
// A run's report, one of two shapes:
//   mbsearch f T [g] (and mbprove on 7x7 with k = 5 from --cell/--answer):
//     {"f":24,"g":-1,"breaker":true,"timedout":false,"calls":4160,...,"seconds":0.215}
//   mbprove on another board:
//     {"board":"4x4","k":4,"position":"maker=b2 breaker= tomove=breaker","breaker":...}
// mbprove names Breaker's winning move at a Breaker-to-move root, with its version: as
// members "answer" (the cell's name) and "version" of the second shape's line, or, after
// a line of the first shape, in a line of its own:
//     {"answer":"d5","cell":31,"version":"0.9.0 (abc1234)"}
// The portfolio (mbprove --cell F --answers) prints the winning run's report and then
//     {"portfolio":true,"breaker":true,"timedout":false,"answer":25,...,"seconds":0.02}
// The checker prints {"valid":true,"nodes":455,"f":3,"g":31} (and "board"/"k" when it
// names the board, "winner" ("breaker" or "maker") when it names the side the proof is of).
// The split driver (mbsplit --cell F) prints one summary line:
//     {"board":"7x7","k":5,"start":"maker=d4 breaker= tomove=breaker","status":"proved",
//      "checked":true,"proofNodes":4001,"proofBytes":218516,"checkSeconds":0.02,"depth":1,
//      "jobs":1,"ran":1,"provedJobs":1,"cut":0,"refuted":0,"calls":4159,"jobSeconds":0.02,
//      "cpu":0.02,"peakKB":7956,"wall":0.70}
// and, not proved, "frontier" (the positions left) in place of the proof's members;
// proved, "answer" (Breaker's move at the root, by name) where the split chose it.
//
// The readers are strict: the members each shape has, each once and of its type, and
// values a run on the theorem's board can give. Anything else is a damaged or foreign
// file and is refused, since a verdict read from it could not be trusted.
#pragma once

#include <cstdint>
#include <string>

#include "geometry.h"

struct RunReport {
    int f = 0;   // Maker's first cell
    int g = -1;  // Breaker's answer, -1 for none
    bool breaker = false;
    bool timedout = false;
    std::int64_t calls = 0;
    std::int64_t tt = 0;
    std::int64_t nodes = 0;
    std::int64_t pairCalls = 0;
    std::int64_t pairFound = 0;
    std::int64_t potentialTerms = 0;
    std::int64_t reducePairs = 0;
    std::int64_t domPrunes = 0;
    std::int64_t rzSkips = 0;
    double seconds = 0.0;
    // The prover's name of Breaker's winning move at a Breaker-to-move root (mbprove's
    // "answer": a member of the line, or the line after mbsearch's own); -1: not named.
    int answer = -1;
    std::string version;  // the toolset's version the prover named, if it did
};

struct PortfolioReport {
    bool breaker = false;
    bool timedout = false;
    int answer = -1;  // the answer that proved, -1 for none
    std::int64_t answers = 0;
    std::int64_t refuted = 0;
    std::int64_t rounds = 0;
    std::int64_t runs = 0;
    std::int64_t calls = 0;  // of every run together
    double seconds = 0.0;
};

// The summary of a split proof of one first cell.
struct SplitSummary {
    enum class Status { Proved, Refuted, Failed, Open };
    int f = 0;  // Maker's first cell, the start (Breaker to move)
    Status status = Status::Open;
    bool checked = false;   // Proved: mbcheck accepted the stitched proof
    std::string unchecked;  // Proved, not checked: why the check gave no verdict (not a refusal)
    std::int64_t proofNodes = 0, proofBytes = 0;  // Proved
    std::int64_t frontier = 0;                    // otherwise: the positions left
    std::int64_t depth = 0, jobs = 0, ran = 0, provedJobs = 0, cut = 0, refuted = 0;
    std::int64_t calls = 0, peakKB = 0;
    double jobSeconds = 0, cpu = 0, wall = 0;
    int answer = -1;         // Proved: Breaker's move at the root, where the split names it
    bool makerWins = false;  // Proved: the stitched proof is of Maker's win ("winner":"maker")
    std::string version;     // the version of mbsplit that wrote it, where it says
    std::string command;     // the command line that ran it, where it says
};

const char* splitStatusName(SplitSummary::Status s);

struct CheckLine {
    bool valid = false;
    std::int64_t nodes = 0;
    std::int64_t f = -1, g = -1;  // the start the proof is of
    bool namesBoard = false;      // "board" and "k" were given (and match)
    bool makerWins = false;       // "winner":"maker": the proof is of Maker's win
};

// The whole content of a report file of a run on board `g`. On failure: false, and
// `error` says what is wrong and where (a character offset into the text).
bool parseRunReport(const std::string& text, const board::Geometry& g, RunReport& out,
                    std::string& error);

// The report of a run on a 7x7 first cell alone (k = 5, g = -1): the reader above with
// that start required; its fuzz target holds it to this contract.
bool parseRunReport(const std::string& text, RunReport& out, std::string& error);

// A portfolio's output: the winning run's report line (absent when no answer proved) and
// the portfolio's line; the run's start must be the portfolio's first cell and answer.
bool parsePortfolio(const std::string& text, const board::Geometry& g, RunReport& run,
                    bool& haveRun, PortfolioReport& out, std::string& error);

// The split driver's summary of a run on board `g` from a first cell alone. The members
// above must be there, of their kinds and consistent (every job used is proved, cut or
// refuted; those run now are among them); members this reader does not know are let
// through, since the driver may report more than the theorem reads.
bool parseSplitSummary(const std::string& text, const board::Geometry& g, SplitSummary& out,
                       std::string& error);

// The checker's line; a board it names must be `g`.
bool parseCheckLine(const std::string& text, const board::Geometry& g, CheckLine& out,
                    std::string& error);
