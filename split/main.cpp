// mbsplit: a Maker-Breaker start proved by splitting it into jobs and stitching their
// proofs (mbsplit --help). `mbsplit run-job ...` is one job, as GNU parallel starts it;
// `mbsplit prove ...` proves one position as a job does.
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "driver.h"
#include "engine_job.h"
#include "jobs.h"
#include "options.h"

namespace {

std::string selfPath(const char* argv0) {
    char buf[PATH_MAX];
    const ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n > 0) return std::string(buf, static_cast<std::size_t>(n));
    return argv0;
}

// run-job --dir DIR [--mbprove P] --board RxC --k K --limit T --calls C --memory MB --id NNNN
// --position TEXT
int runJobCommand(int argc, char** argv) {
    std::string mbprove, boardText, id, position, kText, limitText, memoryText = "0", dir = ".",
                                                                    callsText = "0";
    for (int i = 2; i + 1 < argc; i += 2) {
        const std::string key = argv[i];
        std::string* slot = key == "--mbprove"    ? &mbprove
                            : key == "--board"    ? &boardText
                            : key == "--k"        ? &kText
                            : key == "--limit"    ? &limitText
                            : key == "--id"       ? &id
                            : key == "--position" ? &position
                            : key == "--memory"   ? &memoryText
                            : key == "--dir"      ? &dir
                            : key == "--calls"    ? &callsText
                                                  : nullptr;
        if (slot == nullptr) {
            std::fprintf(stderr, "mbsplit run-job: unknown option %s\n", argv[i]);
            return 2;
        }
        *slot = argv[i + 1];
    }
    if (id == "-") return 0;  // the runner's heartbeat: nothing to do
    if (::chdir(dir.c_str()) != 0) {
        std::fprintf(stderr, "mbsplit run-job: cannot enter %s: %s\n", dir.c_str(),
                     std::strerror(errno));
        return 2;
    }
    int rows = 0, cols = 0;
    board::Geometry g;
    std::string error;
    board::Position p;
    if (id.find_first_not_of("0123456789") != std::string::npos || id.empty() ||
        !board::parseBoardName(boardText, rows, cols, error) ||
        !board::makeGeometry(rows, cols, std::atoi(kText.c_str()), g, error) ||
        !board::parsePosition(g, position, p, error)) {
        std::fprintf(stderr, "mbsplit run-job: bad arguments %s\n", error.c_str());
        return 2;
    }
    const double limit = std::strtod(limitText.c_str(), nullptr);
    const std::uint64_t memory = std::strtoull(memoryText.c_str(), nullptr, 10) << 20;
    const split::JobLimits limits{limit, std::strtoll(callsText.c_str(), nullptr, 10)};
    return split::runJob(id, limits, [&](const std::string& report, const std::string& proof) {
        return mbprove.empty()
                   ? split::proveInProcess(g, p, limit, limits.calls, memory, report, proof)
                   : split::execProver(mbprove, g, position, limit, report, proof);
    });
}

// prove --board RxC --k K --limit T --position TEXT [--out FILE]: one position proved by
// the engine in this process, the report line on standard output; the jobs' prover as a
// command of its own, in mbprove's form (for a job runner of another kind, and the tests).
int proveCommand(int argc, char** argv) {
    std::string boardText = "7x7", kText = "5", limitText = "300", position, out;
    for (int i = 2; i + 1 < argc; i += 2) {
        const std::string key = argv[i];
        std::string* slot = key == "--board"      ? &boardText
                            : key == "--k"        ? &kText
                            : key == "--limit"    ? &limitText
                            : key == "--position" ? &position
                            : key == "--out"      ? &out
                                                  : nullptr;
        if (slot == nullptr) {
            std::fprintf(stderr, "mbsplit prove: unknown option %s\n", argv[i]);
            return 2;
        }
        *slot = argv[i + 1];
    }
    int rows = 0, cols = 0;
    board::Geometry g;
    board::Position p;
    std::string error;
    if (argc % 2 != 0 || !board::parseBoardName(boardText, rows, cols, error) ||
        !board::makeGeometry(rows, cols, std::atoi(kText.c_str()), g, error) ||
        !board::parsePosition(g, position, p, error)) {
        std::fprintf(stderr, "mbsplit prove: bad arguments %s\n", error.c_str());
        return 2;
    }
    const double limit = std::strtod(limitText.c_str(), nullptr);
    return split::proveInProcess(g, p, limit, 0, 0, "", out.empty() ? "/dev/null" : out);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc > 1 && std::strcmp(argv[1], "run-job") == 0) return runJobCommand(argc, argv);
    if (argc > 1 && std::strcmp(argv[1], "prove") == 0) return proveCommand(argc, argv);
    split::Options o;
    std::string message;
    const int status = split::parseOptions(argc, argv, o, message);
    if (status == 0) {
        std::fputs(message.c_str(), stdout);
        return 0;
    }
    if (status > 0) {
        std::fprintf(stderr, "mbsplit: %s\n", message.c_str());
        return status;
    }
    return split::runSplit(o, selfPath(argv[0]));
}
