#include "race_job.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "command_line.h"

namespace {

constexpr int EXIT_USAGE = 2;

const char USAGE[] =
    "usage: mbtheorem-job FLAG STOPPED -- PROGRAM [ARGS...]\n"
    "       mbtheorem-job --run DIR -- PROGRAM [ARGS...] --id N --position \"GROUP CELL ANSWER\"\n"
    "       mbtheorem-job --help | -h | --version\n"
    "One run of a race of Breaker's answers, as mbtheorem starts it inside GNU parallel:\n"
    "runs PROGRAM with ARGS and ends as it ends; a run that proves (status 0) creates FLAG,\n"
    "and a run that finds FLAG made by another run of its race stops PROGRAM, creates\n"
    "STOPPED and ends with status 0.\n";
constexpr long POLL_NANOSECONDS = 5'000'000;  // how often FLAG is looked for

// The signal the job received, to be passed on; set by the handler only.
volatile sig_atomic_t received = 0;

void onSignal(int sig) {
    received = sig;
}

bool exists(const char* path) {
    struct stat st;
    return ::stat(path, &st) == 0;
}

bool touch(const char* path) {
    const int fd = ::open(path, O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) return false;
    ::close(fd);
    return true;
}

// Ends the job as the child ended.
int endAs(int status) {
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    const int sig = WTERMSIG(status);
    ::signal(sig, SIG_DFL);
    ::raise(sig);
    return 128 + sig;  // a signal that does not end a process
}

}  // namespace

// The race proper: runs `program`, creates `flag` when it proves, stops it when another
// run created `flag` first.
static int raceRun(const char* flag, const char* stopped, const std::vector<std::string>& program) {
    if (exists(flag)) return touch(stopped) ? 0 : EXIT_USAGE;

    struct sigaction sa {};
    sa.sa_handler = onSignal;
    sigemptyset(&sa.sa_mask);
    for (int sig : {SIGTERM, SIGINT, SIGHUP}) ::sigaction(sig, &sa, nullptr);

    const pid_t child = ::fork();
    if (child < 0) {
        std::perror("mbtheorem-job: fork");
        return EXIT_USAGE;
    }
    if (child == 0) {
        for (int sig : {SIGTERM, SIGINT, SIGHUP}) ::signal(sig, SIG_DFL);
        std::vector<char*> args;
        for (const std::string& a : program) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        ::execvp(args[0], args.data());
        std::fprintf(stderr, "mbtheorem-job: cannot run %s: %s\n", args[0], std::strerror(errno));
        ::_exit(127);
    }

    bool stopping = false;
    for (;;) {
        int status = 0;
        const pid_t done = ::waitpid(child, &status, stopping ? 0 : WNOHANG);
        if (done == child) {
            if (stopping && !received) return touch(stopped) ? 0 : EXIT_USAGE;
            if (!received && WIFEXITED(status) && WEXITSTATUS(status) == 0) touch(flag);
            return endAs(status);
        }
        if (done < 0 && errno != EINTR) {
            std::perror("mbtheorem-job: waitpid");
            return EXIT_USAGE;
        }
        if (received) {
            ::kill(child, received);
            stopping = true;
            continue;
        }
        if (exists(flag)) {
            ::kill(child, SIGTERM);
            stopping = true;
            continue;
        }
        const struct timespec pause { 0, POLL_NANOSECONDS };
        ::nanosleep(&pause, nullptr);
    }
}

// A run as the jobs' runner starts it: mbtheorem-job --run DIR -- PROGRAM ARGS... --id N
// --position "GROUP CELL ANSWER" (the runner appends the last four words). The run's
// report goes to DIR/cell-FF-GG (DIR/cell-FF for the cell alone, ANSWER "-"), its standard
// error beside it (.err), and it races the other runs of GROUP through DIR/.won-GROUP.
// In ARGS, %1% is the cell, %2% the answer, %3% and %4% the two as file names write them
// (GNU parallel, which may run the job, reads braces as its own).
static int runnerJob(const std::string& dir, int n, const char* const* words) {
    if (n < 5 || std::strcmp(words[n - 4], "--id") != 0 ||
        std::strcmp(words[n - 2], "--position") != 0) {
        std::fprintf(
            stderr, "mbtheorem-job: expected --run DIR -- PROGRAM [ARGS...] --id N --position P\n");
        return EXIT_USAGE;
    }
    const std::string id = words[n - 3], position = words[n - 1];
    if (id == "-") return 0;  // the runner's heartbeat: nothing to run
    char group[32] = {}, cellText[16] = {}, answerText[16] = {};
    char extra = 0;
    if (std::sscanf(position.c_str(), "%31s %15s %15s %c", group, cellText, answerText, &extra) !=
        3) {
        std::fprintf(stderr, "mbtheorem-job: the position \"%s\" is not GROUP CELL ANSWER\n",
                     position.c_str());
        return EXIT_USAGE;
    }
    auto number = [](const char* text) {
        if (text[0] == '\0' || std::strlen(text) > 4) return -1;
        for (const char* c = text; *c; ++c) {
            if (*c < '0' || *c > '9') return -1;
        }
        return std::atoi(text);
    };
    const int cell = number(cellText);
    const bool alone = std::strcmp(answerText, "-") == 0;
    const int answer = alone ? -1 : number(answerText);
    if (number(group) < 0 || cell < 0 || (!alone && answer < 0)) {
        std::fprintf(stderr, "mbtheorem-job: the position \"%s\" is not GROUP CELL ANSWER\n",
                     position.c_str());
        return EXIT_USAGE;
    }
    char ff[16], gg[16];
    std::snprintf(ff, sizeof ff, "%02d", cell);
    std::snprintf(gg, sizeof gg, "%02d", answer);
    const std::string base = dir + "/cell-" + ff + (alone ? "" : std::string("-") + gg);
    std::vector<std::string> program;
    for (int i = 0; i < n - 4; ++i) {
        std::string a = words[i];
        const std::string values[] = {cellText, alone ? "-" : answerText, ff, alone ? "-" : gg};
        for (int k = 0; k < 4; ++k) {
            const std::string key = "%" + std::to_string(k + 1) + "%";
            for (std::size_t at = a.find(key); at != std::string::npos; at = a.find(key, at)) {
                a.replace(at, key.size(), values[k]);
                at += values[k].size();
            }
        }
        program.push_back(a);
    }
    const int out = ::open(base.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    const int err = ::open((base + ".err").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (out < 0 || err < 0 || ::dup2(out, 1) < 0 || ::dup2(err, 2) < 0) {
        std::fprintf(stderr, "mbtheorem-job: cannot write %s: %s\n", base.c_str(),
                     std::strerror(errno));
        return EXIT_USAGE;
    }
    ::close(out);
    ::close(err);
    const std::string flag = dir + "/.won-" + group, stopped = base + ".stopped";
    return raceRun(flag.c_str(), stopped.c_str(), program);
}

int raceJobMain(int argc, const char* const* argv) {
    // The program's command follows "--" and is not read here.
    int dashes = 1;
    while (dashes < argc && std::strcmp(argv[dashes], "--") != 0) ++dashes;
    CLI::App app("", "mbtheorem-job");
    cli::setUp(app);
    std::string dir;
    CLI::Option* run = app.add_option("--run", dir);
    std::vector<std::string> marks;
    std::string error;
    cli::Outcome outcome = cli::read(app, dashes, argv, error, &marks);
    if (outcome == cli::Outcome::ok) {
        if (dashes + 1 >= argc) {
            outcome = cli::Outcome::refused;
            error = "expected the program to run after --";
        } else if (run->count() > 0 ? !marks.empty() : marks.size() != 2) {
            outcome = cli::Outcome::refused;
            error = run->count() > 0 ? "--run DIR takes no FLAG and STOPPED"
                                     : "expected FLAG STOPPED -- PROGRAM [ARGS...]";
        }
    }
    if (outcome != cli::Outcome::ok)
        return cli::conclude(app.get_name(), outcome, error, USAGE, USAGE);
    if (run->count() > 0) return runnerJob(dir, argc - dashes - 1, argv + dashes + 1);
    return raceRun(marks[0].c_str(), marks[1].c_str(),
                   std::vector<std::string>(argv + dashes + 1, argv + argc));
}
