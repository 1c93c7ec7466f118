#include "race_job.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <vector>

#include "version.h"

namespace {

constexpr int EXIT_USAGE = 2;

const char USAGE[] =
    "usage: mbtheorem-job FLAG STOPPED -- PROGRAM [ARGS...]\n"
    "       mbtheorem-job --help | --version\n"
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

int raceJobMain(int argc, const char* const* argv) {
    if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
        std::fputs(USAGE, stdout);
        return std::fflush(stdout) == 0 ? 0 : EXIT_USAGE;
    }
    if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
        std::printf("mbtheorem-job %s\n", toolset::VERSION_LONG);
        return std::fflush(stdout) == 0 ? 0 : EXIT_USAGE;
    }
    if (argc < 5 || std::strcmp(argv[3], "--") != 0) {
        std::fprintf(stderr, "mbtheorem-job: expected FLAG STOPPED -- PROGRAM [ARGS...]\n%s",
                     USAGE);
        return EXIT_USAGE;
    }
    const char* flag = argv[1];
    const char* stopped = argv[2];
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
        for (int i = 4; i < argc; ++i) args.push_back(const_cast<char*>(argv[i]));
        args.push_back(nullptr);
        ::execvp(args[0], args.data());
        std::fprintf(stderr, "mbtheorem-job: cannot run %s: %s\n", argv[4], std::strerror(errno));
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
