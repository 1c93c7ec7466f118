// The command line of mbprove: the board, the start position, the limits and what to
// write. Reading it checks everything a search needs (the board and k in range, every
// cell on the board and given once, a position some game reaches with no line of Maker's
// yet) before any search starts.
#pragma once

#include <cstdint>
#include <string>

#include "cells.h"
#include "geometry.h"

namespace prove {

// When the end-of-search progress line goes to standard error: --quiet, --progress, or by
// default when standard error is a terminal.
enum class Progress { off, on, terminal };

struct Options {
    board::Geometry geometry;  // 7x7 with lines of five unless --board / --k
    board::Position start;     // where the search starts
    // The start came from --cell / --answer (or their defaults) on the 7x7 board with lines
    // of five: the report is mbsearch's line for f and g, and the proof names f and g.
    bool classicStart = false;
    int f = -1;  // Maker's first cell with --cell (or its 7x7 default), else -1
    int g = -1;  // Breaker's answer with --answer (negative: none)
    double limit = 300.0;
    std::string out;  // the proof file; empty: none
    // --search cost: Breaker's answers chosen by cost at every Breaker node (answer_order.h).
    bool byCost = false;
    // --search stream: the search by cost in bounded memory, its proof streamed to a spill
    // file in spillDir (--spill; empty: the directory of --out). byCost is set too.
    bool stream = false;
    std::string spillDir;
    // --search threat: the Maker-win search alone (threat/maker_search.h).
    bool threatOnly = false;
    // --threat-budget: the calls the Maker-win search is given first where the start is not
    // mbsearch's (0: it is not run first). Where that search proves nothing the usual search
    // decides, and where that one finds Maker's win the Maker-win search makes its proof.
    std::uint64_t threatBudget = 50000;
    // --threat-space Q: with --search threat, the threat-space search (Maker's first Q moves
    // any, every later one a threat); negative: the full threat search.
    int threatQuiet = -1;
    // --threat-depth D: with --threat-space, the Maker moves after the quiet ones (0: as the
    // iterative deepening leaves).
    int threatDepth = 0;
    // --threat-every-reply: with --threat-space, every Breaker reply at a root where Breaker
    // is to move, without the pass.
    bool threatEveryReply = false;
    // --forcing / --no-forcing (the default): with --search cost or stream, each node first
    // tests Maker's forcing wins by fours; at Breaker's nodes only the answers that stop one
    // are searched (engine::Limits::forcingBudget).
    bool forcing = false;
    // --compact: the proof file written as version 4 (compact records, zstd, repeated
    // subtrees written once).
    bool compact = false;
    // --memory: the search's memory bound (with --search stream its table's size); 0: the
    // default.
    std::uint64_t memoryMB = 0;
    // The portfolio: race Breaker's answers from a start where Breaker is to move.
    bool answers = false;
    int threads = 1;
    std::uint64_t budget = 3000;  // the first round's call budget per answer
    Progress progress = Progress::terminal;
    // Breaker's winning move at a Breaker-to-move root, and the version, in the report
    // (the default; --no-name-answer leaves them out).
    bool nameAnswer = true;
};

enum class ReadStatus {
    ok,
    help,     // --help or -h: print the usage, nothing else
    version,  // --version: print the version, nothing else
    usage,    // the command line's shape is wrong: the message and the usage
    value,    // a value is refused: the message only
};

// Reads argv into `o`. On a refusal `error` says why, without a program name.
ReadStatus readOptions(int argc, const char* const* argv, Options& o, std::string& error);

// The whole --help text, and the usage lines shown after a command line of the wrong shape.
extern const char USAGE[];
extern const char SYNOPSIS[];

}  // namespace prove
