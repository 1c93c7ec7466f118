/*
 * Turns mbprove's command line into one Options value, or into a status with an error message, and
 * holds the usage texts. Control runs in stages: the command line library first fills a string for
 * each valued option, then the strings and flags are checked for combinations that clash, then
 * numbers, board and limit are converted, and last the start position is built. The order matters,
 * because the geometry has to exist before a cell or a position can be read against it, and the
 * start has to exist before --answers can be checked. On the standard 7x7 board with lines of
 * five, cells are read through mbsearch's own argument parser, and its messages are reworded for
 * mbprove's user.
 */
#include "prove_options.h"

#include <cctype>
#include <vector>

#include "cli.h"
#include "command_line.h"

namespace prove {

// A macro and not a constant, because only string literals join at compile time: the same text
// opens both SYNOPSIS and USAGE, so an option added here appears in both.
#define MBPROVE_SYNOPSIS                                                                        \
    "usage: mbprove [--board RxC] [--k K] [--cell F [--answer G] | --position P]\n"             \
    "               [--limit T] [--out FILE [--compact]] [--search fixed|cost|stream|threat]\n" \
    "               [--threat-budget C]\n"                                                      \
    "               [--threat-space Q [--threat-depth D] [--threat-every-reply]]\n"             \
    "               [--forcing | --no-forcing]\n"                                               \
    "               [--memory MB] [--spill DIR]\n"                                              \
    "               [--answers [--threads N] [--budget B]] [--no-name-answer]\n"                \
    "               [--quiet | --progress]\n"                                                   \
    "       mbprove --help | -h | --version\n"

const char SYNOPSIS[] = MBPROVE_SYNOPSIS "(mbprove --help explains them)\n";

// The defaults and ranges quoted here are plain text, not built from the code's values. A change
// to a default or a range, such as cell 24 or the 7x7 board in readOptions, has to be made here by
// hand too.
const char USAGE[] = MBPROVE_SYNOPSIS
    "Runs mbsearch's Maker-Breaker proof search on an R x C board (R*C <= 256, default 7x7)\n"
    "with lines of K cells (2..max(R,C), default 5) for at most T seconds (default 300) and\n"
    "prints its report as one JSON line. With --out, the proof of the side that wins is\n"
    "written to FILE as a proof that mbcheck verifies (Breaker's win, or Maker's win).\n"
    "\n"
    "The start: with --cell F Maker holds cell F and Breaker is to move; with --answer G\n"
    "Breaker holds G too and Maker is to move (a negative G: Breaker has not answered).\n"
    "A cell is a number (row * C + column, 0 at the top left) or a name: the column letter\n"
    "and the row counted from 1 at the top (on 7x7, d4 is the centre 24). --position P\n"
    "gives any position, as \"maker=d4,c3 breaker=e5 [tomove=maker|breaker]\"; the side to\n"
    "move follows from the counts (Maker moves first) unless tomove says otherwise.\n"
    "Without --cell and --position the start is cell 24 on 7x7 with K = 5, else the empty\n"
    "board.\n"
    "\n"
    "The report: on 7x7 with K = 5 from --cell/--answer it is mbsearch's line for f and g.\n"
    "Otherwise it names the board and the position, then the same members:\n"
    "  {\"board\":\"4x4\",\"k\":4,\"position\":\"maker=b2 breaker= tomove=breaker\",\n"
    "   \"breaker\":true,\"timedout\":false,\"calls\":...,\"seconds\":...}\n"
    "\"breaker\":true: Breaker's win is proved. \"breaker\":false with \"timedout\":false: the\n"
    "search finished and Maker wins. \"timedout\":true: the limit or the memory bound came\n"
    "first; nothing is decided.\n"
    "\n"
    "--answers races Breaker's answers from a start where Breaker is to move (--cell F, or\n"
    "a --position with Breaker to move): in rounds over the answers not yet refuted, in the\n"
    "search's own order of Breaker's moves, each answer is searched under a call budget of\n"
    "B calls (default 3000), doubled every round, on N threads at once (default 1), until\n"
    "one answer proves Breaker's win; an answer is refuted when its search finishes without\n"
    "that. Prints the winning run's report line (as for the start with that answer), then\n"
    "the portfolio's line:\n"
    "  {\"portfolio\":true,\"breaker\":true,\"timedout\":false,\"answer\":17,\"name\":\"d3\",\n"
    "   \"answers\":48,\"refuted\":0,\"rounds\":1,\"runs\":2,\"calls\":5939,\"threads\":1,\n"
    "   \"seconds\":0.36}\n"
    "(\"answers\": Breaker's moves raced; \"runs\": searches started; \"calls\": their calls\n"
    "together; with no proof \"answer\" is -1 and the verdict as above: every answer refuted\n"
    "means Maker wins; a start decided without a move races nothing and reports its own\n"
    "search, \"answer\" -1). With --out the proof of the winning run's position is written.\n"
    "\n"
    "--search cost chooses Breaker's answer at every Breaker node by cost: the answers not\n"
    "yet refuted are searched in rounds under call budgets that double, so a cheap answer is\n"
    "found before an expensive one is finished, and a pairing terminal takes the pairing the\n"
    "existence test finds. Its report always names the board and the position (its counters\n"
    "are not mbsearch's). --search fixed (the default) is mbsearch's search. --memory MB\n"
    "bounds the search's proof tree and table (default: half the machine's memory); reaching\n"
    "it stops the search as the limit does.\n"
    "\n"
    "--search stream is the search by cost in bounded memory: the same calls, with a table\n"
    "of a fixed size, --memory MB (default 256), whose entries are replaced when it is full\n"
    "(a replaced verdict is searched again), and no proof tree: with --out each proved\n"
    "position is written to a spill file as soon as it is proved, and at the end the proof\n"
    "file is made from it (the positions the root reaches; 1.5 bits per spilled position\n"
    "besides the table). The spill file goes into DIR (--spill; default: the directory of\n"
    "FILE), is unlinked at once and can grow to about 60 bytes per proved position. A line\n"
    "on standard error gives the table's entries and replacements and the spill's records.\n"
    "Its report is as for --search cost.\n"
    "--forcing (--no-forcing, the default, leaves it out): with --search cost or stream, at\n"
    "each node the search first looks for Maker's win by fours (every Maker move makes a\n"
    "line one cell short, so Breaker's reply is forced, until a line is completed or two\n"
    "lines lack different cells): where Maker is to move, one decides the node; where\n"
    "Breaker is, one found as if Breaker passed leaves only Breaker's answers on its lines\n"
    "to search (any other loses). The verdict is the search's without it; the counters and\n"
    "the proof it finds are its own.\n"
    "\n"
    "Maker's wins: a search of its own (the threat search) proves them, by Maker's moves on\n"
    "the lines nearest to complete, fours first, Breaker's pass and Breaker's replies inside\n"
    "the cells that Maker's win after a pass needs. Where the start is not mbsearch's, and\n"
    "without --answers, it runs first for at most C calls (--threat-budget, default 50000;\n"
    "0: not first); when it proves Maker's win, it decides the run: a line on standard error\n"
    "says so (with the depth, Maker's moves it needed), and the report's \"calls\", \"tt\" (calls\n"
    "its table answered) and \"nodes\" (its proof nodes) are its own, the other counters 0.\n"
    "Otherwise the search above runs and decides as before; when it finds Maker's win and\n"
    "--out is given (after --answers too), the threat search makes Maker's proof within what\n"
    "is left of T (from mbsearch's starts always so: their report stays mbsearch's line).\n"
    "--search threat runs the threat search alone, to its complete depth: \"breaker\":true then\n"
    "means it found no win of Maker's (its proof is not the threat search's to write: with\n"
    "--out, status 5). A Maker win exits with status 1, as before (Breaker's win not proved).\n"
    "--threat-space Q (with --search threat): the threat-space search instead, for long lines\n"
    "on large boards: Maker's first Q moves on every line of play may be any, every later one\n"
    "must be a threat (a four, or a move after which one more makes two fours on different\n"
    "cells); Breaker's replies as above. Its proofs are the same certificates, but it is not\n"
    "complete: where it proves nothing, \"breaker\" stays 0 and the status is 1. Its depth\n"
    "deepens iteratively over all of Maker's moves; with --threat-depth D, one search instead\n"
    "in which every line of play has up to D Maker moves after its quiet ones. With\n"
    "--threat-every-reply, a start with Breaker to move has every free cell searched as\n"
    "Breaker's reply, without the pass (after an opening its zone is wide).\n"
    "A line on standard error names the proof's winner, its nodes and bytes.\n"
    "\n"
    "Every option that takes a value takes it as --opt VALUE or as --opt=VALUE.\n"
    "\n"
    "--out FILE is checked before the search starts: the proof is written to a temporary\n"
    "file in FILE's directory (made at once, so a directory that is missing or not\n"
    "writable is refused with status 5 before any search) and renamed to FILE when it is\n"
    "complete; a write that fails or is interrupted leaves no file under the name FILE.\n"
    "--compact (with --out) writes the proof file in version 4: compact records, compressed\n"
    "with zstd, each repeated subtree written once (mbcompact turns any proof file into it).\n"
    "--out - writes the proof to standard output (not a terminal), for instance into\n"
    "mbcheck -; the report line then goes to standard error.\n"
    "\n"
    "Naming the answer (the default; --name-answer asks for it, --no-name-answer leaves it\n"
    "out): when the search proves Breaker's win from a start where Breaker is\n"
    "to move, and the win needs a move (it is not a pairing or a potential of the start\n"
    "itself), the report names Breaker's winning move at the root as \"answer\" (the cell's\n"
    "name). On 7x7 with K = 5 from --cell, whose report is mbsearch's line, it comes in a\n"
    "line of its own after it: {\"answer\":\"d5\",\"cell\":31,\"version\":\"...\"}. Otherwise\n"
    "the report line itself ends with \"answer\" and \"version\". Where Maker is to move at\n"
    "the root, or Maker wins, or nothing is proved, there is no \"answer\" (the search does\n"
    "not record Maker's winning move). --search stream and --answers report no \"answer\"\n"
    "member of this kind (the portfolio's line names its answer already). With\n"
    "--no-name-answer the report is as above, with neither \"answer\" nor \"version\".\n"
    "\n"
    "Progress: while a search runs, from its second 2 on and at most once a second, a line\n"
    "on standard error gives its calls, proof nodes, calls per second and seconds so far\n"
    "(\"mbprove: 12.3 M calls, 4.1 M proof nodes, 610.0 k calls/s, 20 s\"; rewritten in place\n"
    "on a terminal, whole lines into a file or a pipe; the portfolio's sums its provers). At\n"
    "the end of a search that took 2 s or more, a line gives the same in full figures.\n"
    "Shown by default when standard error is a terminal, always with --progress, never with\n"
    "--quiet. Ctrl-C (SIGINT) stops the search, says on standard error\n"
    "how many calls it made in how many seconds, writes no report and no proof, and exits\n"
    "with status 130.\n"
    "\n"
    "Exit status: 0 proved, 1 not proved, 2 bad argument, 3 out of memory,\n"
    "4 report not written, 5 proof file not written (or not writable), 130 interrupted.\n";

namespace {

// The upper end of --threads; its error message prints this value, so the two cannot drift apart.
// racePortfolio creates one prover per thread, so the count also multiplies the provers held at
// once.
constexpr int MAX_THREADS = 256;

// mbsearch's conversion messages for f, g and T name the conversion function; mbprove
// says what was wrong with the user's text instead. Other messages (a range, a limit
// that is not a number) pass unchanged.
std::string userMessage(const std::string& error, const char* what, const char* text) {
    // The counts 18 and 14 are the lengths of the two prefixes, final space included, and must
    // change with them. An error shorter than its prefix simply compares unequal.
    const bool invalid = error.compare(0, 18, "invalid argument: ") == 0;
    const bool range = error.compare(0, 14, "out of range: ") == 0;
    if (!invalid && !range) return error;
    const std::string shown = "\"" + cli::printable(text, 60) + "\"";
    // Callers pass "T", "f" or "g". The comparison goes through std::string because comparing two
    // char pointers would compare addresses, not letters.
    if (std::string(what) == "T") {
        return invalid ? "the time limit T must be a number of seconds, got " + shown
                       : "the time limit T " + shown + " is out of range";
    }
    // The ranges 0..48 and a1..g7 can be fixed text because f and g reach this function only from
    // readClassicCell, which serves the 7x7 board alone.
    return invalid ? std::string("cell ") + what +
                         " must be a cell's number (0..48) or name (a1..g7), got " + shown
                   : std::string("cell ") + what + " " + shown + " is out of range";
}

// A whole number in 1..max (0..max with zeroOk) written in decimal digits only.
bool readCount(const char* text, std::uint64_t max, std::uint64_t& out, bool zeroOk = false) {
    std::uint64_t v = 0;
    // An empty text has to be refused before the loop: the loop would not run at all, and with
    // zeroOk the untouched 0 would pass as a number the user gave.
    if (*text == '\0') return false;
    for (const char* p = text; *p != '\0'; ++p) {
        // The cast keeps a negative char out of isdigit, whose behaviour is undefined for it.
        // Signs, spaces and decimal points all end here, while leading zeros pass: "007" reads as
        // 7.
        if (!std::isdigit(static_cast<unsigned char>(*p))) return false;
        v = v * 10 + static_cast<std::uint64_t>(*p - '0');
        // Testing after each digit keeps v at or below max before the next multiplication, so a
        // long run of digits cannot overflow. With max 256, "300" goes 3, 30, 300 and is refused
        // at the third digit. The largest max passed is 2^40, and ten times that is far inside 64
        // bits.
        if (v > max) return false;
    }
    // Stored before the zero test, so a refused 0 has already replaced the old value, while the
    // earlier refusals leave out alone. The callers return an error in either case and do not go
    // on with it.
    out = v;
    return v >= 1 || zeroOk;
}

// A cell of a board other than mbsearch's: a name, a number, or (for an answer) a
// negative number meaning none.
bool readBoardCell(const board::Geometry& g, const char* what, const char* text, bool negativeOk,
                   int& out, std::string& error) {
    const std::string s = text;
    // The size test keeps a lone "-" from counting as a number. A minus and one to nine digits all
    // become -1, whatever the digits say: "-7" gives -1. Other text with a minus, such as "-1x",
    // goes on to parseCell, which supplies the message.
    if (negativeOk && s.size() > 1 && s[0] == '-') {
        bool digits = s.size() <= 10;
        for (std::size_t i = 1; i < s.size(); ++i)
            digits = digits && std::isdigit(static_cast<unsigned char>(s[i]));
        if (digits) {
            out = -1;
            return true;
        }
    }
    std::string why;
    // A negative result is parseCell's sign of failure, with the reason in why. It stays in out,
    // so a caller must look at the returned flag before it uses the cell.
    out = board::parseCell(g, s, why);
    if (out < 0) {
        error = std::string(what) + ": " + why;
        return false;
    }
    return true;
}

// A cell on mbsearch's board: a name such as d4, or a number read as mbsearch reads f
// and g (its conversion, ranges and messages).
bool readClassicCell(const char* text, bool isAnswer, int& out, std::string& error) {
    // A first letter means a name is tried. If that fails, why is dropped and the text goes on to
    // the number reading below, so a bad name gets the same message as a bad number, one that
    // mentions both forms. An empty text has '\0' here and also goes below.
    if (std::isalpha(static_cast<unsigned char>(text[0]))) {
        std::string why;
        const int cell = board::parseCell(board::standard7x7(), text, why);
        if (cell >= 0) {
            out = cell;
            return true;
        }
    }
    engine::RunArgs args;
    // Builds the arguments in mbsearch's order: f, T, then an optional g. The zeros fill the
    // places that are not being read: for "--answer 17" the list is mbprove, 0, 0, 17, and for
    // "--cell 17" it is mbprove, 17, 0. Only the field asked for is taken from args afterwards.
    std::vector<const char*> argv = {"mbprove", isAnswer ? "0" : text, "0"};
    if (isAnswer) argv.push_back(text);
    if (!engine::parseArgs(static_cast<int>(argv.size()), argv.data(), args, error)) {
        error = userMessage(error, isAnswer ? "g" : "f", text);
        return false;
    }
    out = isAnswer ? args.g : args.f;
    return true;
}

}  // namespace

// The first check that fails returns at once, so the user sees a single message, and o then holds
// whatever was set up to that point. Only after ReadStatus::ok is o a complete set of options to
// run with.
ReadStatus readOptions(int argc, const char* const* argv, Options& o, std::string& error) {
    // Clears what an earlier call may have left, since many fields below are written only when
    // their option is given and otherwise keep the defaults.
    o = Options{};
    o.geometry = board::standard7x7();  // kept when --board or --k is refused
    CLI::App app("", "mbprove");
    cli::setUp(app);
    // One string per valued option. The parser writes into them through the references handed to
    // add_option, and the text pointers below point into them, so they have to live until the
    // function returns.
    std::string boardArg, kArg, cellArg, answerArg, positionArg, limitArg, outArg, threadsArg,
        budgetArg, searchArg, memoryArg, spillArg, threatArg, quietArg, threatDepthArg;
    struct Value {
        const char* name;
        std::string* text;
    };
    // The place of a row is its index: text(0) to text(14) below pick options by position. A row
    // inserted in the middle shifts all that follow, so a new option is simplest added at the end.
    const Value values[] = {{"--board", &boardArg},
                            {"--k", &kArg},
                            {"--cell", &cellArg},
                            {"--answer", &answerArg},
                            {"--position", &positionArg},
                            {"--limit", &limitArg},
                            {"--out", &outArg},
                            {"--threads", &threadsArg},
                            {"--budget", &budgetArg},
                            {"--search", &searchArg},
                            {"--memory", &memoryArg},
                            {"--spill", &spillArg},
                            {"--threat-budget", &threatArg},
                            {"--threat-space", &quietArg},
                            {"--threat-depth", &threatDepthArg}};
    // Each value is read below, after the command line's shape is known to be right, in
    // mbprove's own words (a cell as mbsearch reads it, a board's own range).
    std::vector<CLI::Option*> given;
    // Filled in the order of values, so given[i] is the option whose text is in values[i]; the
    // lambda text depends on that pairing.
    for (const Value& v : values) given.push_back(app.add_option(v.name, *v.text));
    // Flags that have an opposite go into locals first, so that a contradictory pair can be
    // refused before o is set. Flags without an opposite, such as --answers and --compact, are
    // written straight into o.
    bool quiet = false, progress = false, nameAnswer = false, noNameAnswer = false;
    app.add_flag("--answers", o.answers);
    app.add_flag("--quiet", quiet);
    app.add_flag("--progress", progress);
    app.add_flag("--name-answer", nameAnswer);
    app.add_flag("--no-name-answer", noNameAnswer);
    app.add_flag("--threat-every-reply", o.threatEveryReply);
    bool forcing = false, noForcing = false;
    app.add_flag("--forcing", forcing);
    app.add_flag("--no-forcing", noForcing);
    app.add_flag("--compact", o.compact);
    // Help and version return here, before any option's text is converted or checked against the
    // others.
    switch (cli::read(app, argc, argv, error)) {
        case cli::Outcome::help:
            return ReadStatus::help;
        case cli::Outcome::version:
            return ReadStatus::version;
        case cli::Outcome::refused:
            return ReadStatus::usage;
        case cli::Outcome::ok:
            break;
    }
    // The text of an option given (empty ones included), else null.
    auto text = [&](std::size_t i) -> const char* {
        // Asks the count and not whether the string is empty, because "--out=" was given and must
        // be refused, while a missing --out is fine; both leave an empty string.
        return given[i]->count() > 0 ? values[i].text->c_str() : nullptr;
    };
    const char* boardText = text(0);
    const char* kText = text(1);
    const char* cellText = text(2);
    const char* answerText = text(3);
    const char* positionText = text(4);
    const char* limitText = text(5);
    const char* outText = text(6);
    const char* threadsText = text(7);
    const char* budgetText = text(8);
    const char* searchText = text(9);
    const char* memoryText = text(10);
    const char* spillText = text(11);
    const char* threatText = text(12);
    const char* quietText = text(13);
    const char* threatDepthText = text(14);
    // --name-answer asks for what is already the default, so its flag serves only to catch the
    // contradiction; the field itself follows from --no-name-answer alone.
    if (nameAnswer && noNameAnswer) {
        error = "--name-answer and --no-name-answer do not go together";
        return ReadStatus::usage;
    }
    o.nameAnswer = !noNameAnswer;
    if (forcing && noForcing) {
        error = "--forcing and --no-forcing do not go together";
        return ReadStatus::usage;
    }
    o.forcing = forcing;
    if (quiet && progress) {
        error = "--quiet and --progress do not go together";
        return ReadStatus::usage;
    }
    o.progress = quiet ? Progress::off : progress ? Progress::on : Progress::terminal;
    // Has to be refused while outText still tells the two cases apart: once copied to o.out, an
    // empty name would look the same as no --out, which is how the --compact test reads it.
    if (outText != nullptr && *outText == '\0') {
        error = "option --out needs a file name";
        return ReadStatus::usage;
    }
    // Refused here because the start is built below from the position first; a cell or an answer
    // given beside it would be ignored without a word.
    if (positionText != nullptr && (cellText != nullptr || answerText != nullptr)) {
        error = "--position gives the whole start: it does not go with --cell or --answer";
        return ReadStatus::usage;
    }
    if (o.answers && answerText != nullptr) {
        error = "--answers races Breaker's answers: it does not go with --answer";
        return ReadStatus::usage;
    }
    // When both options are given without --answers, the message names --threads only.
    if (!o.answers && (threadsText != nullptr || budgetText != nullptr)) {
        error = std::string("option ") + (threadsText ? "--threads" : "--budget") +
                " belongs to --answers";
        return ReadStatus::usage;
    }
    if (outText != nullptr) o.out = outText;
    if (o.compact && o.out.empty()) {
        error = "--compact belongs to --out";
        return ReadStatus::usage;
    }
    if (searchText != nullptr) {
        const std::string v = searchText;
        if (v != "fixed" && v != "cost" && v != "stream" && v != "threat") {
            error = "--search takes fixed, cost, stream or threat, got \"" + cli::printable(v, 60) +
                    "\"";
            return ReadStatus::usage;
        }
        // stream sets byCost as well, so the later tests of byCost cover both searches, and stream
        // alone marks the one with the spill file. With fixed, all three fields are false.
        o.byCost = v == "cost" || v == "stream";
        o.stream = v == "stream";
        o.threatOnly = v == "threat";
    }
    if (o.answers && o.threatOnly) {
        error = "--answers races answers at the start itself: it does not go with --search threat";
        return ReadStatus::usage;
    }
    // Zero is accepted here, unlike for --budget, because it has a meaning of its own: the threat
    // search is not run first.
    if (threatText != nullptr &&
        !readCount(threatText, std::uint64_t{1} << 40, o.threatBudget, true)) {
        error = "the threat search's call budget C must be a whole number in 0..2^40, got \"" +
                cli::printable(threatText, 60) + "\"";
        return ReadStatus::value;
    }
    // The number is checked before the combination, so a malformed Q is reported even when
    // --search threat is absent too. Q = 0 is a real choice, in which Maker's moves must be
    // threats from the first one on.
    if (quietText != nullptr) {
        std::uint64_t q = 0;
        if (!readCount(quietText, 64, q, true)) {
            error =
                "the threat-space search's quiet moves Q must be a whole number in 0..64, got \"" +
                cli::printable(quietText, 60) + "\"";
            return ReadStatus::value;
        }
        if (!o.threatOnly) {
            error = "--threat-space belongs to --search threat";
            return ReadStatus::usage;
        }
        o.threatQuiet = static_cast<int>(q);
    }
    if (threatDepthText != nullptr) {
        std::uint64_t d = 0;
        if (!readCount(threatDepthText, 256, d, false)) {
            error = "the threat-space search's depth D must be a whole number in 1..256, got \"" +
                    cli::printable(threatDepthText, 60) + "\"";
            return ReadStatus::value;
        }
        // Covers two cases with one test: a negative threatQuiet, which means that --threat-space
        // was not given, and Q = 0. So "--threat-space 0 --threat-depth 5" is refused, while
        // "--threat-space 1 --threat-depth 5" passes.
        if (o.threatQuiet <= 0) {
            error = "--threat-depth belongs to --threat-space with 1 quiet move or more";
            return ReadStatus::usage;
        }
        o.threatDepth = static_cast<int>(d);
    }
    // Only a negative value is refused here, in contrast to --threat-depth above: with Q = 0 this
    // flag is allowed.
    if (o.threatEveryReply && o.threatQuiet < 0) {
        error = "--threat-every-reply belongs to --threat-space";
        return ReadStatus::usage;
    }
    if (o.forcing && !o.byCost) {
        error = "--forcing belongs to --search cost or --search stream";
        return ReadStatus::usage;
    }
    if (o.answers && o.byCost) {
        error = std::string(
                    "--answers races answers at the start itself: it does not go with "
                    "--search ") +
                (o.stream ? "stream" : "cost");
        return ReadStatus::usage;
    }
    if (spillText != nullptr) {
        // Both conditions are needed because a spill file exists only to make the proof file at
        // the end of a stream search; without --out there is nothing to make from it.
        if (!o.stream || outText == nullptr) {
            error = "option --spill belongs to --search stream with --out";
            return ReadStatus::usage;
        }
        if (*spillText == '\0') {
            error = "option --spill needs a directory";
            return ReadStatus::usage;
        }
        o.spillDir = spillText;
    }
    // The bound of 2^30 MiB is 2^50 bytes, so turning the figure into bytes still fits in 64 bits.
    // Without --memory the field keeps its default.
    if (memoryText != nullptr && !readCount(memoryText, std::uint64_t{1} << 30, o.memoryMB)) {
        error = "the memory bound MB must be a whole number of MiB in 1..2^30, got \"" +
                cli::printable(memoryText, 60) + "\"";
        return ReadStatus::value;
    }

    // Each default stands by itself: "--board 9x9" alone still plays lines of 5, and "--k 4" alone
    // plays on 7x7.
    int rows = 7, cols = 7, k = 5;
    if (boardText != nullptr && !board::parseBoardName(boardText, rows, cols, error)) {
        error = cli::printable(error);
        return ReadStatus::value;
    }
    if (kText != nullptr) {
        std::uint64_t v = 0;
        // The bound 2^20 only makes the cast to int below lossless; whether k suits the board is
        // decided by makeGeometry, once rows and columns are known.
        if (!readCount(kText, std::uint64_t{1} << 20, v)) {
            error = "the line length k must be a whole number, got \"" + cli::printable(kText, 60) +
                    "\"";
            return ReadStatus::value;
        }
        k = static_cast<int>(v);
    }
    // The geometry refuses boards past 256 cells and k outside 2..max(R, C); every board it
    // makes has a search.
    if (!board::makeGeometry(rows, cols, k, o.geometry, error)) return ReadStatus::value;
    // Judged by the values and not by which options were given, so "--board 7x7 --k 5" spelled out
    // counts the same as no option at all.
    const bool classicBoard = rows == 7 && cols == 7 && k == 5;

    if (threadsText != nullptr) {
        std::uint64_t v = 0;
        if (!readCount(threadsText, MAX_THREADS, v)) {
            error = "the thread count N must lie in 1.." + std::to_string(MAX_THREADS) +
                    ", got \"" + cli::printable(threadsText, 60) + "\"";
            return ReadStatus::value;
        }
        o.threads = static_cast<int>(v);
    }
    // racePortfolio doubles its budget after each round and caps it at the largest 64-bit value.
    // Even from 2^40 there are 22 doublings, up to 2^62, before the cap takes over.
    if (budgetText != nullptr && !readCount(budgetText, std::uint64_t{1} << 40, o.budget)) {
        error = "the call budget B must be a whole number in 1..2^40, got \"" +
                cli::printable(budgetText, 60) + "\"";
        return ReadStatus::value;
    }

    // The limit as mbsearch reads T.
    if (limitText != nullptr) {
        engine::RunArgs args;
        // The "0" stands in f's place so that the limit lands in T's; only args.limit is used from
        // the result.
        const char* av[] = {"mbprove", "0", limitText};
        if (!engine::parseArgs(3, av, args, error)) {
            error = userMessage(error, "T", limitText);
            return ReadStatus::value;
        }
        o.limit = args.limit;
    }

    // The start comes from one of three sources, tried in this order: a position, a cell (given or
    // the 7x7 default), or the one Options{} holds. A position leaves classicStart, f and g
    // untouched, so it is not treated as mbsearch's start even on the 7x7 board with lines of
    // five.
    if (positionText != nullptr) {
        if (!board::parsePosition(o.geometry, positionText, o.start, error)) {
            error = cli::printable(error);
            return ReadStatus::value;
        }
    } else if (cellText != nullptr || classicBoard) {
        // mbsearch's start: f (default 24), then g when given and not negative.
        o.f = 24;
        // The 24 set above survives only on the standard board: on another board this branch is
        // entered only with --cell, whose value replaces it. A board with fewer than 25 cells
        // therefore never gets 24 by default.
        if (cellText != nullptr) {
            const bool ok = classicBoard
                                ? readClassicCell(cellText, false, o.f, error)
                                : readBoardCell(o.geometry, "cell f", cellText, false, o.f, error);
            if (!ok) {
                error = cli::printable(error);
                return ReadStatus::value;
            }
        }
        // Only an answer may be negative, meaning that Breaker has not moved yet. Without
        // --answer, o.g keeps the value from Options{}, and the lines below go by its sign.
        if (answerText != nullptr) {
            const bool ok = classicBoard
                                ? readClassicCell(answerText, true, o.g, error)
                                : readBoardCell(o.geometry, "cell g", answerText, true, o.g, error);
            if (!ok) {
                error = cli::printable(error);
                return ReadStatus::value;
            }
        }
        o.classicStart = classicBoard;
        // Bit n of a cell set stands for cell n, so f = 24 sets bit 24. The shift starts from a
        // Cells value because a plain int has too few bits for the higher cells.
        o.start.maker = board::Cells{1} << o.f;
        o.start.breakerToMove = o.g < 0;
        // A negative g must not reach the shift, which is undefined for negative counts on
        // built-in integers; Breaker's set then stays as Options{} made it, with Breaker to move.
        if (o.g >= 0) {
            o.start.breaker = board::Cells{1} << o.g;
            // g = f, as mbsearch reads it: Breaker's cell takes every line through f out
            // of play, so Maker's f counts for nothing. The position is then Breaker on f
            // with Maker to move and owning nothing (the game where Breaker took f first).
            if (o.g == o.f) o.start.maker = 0;
        }
        // A line of one cell would be Maker's already; k >= 2 rules that out.
    } else if (answerText != nullptr) {
        // Reached with --answer alone on a board that has no default cell, so there is no Maker
        // move to answer. On the standard board the same command line is accepted, because f falls
        // back to 24.
        error = "--answer needs --cell on a board other than 7x7 with lines of five";
        return ReadStatus::usage;
    }
    // Can be checked only now that the start is built, since a --position may put Maker to move.
    // The race adds each answer to Breaker's cells and gives Maker the turn, which makes sense
    // only if Breaker was to move.
    if (o.answers && !o.start.breakerToMove) {
        error = "--answers needs a start where Breaker is to move";
        return ReadStatus::value;
    }
    return ReadStatus::ok;
}

}  // namespace prove
