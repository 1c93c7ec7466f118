// mbsplit: a Maker-Breaker start proved by splitting it into jobs and stitching their
// proofs (mbsplit --help). `mbsplit run-job ...` is one job, as GNU parallel starts it;
// `mbsplit prove ...` proves one position as a job does.
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>

#include "driver.h"
#include "engine_job.h"
#include "jobs.h"
#include "options.h"
#include "provenance.h"
#include "status.h"
#include "store_job.h"
#include "threat_name.h"
#include "version.h"

namespace {

std::string selfPath(const char* argv0) {
    char buf[PATH_MAX];
    const ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n > 0) return std::string(buf, static_cast<std::size_t>(n));
    return argv0;
}

// A whole decimal number in [low, high].
template <typename Int>
bool readNumber(const std::string& text, Int low, Int high, Int& out) {
    if (text.empty() || text.size() > 19 ||
        text.find_first_not_of("0123456789") != std::string::npos) {
        return false;
    }
    const unsigned long long v = std::strtoull(text.c_str(), nullptr, 10);
    if (v < static_cast<unsigned long long>(low) || v > static_cast<unsigned long long>(high)) {
        return false;
    }
    out = static_cast<Int>(v);
    return true;
}

// A finite number of seconds above 0, written as a decimal number ("60", "0.5", "1e2").
bool readSeconds(const std::string& text, double& out) {
    if (text.empty() || text.find_first_not_of("0123456789.eE+-") != std::string::npos)
        return false;
    char* end = nullptr;
    errno = 0;
    const double v = std::strtod(text.c_str(), &end);
    if (errno != 0 || *end != '\0' || !std::isfinite(v) || v <= 0) return false;
    out = v;
    return true;
}

// The internal commands' options: "--name value" or "--name=value", each name a key of
// `values` (which holds the defaults), read into it; the board, line length and position
// among them are read into `g` and `p`. False with a message on standard error.
bool readPairs(const char* command, int argc, char** argv,
               std::map<std::string, std::string>& values, board::Geometry& g, board::Position& p) {
    for (int i = 2; i < argc; ++i) {
        std::string key = argv[i], value;
        const std::size_t eq = key.find('=');
        const bool joined = key.rfind("--", 0) == 0 && eq != std::string::npos;
        if (joined) {
            value = key.substr(eq + 1);
            key.erase(eq);
        }
        if (key.rfind("--", 0) != 0 || !values.count(key.substr(2)) || (!joined && i + 1 >= argc)) {
            std::fprintf(stderr,
                         "mbsplit %s: unknown option or missing value: %s (mbsplit %s --help)\n",
                         command, argv[i], command);
            return false;
        }
        values[key.substr(2)] = joined ? value : argv[++i];
    }
    int rows = 0, cols = 0, k = 0;
    std::string error;
    if (!readNumber(values["k"], 1, 256, k)) {
        std::fprintf(stderr, "mbsplit %s: --k: '%s' is not a line length\n", command,
                     values["k"].c_str());
        return false;
    }
    if (!board::parseBoardName(values["board"], rows, cols, error) ||
        !board::makeGeometry(rows, cols, k, g, error) ||
        !board::parsePosition(g, values["position"], p, error)) {
        std::fprintf(stderr, "mbsplit %s: bad arguments: %s\n", command, error.c_str());
        return false;
    }
    return true;
}

// The limits of a job or a proof as the command line gives them; false with a message on
// standard error for a value that is not one.
bool readLimits(const char* command, std::map<std::string, std::string>& v, double& seconds,
                std::int64_t* calls, std::uint64_t* memoryMB) {
    if (!readSeconds(v["limit"], seconds)) {
        std::fprintf(stderr, "mbsplit %s: --limit: '%s' is not a positive number of seconds\n",
                     command, v["limit"].c_str());
        return false;
    }
    if (calls && !readNumber(v["calls"], std::int64_t{0}, std::int64_t{1} << 62, *calls)) {
        std::fprintf(stderr, "mbsplit %s: --calls: '%s' is not a number of calls\n", command,
                     v["calls"].c_str());
        return false;
    }
    if (memoryMB && !readNumber(v["memory"], std::uint64_t{0}, std::uint64_t{1} << 30, *memoryMB)) {
        std::fprintf(stderr, "mbsplit %s: --memory: '%s' is not a number of megabytes\n", command,
                     v["memory"].c_str());
        return false;
    }
    const std::string& search = v["search"];
    int quiet = 0, depth = 0;
    if (search != "fixed" && search != "cost" && search != "stream" &&
        !split::parseThreatSearch(search, quiet, depth)) {
        std::fprintf(stderr,
                     "mbsplit %s: --search takes fixed, cost, stream, threat or threat:Q:D\n",
                     command);
        return false;
    }
    return true;
}

// --help and --version of the internal commands: -1 when neither was asked for, else
// the exit status.
int helpOrVersion(int argc, char** argv, const char* usage) {
    for (int i = 2; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--help" || a == "-h") {
            std::fputs(usage, stdout);
            return std::fflush(stdout) == 0 ? 0 : 4;
        }
        if (a == "--version") {
            std::printf("mbsplit %s\n", toolset::VERSION_LONG);
            return std::fflush(stdout) == 0 ? 0 : 4;
        }
    }
    return -1;
}

const char RUN_JOB_USAGE[] =
    "usage: mbsplit run-job --dir DIR [--mbprove P] --board RxC --k K --limit T --calls C\n"
    "                       --memory MB --search fixed|cost|stream|threat[:Q:D] --id NNNN "
    "--position P\n"
    "                       [--store DIR --store-mb MB --part-records N] [--pool DIR]\n"
    "One job of a split, as GNU parallel starts it: proves position P within T seconds and\n"
    "leaves its report and proof in DIR/jobs under the job's number. With --store the\n"
    "store of proved positions answers it when it holds a proof the checker accepts, and\n"
    "takes its proof; with --pool the prover starts once the job holds a slot of the pool.\n";

const char PROVE_USAGE[] =
    "usage: mbsplit prove --board RxC --k K --limit T --position P [--out FILE]\n"
    "                     [--search fixed|cost|stream|threat[:Q:D]]\n"
    "Proves position P with the engine in this process, as a split's job does, and prints\n"
    "the report line on standard output; the proof goes to FILE (default none).\n";

// run-job --dir DIR [--mbprove P] --board RxC --k K --limit T --calls C --memory MB
// --id NNNN --position TEXT
int runJobCommand(int argc, char** argv) {
    std::map<std::string, std::string> v = {
        {"dir", "."},     {"mbprove", ""},      {"board", "7x7"}, {"k", "5"},
        {"limit", "60"},  {"calls", "0"},       {"memory", "0"},  {"id", ""},
        {"position", ""}, {"search", "fixed"},  {"store", ""},    {"store-mb", "0"},
        {"pool", ""},     {"part-records", "0"}};
    // The runner's heartbeat: nothing to do.
    for (int i = 2; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--id") == 0 && std::strcmp(argv[i + 1], "-") == 0) return 0;
    }
    const int asked = helpOrVersion(argc, argv, RUN_JOB_USAGE);
    if (asked >= 0) return asked;
    board::Geometry g;
    board::Position p;
    if (!readPairs("run-job", argc, argv, v, g, p)) return 2;
    split::JobLimits limits;
    if (!readLimits("run-job", v, limits.seconds, &limits.calls, &limits.memoryMB)) return 2;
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
    limits.search = v["search"];
    const std::uint64_t memory = limits.memoryMB << 20;
    const std::string mbprove = v["mbprove"], position = v["position"];
    const std::string search = v["search"];
    const split::JobIdentity job{g.name(), g.k, board::positionText(g, p)};
    split::StoreLink link;
    link.dir = v["store"];
    if (!readNumber(v["store-mb"], std::uint64_t{0}, std::uint64_t{1} << 30, link.mapMB)) {
        std::fprintf(stderr, "mbsplit run-job: --store-mb: '%s' is not a number of megabytes\n",
                     v["store-mb"].c_str());
        return 2;
    }
    split::PartSettings parts;
    if (!readNumber(v["part-records"], std::int64_t{0}, std::int64_t{1} << 40, parts.minRecords)) {
        std::fprintf(stderr, "mbsplit run-job: --part-records: '%s' is not a number of records\n",
                     v["part-records"].c_str());
        return 2;
    }
    split::JobExtras extras;
    extras.pool = v["pool"];
    if (!link.dir.empty()) {
        // The store never decides a job's fate: a miss, a damaged entry or a full store
        // leaves the job to its search, and the note to its standard error.
        extras.lookup = [&](std::vector<std::uint8_t>& proof, std::uint64_t& calls) {
            std::string note;
            if (split::storedProof(link, g, p, proof, calls, note)) return true;
            if (!note.empty())
                std::fprintf(stderr, "mbsplit: job %s: %s\n", id.c_str(), note.c_str());
            return false;
        };
        extras.add = [&](const std::string& proofPath, std::uint64_t calls) {
            std::string note;
            if (!split::addProof(link, g, p, proofPath, calls, note) && !note.empty()) {
                std::fprintf(stderr, "mbsplit: job %s: %s\n", id.c_str(), note.c_str());
            }
        };
    }
    // A cut job's finished parts go to the store too, each as a proof of its own position
    // (the store's lookups check them like any other before a job takes one).
    if (!link.dir.empty() && parts.minRecords > 0) {
        parts.keep = [&](const board::Position& q, const std::vector<std::uint8_t>& proof,
                         std::uint64_t records) {
            std::string note;
            if (split::addProofBytes(link, g, q, proof, records, note)) return true;
            if (!note.empty())
                std::fprintf(stderr, "mbsplit: job %s: a part: %s\n", id.c_str(), note.c_str());
            return false;
        };
    }
    return split::runJob(
        id, job, limits,
        [&](const std::string& report, const std::string& proof) {
            return mbprove.empty() ? split::proveInProcess(g, p, limits.seconds, limits.calls,
                                                           memory, search, report, proof, &parts)
                                   : split::execProver(mbprove, g, position, limits.seconds, search,
                                                       report, proof);
        },
        &extras);
}

// prove --board RxC --k K --limit T --position TEXT [--out FILE]: one position proved by
// the engine in this process, the report line on standard output; the jobs' prover as a
// command of its own, in mbprove's form (for a job runner of another kind, and the tests).
int proveCommand(int argc, char** argv) {
    std::map<std::string, std::string> v = {{"board", "7x7"},     {"k", "5"},
                                            {"limit", "300"},     {"position", ""},
                                            {"out", "/dev/null"}, {"search", "fixed"}};
    const int asked = helpOrVersion(argc, argv, PROVE_USAGE);
    if (asked >= 0) return asked;
    board::Geometry g;
    board::Position p;
    if (!readPairs("prove", argc, argv, v, g, p)) return 2;
    double seconds = 0;
    if (!readLimits("prove", v, seconds, nullptr, nullptr)) return 2;
    return split::proveInProcess(g, p, seconds, 0, 0, v["search"], "", v["out"]);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc > 1 && std::strcmp(argv[1], "run-job") == 0) return runJobCommand(argc, argv);
    if (argc > 1 && std::strcmp(argv[1], "prove") == 0) return proveCommand(argc, argv);
    if (argc > 1 && std::strcmp(argv[1], "status") == 0) return split::statusCommand(argc, argv);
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
    return split::runSplit(o, selfPath(argv[0]), cert::commandLine(argc, argv));
}
