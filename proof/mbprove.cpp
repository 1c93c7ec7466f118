// mbprove: mbsearch's search with a certificate. Runs the same search from the same
// start, prints the same report line and, when Breaker's win is proved, writes the proof
// to the file named by --out.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "cli.h"
#include "writer.h"

using namespace engine;

namespace {

constexpr int EXIT_PROOF_FAILED = 5;

const char USAGE[] =
    "usage: mbprove [--cell F] [--limit T] [--answer G] [--out FILE]\n"
    "Runs the Maker-Breaker proof search of mbsearch on the 7x7 board with lines of five,\n"
    "from the start where Maker holds cell F (0..48, default 24) and, with --answer,\n"
    "Breaker holds cell G (a negative G: Breaker has not answered), for at most T seconds\n"
    "(default 300). Prints mbsearch's report line. With --out, a proved Breaker win is\n"
    "written to FILE as a proof that mbcheck verifies.\n"
    "Exit status: 0 proved, 1 not proved, 2 bad argument, 3 out of memory,\n"
    "4 report not written, 5 proof file not written.\n";

struct Options {
    const char* cell = nullptr;
    const char* limit = nullptr;
    const char* answer = nullptr;
    const char* out = nullptr;
};

bool parseOptions(int argc, char** argv, Options& o, std::string& error) {
    for (int i = 1; i < argc; i += 2) {
        const std::string name = argv[i];
        const char** slot = name == "--cell"     ? &o.cell
                            : name == "--limit"  ? &o.limit
                            : name == "--answer" ? &o.answer
                            : name == "--out"    ? &o.out
                                                 : nullptr;
        if (slot == nullptr) {
            error = "unknown option \"" + name + "\"";
            return false;
        }
        if (i + 1 >= argc) {
            error = "option " + name + " needs a value";
            return false;
        }
        if (*slot != nullptr) {
            error = "option " + name + " is given twice";
            return false;
        }
        *slot = argv[i + 1];
    }
    if (o.out != nullptr && *o.out == '\0') {
        error = "option --out needs a file name";
        return false;
    }
    return true;
}

// Writes the proof of `root` to `path`; false after a message on standard error.
bool writeProofFile(const char* path, const Search7x7& search, const RunArgs& args,
                    std::int32_t root) {
    const std::int64_t t0 = monotonicNanos();
    errno = 0;
    std::FILE* f = std::fopen(path, "wb");
    if (f == nullptr) {
        std::fprintf(stderr, "mbprove: cannot open the proof file \"%s\": %s\n", path,
                     errno ? std::strerror(errno) : "unknown error");
        return false;
    }
    FileSink sink(f);
    ProofStats stats;
    std::string error;
    ProofStart start;
    start.board = &search.tables.geometry;
    start.f = args.f;
    start.g = args.g;
    start.maker = cellBit(args.f);
    start.breaker = args.g >= 0 ? cellBit(args.g) : 0;
    start.breakerToMove = args.g < 0;
    const bool written = writeProof(sink, search, start, root, stats, error);
    errno = 0;
    const bool closed = std::fclose(f) == 0;
    const std::string closeReason = errno ? std::strerror(errno) : "unknown error";
    if (!written) {
        if (!sink.reason.empty()) error = sink.reason;
        std::fprintf(stderr, "mbprove: the proof file \"%s\" was not written: %s\n", path,
                     error.c_str());
        return false;
    }
    if (!closed) {
        std::fprintf(stderr, "mbprove: the proof file \"%s\" was not written: %s\n", path,
                     closeReason.c_str());
        return false;
    }
    const double seconds = static_cast<double>(monotonicNanos() - t0) / 1e9;
    std::fprintf(stderr, "mbprove: proof of %u nodes, %llu bytes, written to \"%s\" in %g s\n",
                 stats.nodes, static_cast<unsigned long long>(stats.bytes), path, seconds);
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    for (int i = 1; i < argc; i += 2) {
        if (std::string(argv[i]) == "--help") {
            std::fputs(USAGE, stdout);
            return std::fflush(stdout) == 0 ? 0 : EXIT_OUTPUT_FAILED;
        }
    }
    try {
        const auto search = std::make_unique<Search7x7>(board::standard7x7());
        announceLines(*search);
        Options o;
        std::string error;
        if (!parseOptions(argc, argv, o, error)) {
            std::fprintf(stderr, "mbprove: %s\n%s", error.c_str(), USAGE);
            return EXIT_BAD_ARGUMENT;
        }
        // mbsearch's own reading of f, T and g, with their defaults where no option is given.
        std::vector<const char*> positional = {argv[0], o.cell ? o.cell : "24",
                                               o.limit ? o.limit : "300"};
        if (o.answer) positional.push_back(o.answer);
        RunArgs args;
        if (!parseArgs(static_cast<int>(positional.size()), positional.data(), args, error)) {
            std::fprintf(stderr, "mbprove: %s\n", error.c_str());
            return EXIT_BAD_ARGUMENT;
        }
        const RunOutcome outcome = runSearch(*search, args, "mbprove");
        const Res& root = outcome.root;
        bool proofFailed = false;
        if (o.out != nullptr) {
            if (root.breakerWins) {
                proofFailed = !writeProofFile(o.out, *search, args, root.node);
            } else {
                std::fprintf(stderr, "mbprove: Breaker's win was not proved; no proof written\n");
            }
        }
        if (!writeReport(*search, args, outcome, "mbprove")) return EXIT_OUTPUT_FAILED;
        if (proofFailed) return EXIT_PROOF_FAILED;
        return root.breakerWins ? 0 : 1;
    } catch (const std::bad_alloc&) {
        std::fprintf(stderr, "mbprove: out of memory: the proof tree and the table did not fit\n");
        return EXIT_OUT_OF_MEMORY;
    }
}
