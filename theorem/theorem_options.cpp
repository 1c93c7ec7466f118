/*
 * Turns the arguments of mbtheorem into text that a shell can evaluate, or into one refusal.
 * Control runs through three stages: the parser reads each option by itself, a series of checks
 * then rejects combinations and values that do not fit together, and the accepted values are
 * finally quoted and joined into one string. Nothing of the run's assignments is printed before
 * the last check has passed, so a refusal leaves standard output empty. Values stay strings nearly
 * throughout, with empty meaning that the option has no value.
 */
#include "theorem_options.h"

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <sstream>

#include "cells.h"
#include "command_line.h"

namespace theorem_options {

namespace {

// `text` as one word of the shell: in single quotes, each quote written as '\''.
std::string shellWord(const std::string& text) {
    // Within single quotes the shell expands nothing, but a quote cannot be escaped there either,
    // so each one closes the word, adds an escaped quote and opens it again: it's becomes
    // 'it'\''s'. Empty text becomes '', which is still a word.
    std::string out = "'";
    for (const char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

// A number of one to three digits, the first not 0.
bool smallNumber(const std::string& t) {
    // Accepts 1 to 999 and refuses 0, 07, +7 and 1000. The limit on length also keeps std::stoi
    // within range when frontMain converts k.
    return !t.empty() && t.size() <= 3 && t[0] != '0' &&
           t.find_first_not_of("0123456789") == std::string::npos;
}

}  // namespace

bool parseCellList(const board::Geometry& g, const std::string& text, std::vector<int>& cells,
                   std::string& error) {
    cells.clear();
    // A trailing comma has to be caught here: std::getline yields no empty item after the last
    // separator, so "24," would otherwise read as "24".
    if (text.empty() || text.back() == ',') {
        error =
            "--classes: expected cells separated by commas, got '" + cli::printable(text, 60) + "'";
        return false;
    }
    std::stringstream in(text);
    std::string item;
    while (std::getline(in, item, ',')) {
        // The parser's own reason is dropped in favour of a message that names the option and the
        // range of cells. On a refusal, `cells` still holds the items read before the bad one.
        std::string why;
        const int cell = board::parseCell(g, item, why);
        if (cell < 0) {
            error = "--classes: '" + cli::printable(item, 60) + "' is not a cell 0.." +
                    std::to_string(g.cells() - 1) + " or a cell's name";
            return false;
        }
        cells.push_back(cell);
    }
    return true;
}

int frontMain(int argc, const char* const* argv) {
    CLI::App app("", "mbtheorem");
    cli::setUp(app);
    std::string strategy = "race", answers = "4", threads, board = "7x7", k = "5", limit = "300",
                jobs, classes, out = "mbtheorem-out", svg, sshloginfile, depth, memory, splitArgs,
                scheduler, slurmArgs;
    std::vector<std::string> sshlogins;
    // The programs: empty where the script finds them itself.
    const char* const programs[] = {"mbsearch", "report", "mbprove",
                                    "mbcheck",  "mbview", "mbsplit"};
    // Entry i belongs to programs[i]. The size 6 is repeated in the two loops over the programs,
    // so a new name there means changing all three.
    std::string programPaths[6];
    bool all = false, race = false, split = false, returnFiles = false, certify = false,
         quiet = false, clear = false;
    // The option pointers are kept because the strings cannot tell a default from the same value
    // typed out: count() can, so "--split --strategy race" is refused although race is the
    // default.
    CLI::Option* strategyOption = app.add_option("--strategy", strategy);
    CLI::Option* answersOption =
        app.add_option("--answers", answers)->check(cli::wholeNumber(1, 999, "number of answers"));
    CLI::Option* threadsOption =
        app.add_option("--threads", threads)->check(cli::wholeNumber(1, 999, "number of threads"));
    app.add_option("--board", board);
    app.add_option("--k", k);
    CLI::Option* limitOption = app.add_option("--limit", limit)->check(cli::positiveSeconds());
    app.add_option("--jobs", jobs)->check(cli::wholeNumber(1, 9999, "number of jobs"));
    CLI::Option* allOption = app.add_flag("--all", all);
    CLI::Option* raceOption = app.add_flag("--race", race);
    app.add_option("--classes", classes);
    app.add_option("--out", out);
    app.add_option("--svg", svg);
    cli::repeatable(app.add_option("--sshlogin", sshlogins));
    app.add_option("--sshloginfile", sshloginfile);
    for (int i = 0; i < 6; ++i) {
        app.add_option(std::string("--") + programs[i], programPaths[i]);
    }
    app.add_flag("--split", split);
    CLI::Option* depthOption =
        app.add_option("--depth", depth)->check(cli::wholeNumber(0, 64, "number of plies"));
    CLI::Option* memoryOption = app.add_option("--memory", memory)
                                    ->check(cli::wholeNumber(1, 1073741824, "number of megabytes"));
    CLI::Option* returnOption = app.add_flag("--return-files", returnFiles);
    CLI::Option* splitArgsOption = app.add_option("--split-args", splitArgs);
    // This lookup must follow the loop that registers the programs' options, as get_option throws
    // for a name not yet added.
    CLI::Option* mbsplitOption = app.get_option("--mbsplit");
    app.add_option("--scheduler", scheduler);
    app.add_option("--slurm-args", slurmArgs);
    app.add_flag("--certify", certify);
    app.add_flag("--quiet", quiet);
    app.add_flag("--clear", clear);

    std::string error;
    const cli::Outcome outcome = cli::read(app, argc, argv, error);
    if (outcome == cli::Outcome::help || outcome == cli::Outcome::version) {
        std::printf("action=%s\n", outcome == cli::Outcome::help ? "help" : "version");
        return std::fflush(stdout) == 0 ? 0 : 2;
    }
    // Returns the exit status, so that each check below can print its message and leave in one
    // statement.
    const auto refuse = [](const std::string& why) {
        std::fprintf(stderr, "mbtheorem: %s (see --help)\n", why.c_str());
        return 2;
    };
    if (outcome == cli::Outcome::refused) return refuse(error);

    if (all && race) return refuse("--all and --race exclude each other");
    std::vector<std::string> extraSplitArgs;
    if (split) {
        for (const CLI::Option* o :
             {strategyOption, allOption, raceOption, answersOption, threadsOption}) {
            if (o->count() > 0) return refuse(o->get_name() + " does not go with --split");
        }
        // Splits at white space alone: quotes inside the value do not hold words together, so an
        // argument containing a space cannot be passed this way.
        std::istringstream words(splitArgs);
        for (std::string w; words >> w;) {
            // Cutting at '=' makes "--cell=24" and "--cell 24" fail alike; without an '=' find
            // gives npos and the whole word is compared.
            const std::string name = w.substr(0, w.find('='));
            for (const char* set :
                 {"--cell", "--position", "--out", "--board", "--k", "--mbcheck"}) {
                if (name == set)
                    return refuse("--split-args: " + name + " is set by mbtheorem itself");
            }
            extraSplitArgs.push_back(w);
        }
        strategy = "split";
    } else {
        for (const CLI::Option* o :
             {depthOption, memoryOption, returnOption, splitArgsOption, mbsplitOption}) {
            if (o->count() > 0) return refuse(o->get_name() + " is for --split");
        }
    }
    if (!scheduler.empty() && scheduler != "parallel" && scheduler != "slurm") {
        return refuse("--scheduler: expected parallel or slurm, got '" +
                      cli::printable(scheduler, 60) + "'");
    }
    // Tests the value and not the count, so an empty --slurm-args passes as if it were absent.
    if (!slurmArgs.empty() && scheduler != "slurm") {
        return refuse("--slurm-args goes with --scheduler slurm");
    }
    if (scheduler == "slurm" && (!sshlogins.empty() || !sshloginfile.empty())) {
        return refuse("--sshlogin and --sshloginfile do not go with --scheduler slurm");
    }
    if (strategy != "race" && strategy != "search" && strategy != "portfolio" &&
        strategy != "split") {
        return refuse("--strategy: expected race, search or portfolio, got '" +
                      cli::printable(strategy, 60) + "'");
    }
    if (threadsOption->count() > 0 && strategy != "portfolio") {
        return refuse("--threads is for --strategy portfolio");
    }
    // Splits at the first x: "7x7" gives 7 and 7, while "7x7x7" leaves "7x7" as the second part,
    // which is not a number and is refused.
    const std::size_t x = board.find('x');
    if (x == std::string::npos || !smallNumber(board.substr(0, x)) ||
        !smallNumber(board.substr(x + 1))) {
        return refuse("--board: '" + cli::printable(board, 60) + "' is not a board RxC (e.g. 7x7)");
    }
    if (!smallNumber(k)) return refuse("--k: '" + cli::printable(k, 60) + "' is not a line length");
    int rows = 0, cols = 0;
    board::Geometry geometry;
    if (!board::parseBoardName(board, rows, cols, error) ||
        !board::makeGeometry(rows, cols, std::stoi(k), geometry, error)) {
        return refuse(error);
    }
    std::vector<int> cells;
    // Comes after the geometry is made, since which cells exist depends on the board. An empty
    // value skips the parser, which would refuse it, and counts as no list at all.
    if (!classes.empty() && !parseCellList(geometry, classes, cells, error)) return refuse(error);
    if (out.empty() || out.find('\n') != std::string::npos) {
        return refuse("--out: not a usable folder name");
    }
    // GNU parallel reads braces in a result path as replacement strings.
    if (out.find_first_of("{}") != std::string::npos) {
        return refuse("--out: the folder name must not contain braces");
    }
    if (!sshloginfile.empty()) {
        // The error code selects the overload that does not throw, so a path that cannot be
        // examined ends in the refusal below and not in an exception.
        std::error_code ec;
        if (!std::filesystem::is_regular_file(sshloginfile, ec) ||
            ::access(sshloginfile.c_str(), R_OK) != 0) {
            return refuse("--sshloginfile: '" + cli::printable(sshloginfile, 60) +
                          "' is not a readable file");
        }
        // Named from /: mbsplit runs GNU parallel in a folder of its own.
        sshloginfile = std::filesystem::absolute(sshloginfile, ec).string();
    }

    std::string numbered;
    // The cells are written back as numbers in their given order, repeats included: "24,d4" on 7x7
    // becomes "24,24".
    for (const int c : cells) numbered += (numbered.empty() ? "" : ",") + std::to_string(c);
    // Option names go in bare and their values quoted, so that each becomes one element of the
    // shell array: two logins a and b give --sshlogin 'a' --sshlogin 'b'.
    std::string remote;
    for (const std::string& l : sshlogins) remote += " --sshlogin " + shellWord(l);
    if (!sshloginfile.empty()) remote += " --sshloginfile " + shellWord(sshloginfile);
    std::string extra;
    for (const std::string& w : extraSplitArgs) extra += " " + shellWord(w);
    std::string text = "action=run\n";
    // The names on the left are the variables the script reads, so renaming one means changing the
    // script too. Board and k are rebuilt from the parsed geometry, and limit_given separates a
    // typed limit from the default 300.
    const std::pair<const char*, std::string> values[] = {
        {"strategy", strategy},
        {"answers_at_once", answers},
        {"threads", threads},
        {"board", std::to_string(rows) + "x" + std::to_string(cols)},
        {"k", std::to_string(geometry.k)},
        {"limit", limit},
        {"limit_given", limitOption->count() > 0 ? "1" : "0"},
        {"jobs", jobs},
        {"mode", all    ? "all"
                 : race ? "race"
                        : "reps"},
        {"classes", numbered},
        {"out", out},
        {"svg", svg},
        {"certify", certify ? "1" : "0"},
        {"quiet", quiet ? "1" : "0"},
        {"split", split ? "1" : "0"},
        {"depth", depth},
        {"memory", memory},
        {"return_files", returnFiles ? "1" : "0"},
        {"scheduler", scheduler},
        {"slurm_args", slurmArgs},
        {"clear", clear ? "1" : "0"},
    };
    for (const auto& [name, value] : values)
        text += std::string(name) + "=" + shellWord(value) + "\n";
    for (int i = 0; i < 6; ++i) {
        // A path not given produces no line at all, unlike the values above, which are assigned
        // even when empty.
        if (!programPaths[i].empty()) {
            text += std::string(programs[i]) + "=" + shellWord(programPaths[i]) + "\n";
        }
    }
    // With nothing to pass on, the assignment is "remote=( )", an empty array.
    text += "remote=(" + remote + " )\nextra_split_args=(" + extra + " )\n";
    // fwrite may only fill the buffer, so a full disk or closed pipe can first show at the flush;
    // both results are tested, and either failure gives status 2, which tells the script not to
    // rely on the text.
    const bool written = std::fwrite(text.data(), 1, text.size(), stdout) == text.size();
    return std::fflush(stdout) == 0 && written ? 0 : 2;
}

}  // namespace theorem_options
