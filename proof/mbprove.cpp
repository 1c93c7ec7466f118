// mbprove: mbsearch's search with a certificate. Runs the same search from the same
// start, prints the same report line and, when Breaker's win is proved, writes the proof
// to the file named by --out.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "cli.h"
#include "core.h"
#include "prove_options.h"
#include "search.h"
#include "writer.h"

namespace {

constexpr int EXIT_PROOF_FAILED = 5;

// Writes the proof of `root` to `path`; false after a message on standard error.
bool writeProofFile(const char* path, const RunArgs& args, std::int32_t root) {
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
    const bool written = writeProof(sink, args, root, stats, error);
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
    prove::Options o;
    std::string error;
    const prove::ReadStatus read = prove::readOptions(argc, argv, o, error);
    if (read == prove::ReadStatus::help) {
        std::fputs(prove::USAGE, stdout);
        return std::fflush(stdout) == 0 ? 0 : EXIT_OUTPUT_FAILED;
    }
    try {
        init();
        if (read != prove::ReadStatus::ok) {
            std::fprintf(stderr, "mbprove: %s\n%s", error.c_str(),
                         read == prove::ReadStatus::usage ? prove::SYNOPSIS : "");
            return EXIT_BAD_ARGUMENT;
        }
        RunArgs args;
        args.f = o.f;
        args.g = o.g;
        args.limit = o.limit;
        const RunOutcome outcome = runSearch(args, "mbprove");
        const Res& root = outcome.root;
        bool proofFailed = false;
        if (!o.out.empty()) {
            if (root.breakerWins) {
                proofFailed = !writeProofFile(o.out.c_str(), args, root.node);
            } else {
                std::fprintf(stderr, "mbprove: Breaker's win was not proved; no proof written\n");
            }
        }
        if (!writeReport(args, outcome, "mbprove")) return EXIT_OUTPUT_FAILED;
        if (proofFailed) return EXIT_PROOF_FAILED;
        return root.breakerWins ? 0 : 1;
    } catch (const std::bad_alloc&) {
        std::fprintf(stderr, "mbprove: out of memory: the proof tree and the table did not fit\n");
        return EXIT_OUT_OF_MEMORY;
    }
}
