// mbsplit: a Maker-Breaker start proved by splitting it into jobs and stitching their
// proofs (mbsplit --help). `mbsplit run-job ...` is one job, as GNU parallel starts it;
// `mbsplit prove ...` proves one position as a job does.
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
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

// The internal commands' options: "--name value" pairs, each name one of `names`, read
// into `values` (which holds the defaults); the board and position among them are read
// into `g` and `p`. False with a message on standard error.
bool readPairs(const char* command, int argc, char** argv,
               std::map<std::string, std::string>& values, board::Geometry& g, board::Position& p) {
    for (int i = 2; i < argc; i += 2) {
        const std::string key = argv[i];
        if (key.rfind("--", 0) != 0 || !values.count(key.substr(2)) || i + 1 >= argc) {
            std::fprintf(stderr, "mbsplit %s: unknown option or missing value: %s\n", command,
                         argv[i]);
            return false;
        }
        values[key.substr(2)] = argv[i + 1];
    }
    int rows = 0, cols = 0;
    std::string error;
    if (!board::parseBoardName(values["board"], rows, cols, error) ||
        !board::makeGeometry(rows, cols, std::atoi(values["k"].c_str()), g, error) ||
        !board::parsePosition(g, values["position"], p, error)) {
        std::fprintf(stderr, "mbsplit %s: bad arguments: %s\n", command, error.c_str());
        return false;
    }
    return true;
}

// run-job --dir DIR [--mbprove P] --board RxC --k K --limit T --calls C --memory MB
// --id NNNN --position TEXT
int runJobCommand(int argc, char** argv) {
    std::map<std::string, std::string> v = {
        {"dir", "."},   {"mbprove", ""}, {"board", "7x7"}, {"k", "5"},       {"limit", "60"},
        {"calls", "0"}, {"memory", "0"}, {"id", ""},       {"position", ""}, {"search", "fixed"}};
    // The runner's heartbeat: nothing to do.
    for (int i = 2; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--id") == 0 && std::strcmp(argv[i + 1], "-") == 0) return 0;
    }
    board::Geometry g;
    board::Position p;
    if (!readPairs("run-job", argc, argv, v, g, p)) return 2;
    const std::string& id = v["id"];
    if (id.empty() || id.find_first_not_of("0123456789") != std::string::npos) {
        std::fprintf(stderr, "mbsplit run-job: bad job number '%s'\n", id.c_str());
        return 2;
    }
    if (::chdir(v["dir"].c_str()) != 0) {
        std::fprintf(stderr, "mbsplit run-job: cannot enter %s: %s\n", v["dir"].c_str(),
                     std::strerror(errno));
        return 2;
    }
    split::JobLimits limits;
    limits.seconds = std::strtod(v["limit"].c_str(), nullptr);
    limits.calls = std::strtoll(v["calls"].c_str(), nullptr, 10);
    limits.memoryMB = std::strtoull(v["memory"].c_str(), nullptr, 10);
    limits.search = v["search"];
    const std::uint64_t memory = limits.memoryMB << 20;
    const std::string mbprove = v["mbprove"], position = v["position"];
    const std::string search = v["search"];
    const split::JobIdentity job{g.name(), g.k, board::positionText(g, p)};
    if (search != "fixed" && search != "cost" && search != "stream") {
        std::fprintf(stderr, "mbsplit run-job: --search takes fixed, cost or stream\n");
        return 2;
    }
    return split::runJob(id, job, limits, [&](const std::string& report, const std::string& proof) {
        return mbprove.empty()
                   ? split::proveInProcess(g, p, limits.seconds, limits.calls, memory, search,
                                           report, proof)
                   : split::execProver(mbprove, g, position, limits.seconds, search, report, proof);
    });
}

// prove --board RxC --k K --limit T --position TEXT [--out FILE]: one position proved by
// the engine in this process, the report line on standard output; the jobs' prover as a
// command of its own, in mbprove's form (for a job runner of another kind, and the tests).
int proveCommand(int argc, char** argv) {
    std::map<std::string, std::string> v = {{"board", "7x7"},     {"k", "5"},
                                            {"limit", "300"},     {"position", ""},
                                            {"out", "/dev/null"}, {"search", "fixed"}};
    board::Geometry g;
    board::Position p;
    if (!readPairs("prove", argc, argv, v, g, p)) return 2;
    return split::proveInProcess(g, p, std::strtod(v["limit"].c_str(), nullptr), 0, 0, v["search"],
                                 "", v["out"]);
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
