// mbprove: mbsearch's search on any board and from any position, with a certificate.
// From mbsearch's starts on 7x7 it runs the same search and prints the same report line;
// when Breaker's win is proved it writes the proof to the file named by --out. With
// --answers it races Breaker's answers (portfolio.h) and proves the first that wins.
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <new>
#include <sstream>
#include <string>
#include <system_error>
#include <vector>

#include "cli.h"
#include "engine.h"
#include "portfolio.h"
#include "prove_options.h"
#include "report_fields.h"
#include "stream_prover.h"

using engine::deadlineAfter;
using engine::EXIT_BAD_ARGUMENT;
using engine::EXIT_OUT_OF_MEMORY;
using engine::EXIT_OUTPUT_FAILED;

namespace {

constexpr int EXIT_PROOF_FAILED = 5;

// The report line of one run from `p`: mbsearch's line for f and g on mbsearch's board
// and starts, else the same members after the board and the position.
std::string reportLine(const prove::Options& o, const board::Position& p, int f, int g,
                       const engine::Outcome& out) {
    const std::string line = report::format(engine::reportValues(f, g, out));
    if (o.classicStart && !o.byCost) return line;
    return "{\"board\":\"" + o.geometry.name() + "\",\"k\":" + std::to_string(o.geometry.k) +
           ",\"position\":\"" + board::positionText(o.geometry, p) + "\"," + line.substr(1);
}

std::string portfolioLine(const prove::Options& o, const prove::PortfolioResult& r) {
    std::ostringstream line;
    line << "{\"portfolio\":true,\"breaker\":" << (r.breakerWins ? "true" : "false")
         << ",\"timedout\":" << (r.timedout ? "true" : "false") << ",\"answer\":" << r.answer
         << ",\"name\":\"" << (r.answer >= 0 ? board::cellName(o.geometry, r.answer) : "")
         << "\",\"answers\":" << r.answers << ",\"refuted\":" << r.refuted
         << ",\"rounds\":" << r.rounds << ",\"runs\":" << r.runs << ",\"calls\":" << r.calls
         << ",\"threads\":" << o.threads << ",\"seconds\":" << r.seconds << "}";
    return line.str();
}

// Writes `text` to standard output; false after a message when that fails.
bool writeOut(const std::string& text) {
    if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size() ||
        std::fflush(stdout) != 0) {
        std::fprintf(stderr, "mbprove: cannot write the report to standard output\n");
        return false;
    }
    return true;
}

// Writes the proof of the prover's last run to `path`; false after a message on standard
// error.
bool writeProofFile(const std::string& path, const engine::Prover& prover, int f, int g) {
    const std::int64_t t0 = engine::monotonicNanos();
    errno = 0;
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) {
        std::fprintf(stderr, "mbprove: cannot open the proof file \"%s\": %s\n", path.c_str(),
                     errno ? std::strerror(errno) : "unknown error");
        return false;
    }
    FileSink sink(file);
    ProofStats stats;
    std::string error;
    const bool written = prover.writeProof(sink, f, g, stats, error);
    errno = 0;
    const bool closed = std::fclose(file) == 0;
    const std::string closeReason = errno ? std::strerror(errno) : "unknown error";
    if (!written || !closed) {
        if (!written && !sink.reason.empty()) error = sink.reason;
        std::fprintf(stderr, "mbprove: the proof file \"%s\" was not written: %s\n", path.c_str(),
                     written ? closeReason.c_str() : error.c_str());
        return false;
    }
    const double seconds = static_cast<double>(engine::monotonicNanos() - t0) / 1e9;
    std::fprintf(stderr, "mbprove: proof of %u nodes, %llu bytes, written to \"%s\" in %g s\n",
                 stats.nodes, static_cast<unsigned long long>(stats.bytes), path.c_str(), seconds);
    return true;
}

void sayMemoryBound(const engine::MemoryBudget& memory) {
    std::fprintf(stderr,
                 "mbprove: memory bound of %llu MiB reached; the search stopped there as at the "
                 "deadline\n",
                 static_cast<unsigned long long>(memory.bound >> 20));
}

// What a streamed run held, on standard error; false after a message when its spill
// failed (the search stopped there and no proof can be written).
bool sayStreamed(const engine::StreamProver& prover) {
    const engine::StreamStats s = prover.streamStats();
    std::fprintf(stderr,
                 "mbprove: streamed search: a table of %llu entries (%.1f MiB), %lld replaced; "
                 "%llu records (%llu bytes) spilled\n",
                 static_cast<unsigned long long>(s.tableEntries),
                 static_cast<double>(s.tableBytes) / (1 << 20),
                 static_cast<long long>(s.replacements), static_cast<unsigned long long>(s.records),
                 static_cast<unsigned long long>(s.spillBytes));
    if (s.recordsFull) {
        std::fprintf(stderr,
                     "mbprove: the search holds the most records it may write (2^31); it "
                     "stopped there as at the deadline\n");
    }
    if (s.spillError.empty()) return true;
    std::fprintf(stderr, "mbprove: %s; the search stopped there\n", s.spillError.c_str());
    return false;
}

// One search from the start; the exit status. `stream` is the prover when it is the
// streamed one.
int proveStart(const prove::Options& o, engine::Prover& prover, engine::MemoryBudget& memory,
               const engine::StreamProver* stream = nullptr) {
    engine::Limits limits;
    limits.deadline = deadlineAfter(engine::monotonicNanos(), o.limit);
    limits.memory = &memory;
    engine::Outcome out;
    std::string error;
    if (!prover.run(o.start, limits, engine::Reuse::none, out, error)) {
        std::fprintf(stderr, "mbprove: %s\n", prove::printable(error).c_str());
        return EXIT_BAD_ARGUMENT;
    }
    bool proofFailed = false;
    if (stream != nullptr) {
        proofFailed = !sayStreamed(*stream);
    } else if (out.stopped == engine::Stop::memory) {
        sayMemoryBound(memory);
    }
    if (!o.out.empty() && !proofFailed) {
        if (out.breakerWins) {
            proofFailed = !writeProofFile(o.out, prover, o.f, o.g);
        } else {
            std::fprintf(stderr, "mbprove: Breaker's win was not proved; no proof written\n");
        }
    }
    if (!writeOut(reportLine(o, o.start, o.f, o.g, out) + "\n")) return EXIT_OUTPUT_FAILED;
    if (proofFailed) return EXIT_PROOF_FAILED;
    return out.breakerWins ? 0 : 1;
}

// The directory of a file's path.
std::string directoryOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// The streamed search from the start; the exit status.
int proveStreamed(const prove::Options& o, engine::MemoryBudget& memory) {
    engine::StreamSettings settings;
    if (o.memoryMB > 0) settings.tableBytes = o.memoryMB << 20;
    settings.keepProof = !o.out.empty();
    settings.spillDir = o.spillDir.empty() ? directoryOf(o.out) : o.spillDir;
    std::string error;
    engine::StreamRefusal why = engine::StreamRefusal::none;
    const std::unique_ptr<engine::StreamProver> prover =
        engine::createStreamProver(o.geometry, settings, error, why);
    if (prover == nullptr) {
        std::fprintf(stderr, "mbprove: %s\n", prove::printable(error).c_str());
        return why == engine::StreamRefusal::spill ? EXIT_PROOF_FAILED : EXIT_BAD_ARGUMENT;
    }
    return proveStart(o, *prover, memory, prover.get());
}

// The portfolio of Breaker's answers from the start; the exit status.
int raceAnswers(const prove::Options& o, engine::MemoryBudget& memory) {
    prove::PortfolioSettings settings;
    settings.budget = o.budget;
    settings.threads = o.threads;
    settings.deadline = deadlineAfter(engine::monotonicNanos(), o.limit);
    settings.memory = &memory;
    const std::vector<int> answers = prove::breakerAnswers(o.geometry, o.start);
    const prove::PortfolioResult r = prove::racePortfolio(o.geometry, o.start, answers, settings);
    if (r.memoryBound) sayMemoryBound(memory);
    bool proofFailed = false;
    std::string text;
    if (r.breakerWins) {
        // The winning run is of the start with the answer, or of the start itself when
        // it was decided without a move (no answer to race).
        board::Position after = o.start;
        if (r.answer >= 0) {
            after.breaker |= board::Cells{1} << r.answer;
            after.breakerToMove = false;
        }
        const int f = o.f, g = o.f >= 0 ? r.answer : -1;
        if (!o.out.empty()) proofFailed = !writeProofFile(o.out, *r.winner, f, g);
        text = reportLine(o, after, f, g, r.winning) + "\n";
    } else if (!o.out.empty()) {
        std::fprintf(stderr, "mbprove: Breaker's win was not proved; no proof written\n");
    }
    if (!writeOut(text + portfolioLine(o, r) + "\n")) return EXIT_OUTPUT_FAILED;
    if (proofFailed) return EXIT_PROOF_FAILED;
    return r.breakerWins ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    // A file that may not grow further (a size limit) fails its write with a reason, which
    // the proof file's and the spill's messages give, instead of ending the process.
    std::signal(SIGXFSZ, SIG_IGN);
    prove::Options o;
    std::string error;
    const prove::ReadStatus read = prove::readOptions(argc, argv, o, error);
    if (read == prove::ReadStatus::help) {
        std::fputs(prove::USAGE, stdout);
        return std::fflush(stdout) == 0 ? 0 : EXIT_OUTPUT_FAILED;
    }
    try {
        std::fprintf(stderr, "lines=%d\n", o.geometry.lineCount());
        if (read != prove::ReadStatus::ok) {
            std::fprintf(stderr, "mbprove: %s\n%s", error.c_str(),
                         read == prove::ReadStatus::usage ? prove::SYNOPSIS : "");
            return EXIT_BAD_ARGUMENT;
        }
        engine::MemoryBudget memory(o.memoryMB > 0 ? o.memoryMB << 20
                                                   : engine::defaultMemoryBound());
        if (o.stream) return proveStreamed(o, memory);
        // From mbsearch's starts on its board, mbsearch's exact search (its report line,
        // counter for counter); everywhere else zones that always make a certificate.
        const bool exact = o.classicStart && !o.byCost;
        const std::unique_ptr<engine::Prover> prover = engine::Prover::create(
            o.geometry, exact ? engine::ZoneRule::childZones : engine::ZoneRule::withDominators,
            o.byCost ? engine::AnswerOrder::byCost : engine::AnswerOrder::fixed);
        if (prover == nullptr) {
            std::fprintf(stderr,
                         "mbprove: the %s board with lines of %d has %d lines, more than "
                         "the search holds\n",
                         o.geometry.name().c_str(), o.geometry.k, o.geometry.lineCount());
            return EXIT_BAD_ARGUMENT;
        }
        return o.answers ? raceAnswers(o, memory) : proveStart(o, *prover, memory);
    } catch (const std::bad_alloc&) {
        std::fprintf(stderr, "mbprove: out of memory: the proof tree and the table did not fit\n");
        return EXIT_OUT_OF_MEMORY;
    } catch (const std::system_error& e) {
        std::fprintf(stderr, "mbprove: cannot start the portfolio's threads: %s\n", e.what());
        return EXIT_OUT_OF_MEMORY;
    }
}
