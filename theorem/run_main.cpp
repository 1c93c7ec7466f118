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
#include <sstream>
#include <string>
#include <vector>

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
    "for the cell alone) through the jobs' runner of mbsplit, each run mbtheorem-job --run\n"
    "DIR -- PROGRAM ARGS (%1% the cell, %2% the answer, %3% and %4% as file names write\n"
    "them). A race (without --plain) stops a group's runs at its first proof; a run that\n"
    "left no report is run again, then failed. Prints \"GROUP BASE\" per group with a\n"
    "proof. Exit status: 0 done, 2 bad argument or no runner, 3 the runner failed on the\n"
    "way (its unreported runs failed), 128+n stopped by signal n.\n";

volatile std::sig_atomic_t stopSignal = 0;

void onSignal(int sig) {
    stopSignal = sig;
}

int usage(const std::string& why) {
    std::fprintf(stderr, "mbtheorem-run: %s\n", why.c_str());
    return 2;
}

bool count(const char* text, int lo, int hi, int& out) {
    char* end = nullptr;
    const long v = std::strtol(text, &end, 10);
    if (end == text || *end != '\0' || v < lo || v > hi) return false;
    out = static_cast<int>(v);
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    theorem_runs::DriverSettings s;
    std::string list;
    int i = 1;
    for (; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--") {
            ++i;
            break;
        }
        if (a == "--help" || a == "-h") {
            std::fputs(USAGE, stdout);
            return std::fflush(stdout) == 0 ? 0 : 2;
        }
        if (a == "--version") {
            std::printf("mbtheorem-run %s\n", toolset::VERSION_LONG);
            return 0;
        }
        if (a == "--plain") {
            s.race = false;
            continue;
        }
        if (a == "--quiet") {
            s.quiet = true;
            continue;
        }
        if (i + 1 >= argc) return usage(a + " needs a value");
        const char* v = argv[++i];
        if (a == "--dir") {
            s.dir = v;
        } else if (a == "--job") {
            s.job = v;
        } else if (a == "--list") {
            list = v;
        } else if (a == "--slots") {
            if (!count(v, 1, 9999, s.slots)) return usage("--slots: not a count");
        } else if (a == "--groups") {
            if (!count(v, 0, 1000000, s.groups)) return usage("--groups: not a count");
        } else if (a == "--jobs") {
            if (!count(v, 1, 1000000, s.runner.jobs)) return usage("--jobs: not a count");
        } else if (a == "--scheduler") {
            s.scheduler = v;
        } else if (a == "--slurm-args") {
            std::istringstream words(v);
            for (std::string w; words >> w;) s.runner.slurmArgs.push_back(w);
        } else if (a == "--sshlogin") {
            s.runner.sshlogins.push_back(v);
        } else if (a == "--sshloginfile") {
            s.runner.sshloginfile = v;
        } else if (a == "--timeout") {
            s.runner.jobTimeout = std::atof(v);
        } else if (a == "--what") {
            s.what = v;
        } else {
            return usage("unknown option " + a);
        }
    }
    for (; i < argc; ++i) s.program.push_back(argv[i]);
    if (s.dir.empty() || s.job.empty() || list.empty() || s.program.empty()) {
        return usage("needs --dir, --job, --list and the prover's command after --");
    }
    std::vector<theorem_runs::PlannedRun> runs;
    std::ifstream in(list);
    if (!in) return usage("cannot read " + list);
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream words(line);
        std::string group, cell, answer, more;
        theorem_runs::PlannedRun r;
        if (!(words >> group >> cell >> answer) || (words >> more) ||
            !count(group.c_str(), 0, 65535, r.group) || !count(cell.c_str(), 0, 65535, r.cell) ||
            (answer != "-" && !count(answer.c_str(), 0, 65535, r.answer))) {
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
    std::string error;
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
