/*
 * Turns the command line of a split into the settings one run works from. Each option is bound to
 * a field of the caller's Options or to a local text, and a single read fills them with range
 * checks on the way. What no single option can decide comes after that read: which options go
 * together, the defaults computed from other values, and the board, start and first answer, in
 * that order because each is read in terms of the one before.
 */
#include "options.h"

#include <unistd.h>

#include <CLI/CLI.hpp>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <sstream>

#include "command_line.h"
#include "version.h"

namespace split {

namespace {

// The text that --help prints above the options. It also tells scripts the exit statuses; 2 is the
// one parseOptions returns for a refusal.
const char DESCRIPTION[] =
    "Proves a Maker-Breaker start by splitting it: expands the game tree from the start to\n"
    "a frontier (one Breaker answer at Breaker's nodes, Maker's moves as the checker's\n"
    "accounting asks for them), proves every frontier position as a separate mbprove job\n"
    "through GNU parallel (local cores or ssh logins), splits a job that runs out of its\n"
    "limit further (deeper, or another Breaker answer above it), and stitches the jobs'\n"
    "proofs into DIR/split.proof, which mbcheck checks against the start alone (the result\n"
    "in DIR/split.check). Every finished job is kept in DIR/jobs: a run that is stopped\n"
    "resumes where it was. Prints one JSON line; exit status 0 proved and checked, 1 not\n"
    "proved (DIR/frontier.txt lists the positions left), 2 bad argument or unusable\n"
    "folder, 3 the stitched proof was refused.";

}  // namespace

// Returns -1 when the run is to go on, 0 when message holds text for standard output (help or
// version), and 2 when the arguments are refused, with message going to standard error. Options
// write straight into o while they are read, so after a refusal o may be partly filled and must
// not be used.
int parseOptions(int argc, const char* const* argv, Options& o, std::string& message) {
    CLI::App app(DESCRIPTION, "mbsplit");
    app.get_formatter()->column_width(30);
    // Kept as text until everything is read: a cell or position means something only on a known
    // board, and --board and --k may come after --cell on the command line.
    std::string boardText = "7x7", position;
    int k = 5;
    std::string cellText, answerText;
    cli::setUp(app);
    app.add_option("--board", boardText, "board RxC, R*C <= 256 (default 7x7)");
    app.add_option("--k", k, "line length (default 5)")
        ->check(cli::wholeNumber(1, 256, "line length"));
    auto* cellOpt = app.add_option(
        "--cell", cellText, "start: Maker on F (a number or a name: 24, d4), Breaker to move");
    auto* posOpt =
        app.add_option("--position", position, "start: \"maker=d4,c3 breaker=e5 [tomove=...]\"");
    cellOpt->excludes(posOpt);
    app.add_option("--answer", answerText, "Breaker's answer to try first at the start");
    app.add_option("--depth", o.depth, "plies from the start to the frontier (default 2)")
        ->check(cli::wholeNumber(0, 64, "number of plies"));
    // A negative maxDepth stands for "not given"; the range here starts at 0, so the command line
    // cannot produce one, and the default is worked out at the end from the final --depth.
    app.add_option("--max-depth", o.maxDepth, "no job split below this ply (default depth+8)")
        ->check(cli::wholeNumber(0, 64, "number of plies"));
    app.add_option("--answers-per-node", o.answersPerNode,
                   "Breaker answers tried at a node before it fails (default 3)")
        ->check(cli::wholeNumber(1, 64, "number of answers"));
    app.add_option("--eager", o.eagerMoves,
                   "Maker moves a node starts with at once (default 0: all)")
        ->check(cli::wholeNumber(0, 64, "number of moves"));
    app.add_option("--limit", o.limit, "seconds per job (default 60)")
        ->check(cli::positiveSeconds());
    app.add_option("--wall", o.wall,
                   "seconds after which no job starts; the running ones finish, the run ends "
                   "open with its frontier (default: none)")
        ->check(cli::positiveSeconds());
    // No bound is asked for by leaving the option out, since 0 is refused here. The ceiling is the
    // one run-job puts on its own --calls. With --mbprove the budget has no effect: run-job hands
    // an external prover only the seconds and the search.
    app.add_option("--calls", o.calls,
                   "call budget per job, for the built-in engine (default none)")
        ->check(cli::wholeNumber(1, std::int64_t{1} << 62, "number of calls"));
    app.add_option("--part-records", o.partRecords,
                   "a cut job keeps in the store each part it proved whose proof holds at least "
                   "this many records (default 64; 0: none)")
        ->check(cli::wholeNumber(0, std::int64_t{1} << 40, "number of records"));
    app.add_option("--out", o.out, "output folder (default mbsplit-out)");
    app.add_option("--jobs", o.jobs, "jobs at once per machine (default: its cores)")
        ->check(cli::wholeNumber(1, 4096, "number of jobs"));
    auto* loginOpt =
        cli::repeatable(app.add_option("--sshlogin", o.sshlogins, "GNU parallel's --sshlogin"));
    auto* fileOpt = app.add_option("--sshloginfile", o.sshloginfile, "GNU parallel's file")
                        ->check(CLI::ExistingFile);
    loginOpt->excludes(fileOpt);
    app.add_flag("--quiet", o.quiet, "no progress lines");
    app.add_flag("--return-files", o.returnFiles,
                 "over ssh: copy job files back (rsync) instead of a shared DIR");
    // The ceiling equals run-job's. Shifted left by 20 bits there to get bytes, 2^30 MB becomes
    // 2^50, well inside 64 bits.
    app.add_option("--memory", o.memoryMB, "MB per job (default: half the memory / jobs)")
        ->check(cli::wholeNumber(1, std::int64_t{1} << 30, "number of megabytes"));
    // Only the bare names are accepted here; the form threat:Q:D, which run-job and prove also
    // take, is put together below from the two threat options.
    app.add_option("--search", o.search,
                   "the jobs' search: fixed (mbsearch's order), cost (answers by cost) or "
                   "stream (by cost in a table of --memory MB, the proof spilled to disk) or "
                   "threat (the threat search, which proves Maker's wins only)")
        ->check(CLI::IsMember({"fixed", "cost", "stream", "threat"}));
    // -1 marks --threat-space as not given, because 0 is a real bound: no quiet move at all before
    // the threats.
    int threatSpace = -1, threatDepth = 0;
    // The option handles are kept because, once the line is read, they tell whether an option was
    // given at all, which its value cannot when it equals the default.
    auto* spaceOpt = app.add_option("--threat-space", threatSpace,
                                    "with threat: Maker's quiet moves on a line of play before "
                                    "every move must be a threat (default: the complete search)")
                         ->check(cli::wholeNumber(0, 64, "number of quiet moves"));
    auto* tdepthOpt = app.add_option("--threat-depth", threatDepth,
                                     "with --threat-space: Maker's moves after the quiet ones "
                                     "(default 0: as deep as the deepening goes)")
                          ->check(cli::wholeNumber(0, 256, "number of moves"));
    app.add_flag("--every-reply", o.everyReply,
                 "a Breaker node above the frontier gets every reply at once (Maker's side; "
                 "replies equal under a symmetry of the node are one job)");
    app.add_option("--mbprove", o.mbprove, "run jobs with this mbprove (default: the engine)");
    app.add_option("--mbcheck", o.mbcheck, "the checker (default: beside mbsplit's build)");
    app.add_option("--scheduler", o.scheduler,
                   "the jobs' runner: parallel (GNU parallel, local cores or ssh logins) or "
                   "slurm (job arrays on a cluster sharing DIR)")
        ->check(CLI::IsMember({"parallel", "slurm"}));
    std::string slurmArgs;
    auto* slurmArgsOpt = app.add_option(
        "--slurm-args", slurmArgs,
        "with slurm: sbatch's options, split at blanks (e.g. \"--partition p --time 30\")");
    auto* slurmBatchOpt =
        app.add_option("--slurm-batch", o.slurmBatch, "with slurm: jobs per array task (default 4)")
            ->check(cli::wholeNumber(1, 100000, "number of jobs"));
    // When left out, the timeout is computed after reading: a limit of 60 gives 2 * 60 + 120 = 240
    // seconds. With --pool it stays 0, as waiting for a slot would count against it.
    app.add_option("--job-timeout", o.jobTimeout,
                   "seconds after which GNU parallel ends a job that still runs (a login that "
                   "hangs); it fails (default: twice --limit plus 120)")
        ->check(cli::positiveSeconds());
    app.add_option("--retries", o.retries,
                   "times a job that left no result (a login, a node or a write failed, a "
                   "process was killed) is run again before it counts as failed (default 2)")
        ->check(cli::wholeNumber(0, 100, "number of retries"));
    auto* storeOpt = app.add_option(
        "--store", o.store,
        "the store of proved positions every job reads before it searches and adds its proof "
        "to, kept across runs (default DIR/store)");
    auto* noStoreOpt = app.add_flag("--no-store", o.noStore, "the jobs use no store");
    storeOpt->excludes(noStoreOpt);
    app.add_option("--store-mb", o.storeMB, "the store's bound in MB (default 4096)")
        ->check(cli::wholeNumber(1, std::int64_t{1} << 30, "number of megabytes"));
    auto* poolOpt = app.add_option(
        "--pool", o.pool,
        "a folder of job slots shared with other mbsplit runs on this machine: a job's prover "
        "starts once it holds a slot (made with --jobs slots when missing)");
    switch (cli::read(app, argc, argv, message)) {
        case cli::Outcome::help:
            message = app.help();
            return 0;
        case cli::Outcome::version:
            message = cli::versionLine("mbsplit");
            return 0;
        case cli::Outcome::refused:
            return 2;
        case cli::Outcome::ok:
            break;
    }
    // Goes by presence, not value, so even --threat-depth 0 is refused with another search. The
    // test must come before o.search is rewritten below, as it compares with the bare name.
    if ((*spaceOpt || *tdepthOpt) && o.search != "threat") {
        message = "--threat-space and --threat-depth go with --search threat";
        return 2;
    }
    if (*tdepthOpt && !*spaceOpt) {
        message = "--threat-depth goes with --threat-space";
        return 2;
    }
    // The jobs' search names the threat-space search's bounds, so that a job cut under
    // other bounds is not taken as cut under these.
    if (o.search == "threat" && threatSpace >= 0) {
        // Space 2 and depth 12 give "threat:2:12", and space 2 alone gives "threat:2:0".
        // JobLimits::noLongerThan compares this text exactly, so changing its form makes the cut
        // reports of earlier runs unusable. The every-reply test below looks at the prefix and so
        // matches both forms.
        o.search = "threat:" + std::to_string(threatSpace) + ":" + std::to_string(threatDepth);
    }
    // Only Maker's side is searched: every reply at once.
    if (o.search.rfind("threat", 0) == 0) o.everyReply = true;
    if (o.scheduler != "slurm" && (*slurmArgsOpt || *slurmBatchOpt)) {
        message = "--slurm-args and --slurm-batch go with --scheduler slurm";
        return 2;
    }
    if (o.scheduler == "slurm" &&
        (!o.sshlogins.empty() || !o.sshloginfile.empty() || o.returnFiles)) {
        message = "--sshlogin, --sshloginfile and --return-files go with --scheduler parallel";
        return 2;
    }
    // The slots are files locked with flock in a folder of this machine, so they can only bound
    // provers that run here.
    if (*poolOpt && (o.scheduler == "slurm" || !o.sshlogins.empty() || !o.sshloginfile.empty())) {
        message =
            "--pool is for the jobs of this machine: it does not go with --sshlogin, "
            "--sshloginfile or --scheduler slurm";
        return 2;
    }
    {
        // Splits at runs of blanks, so no empty word arises, and quotes have no meaning:
        // "--partition p --time 30" gives four words, and a value containing a blank cannot be
        // passed.
        std::istringstream words(slurmArgs);
        std::string w;
        while (words >> w) o.slurmArgs.push_back(w);
    }
    int rows = 0, cols = 0;
    // The geometry must be in o.board before any position or cell is parsed below. When the name
    // fails to parse, makeGeometry is not called and message keeps the first reason.
    if (!board::parseBoardName(boardText, rows, cols, message) ||
        !board::makeGeometry(rows, cols, k, o.board, message)) {
        message = "--board " + boardText + " --k " + std::to_string(k) + ": " + message;
        return 2;
    }
    if (!std::isfinite(o.wall)) {
        message = "--wall must be a finite number of seconds";
        return 2;
    }
    // Tested before the default is computed, so this message is about a value the user gave.
    if (!std::isfinite(o.jobTimeout)) {
        message = "--job-timeout must be a finite number of seconds";
        return 2;
    }
    // A job of a pool may wait for its slot as long as the other runs hold them: only a job
    // timeout asked for bounds it.
    if (o.jobTimeout == 0 && o.pool.empty()) o.jobTimeout = 2 * o.limit + 120;
    // An infinite limit would also have made the computed timeout infinite; it is refused here
    // under the name of the option at fault.
    if (!std::isfinite(o.limit)) {
        message = "--limit must be a finite number of seconds";
        return 2;
    }
    // Giving both was already refused by the exclusion above, so only the absence of both is left
    // to catch. An empty text counts as not given.
    if (cellText.empty() && position.empty()) {
        message = "give the start: --cell F or --position P";
        return 2;
    }
    if (!position.empty()) {
        if (!board::parsePosition(o.board, position, o.start, message)) {
            message = "--position: " + message;
            return 2;
        }
    } else {
        const int cell = board::parseCell(o.board, cellText, message);
        if (cell < 0) {
            message = "--cell: " + message;
            return 2;
        }
        // Cell 24 gives a Maker set with just bit 24, an empty Breaker set and Breaker to move.
        // The shift is done in board::Cells because a board may have 256 cells, far beyond the
        // width of an int.
        o.start = board::Position{board::Cells{1} << cell, 0, true};
        // Set only for a start given by --cell; with --position, o.f keeps its initial value.
        o.f = cell;
    }
    if (!answerText.empty()) {
        o.answer = board::parseCell(o.board, answerText, message);
        if (o.answer < 0) {
            message = "--answer: " + message;
            return 2;
        }
        // Needs the finished start. The shift binds tighter than the &, so the test picks the
        // answer's bit out of the occupied cells: with Maker on 24, the answer 24 is refused, as
        // is any answer when Maker is to move.
        if (!o.start.breakerToMove || ((o.start.maker | o.start.breaker) >> o.answer & 1)) {
            message = "--answer " + answerText +
                      ": Breaker must be to move at the start and the cell free";
            return 2;
        }
    }
    // A depth of 2 gives 10. The check that follows can therefore fail only for a --max-depth the
    // user gave; one equal to --depth passes.
    if (o.maxDepth < 0) o.maxDepth = o.depth + 8;
    if (o.maxDepth < o.depth) {
        message = "--max-depth must be at least --depth";
        return 2;
    }
    return -1;
}

}  // namespace split
