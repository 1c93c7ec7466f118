// mbtheorem-run: the runs of one mbtheorem step through the jobs' runner (run_driver.h).
//
//   mbtheorem-run --dir DIR --job PATH --list FILE [--slots N] [--groups N] [--plain]
//                 [--scheduler parallel|slurm] [--jobs N] [--slurm-args ARGS]
//                 [--sshlogin L]... [--sshloginfile F] [--timeout T] [--what cell|class]
//                 [--quiet] -- PROGRAM ARGS...
//
// FILE holds one run a line, "GROUP CELL ANSWER" (ANSWER "-": the cell alone). Prints a
// line "GROUP BASE" per group that has a proof (BASE: its run's files without .json).
// Exit status: 0 every run settled, 2 a bad argument or a runner that could not start,
// 3 the runner failed on the way (the runs it did not report are failed), 128 + n
// stopped by signal n (the runs under way ended with it).
#include <signal.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "command_line.h"
#include "run_driver.h"
#include "version.h"

namespace {

const char USAGE[] =
    "usage: mbtheorem-run --dir DIR --job PATH --list FILE [--slots N] [--groups N] [--plain]\n"
    "                     [--scheduler parallel|slurm] [--jobs N] [--slurm-args ARGS]\n"
    "                     [--sshlogin L]... [--sshloginfile F] [--timeout T]\n"
    "                     [--what cell|class] [--quiet] -- PROGRAM ARGS...\n"
    "       mbtheorem-run --help | -h | --version\n"
    "The runs of one mbtheorem step (FILE: one run a line, \"GROUP CELL ANSWER\", ANSWER \"-\"\n"
    "for the cell alone; FILE \"-\": standard input) through the jobs' runner of mbsplit,\n"
    "each run mbtheorem-job --run DIR -- PROGRAM ARGS (%1% the cell, %2% the answer, %3%\n"
    "and %4% as file names write them). A race (without --plain) stops a group's runs at\n"
    "its first proof; a run that left no report is run again, then failed. Prints\n"
    "\"GROUP BASE\" per group with a proof. Every option before -- takes its value as\n"
    "--opt VALUE or --opt=VALUE. Exit status: 0 done, 2 bad argument or no runner, 3 the\n"
    "runner failed on the way (its unreported runs failed), 128+n stopped by signal n.\n";

volatile std::sig_atomic_t stopSignal = 0;

void onSignal(int sig) {
    stopSignal = sig;
}

int usage(const std::string& why) {
    std::fprintf(stderr, "mbtheorem-run: %s\n", why.c_str());
    return 2;
}

// A whole number in lo..hi written in decimal digits.
bool count(const std::string& text, int lo, int hi, int& out) {
    if (text.empty() || text.size() > 9 ||
        text.find_first_not_of("0123456789") != std::string::npos) {
        return false;
    }
    const long v = std::strtol(text.c_str(), nullptr, 10);
    if (v < lo || v > hi) return false;
    out = static_cast<int>(v);
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    theorem_runs::DriverSettings s;
    std::string list, slurmArgs;
    // The prover's command follows "--" and is not read here.
    int dashes = 1;
    while (dashes < argc && std::strcmp(argv[dashes], "--") != 0) ++dashes;
    CLI::App app("", "mbtheorem-run");
    cli::setUp(app);
    app.add_option("--dir", s.dir);
    app.add_option("--job", s.job);
    app.add_option("--list", list);
    app.add_option("--slots", s.slots)->check(cli::wholeNumber(1, 9999, "number of runs"));
    app.add_option("--groups", s.groups)->check(cli::wholeNumber(0, 1000000, "number of groups"));
    app.add_option("--jobs", s.runner.jobs)->check(cli::wholeNumber(1, 1000000, "number of jobs"));
    app.add_option("--scheduler", s.scheduler);
    app.add_option("--slurm-args", slurmArgs);
    cli::repeatable(app.add_option("--sshlogin", s.runner.sshlogins));
    app.add_option("--sshloginfile", s.runner.sshloginfile);
    app.add_option("--timeout", s.runner.jobTimeout)->check(cli::positiveSeconds());
    app.add_option("--what", s.what);
    bool plain = false;
    app.add_flag("--plain", plain);
    app.add_flag("--quiet", s.quiet);
    std::string error;
    const int status = cli::conclude(app.get_name(), cli::read(app, dashes, argv, error), error,
                                     USAGE, "(mbtheorem-run --help explains the options)\n");
    if (status >= 0) return status;
    s.race = !plain;
    {
        std::istringstream words(slurmArgs);
        for (std::string w; words >> w;) s.runner.slurmArgs.push_back(w);
    }
    for (int i = dashes + 1; i < argc; ++i) s.program.push_back(argv[i]);
    if (s.dir.empty() || s.job.empty() || list.empty() || s.program.empty()) {
        return usage("needs --dir, --job, --list and the prover's command after --");
    }
    std::vector<theorem_runs::PlannedRun> runs;
    // FILE "-": the runs on standard input.
    std::ifstream file;
    if (list != "-") file.open(list);
    std::istream& in = list == "-" ? std::cin : file;
    if (!in) return usage("cannot read " + list);
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream words(line);
        std::string group, cell, answer, more;
        theorem_runs::PlannedRun r;
        if (!(words >> group >> cell >> answer) || (words >> more) ||
            !count(group, 0, 65535, r.group) || !count(cell, 0, 65535, r.cell) ||
            (answer != "-" && !count(answer, 0, 65535, r.answer))) {
            return usage(list + ": the line \"" + line + "\" is not GROUP CELL ANSWER");
        }
        runs.push_back(r);
    }
    // No job slot by default: the runner's own (one per core) unless --jobs.
    s.runner.slurmBatch = 1;
    struct sigaction sa {};
    sa.sa_handler = onSignal;
    sigemptyset(&sa.sa_mask);
    for (const int sig : {SIGINT, SIGTERM, SIGHUP}) ::sigaction(sig, &sa, nullptr);
    ::signal(SIGPIPE, SIG_IGN);

    theorem_runs::DriverResult result;
    if (!theorem_runs::runAll(s, runs, result, error, &stopSignal)) {
        return usage(error);
    }
    for (const std::string& w : result.winners) std::printf("%s\n", w.c_str());
    std::fflush(stdout);
    if (stopSignal) {
        std::fprintf(stderr, "mbtheorem-run: stopped by signal %d; the runs under way were ended\n",
                     static_cast<int>(stopSignal));
        return 128 + stopSignal;
    }
    if (!result.failure.empty()) {
        std::fprintf(stderr, "mbtheorem-run: the runner failed: %s\n", result.failure.c_str());
        return 3;
    }
    return 0;
}
