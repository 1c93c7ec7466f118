// mbprove: mbsearch's search on any board and from any position, with a certificate.
// From mbsearch's starts on 7x7 it runs the same search and prints the same report line;
// when Breaker's win is proved it writes the proof to the file named by --out. With
// --answers it races Breaker's answers (portfolio.h) and proves the first that wins.
// Maker's wins are proved by the threat search (threat/maker_search.h): first, under a call
// budget, where the start is not mbsearch's, and for the certificate wherever the other
// search finds Maker's win and --out asks for a proof.
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <limits>
#include <mutex>
#include <new>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "cli.h"
#include "command_line.h"
#include "compact.h"
#include "engine.h"
#include "maker_search.h"
#include "portfolio.h"
#include "prove_options.h"
#include "provenance.h"
#include "reader.h"
#include "replacing_file.h"
#include "report_fields.h"
#include "stream_prover.h"
#include "version.h"

using engine::deadlineAfter;
using engine::EXIT_BAD_ARGUMENT;
using engine::EXIT_OUT_OF_MEMORY;
using engine::EXIT_OUTPUT_FAILED;

namespace {

constexpr int EXIT_PROOF_FAILED = 5;
constexpr int EXIT_INTERRUPTED = 130;  // Ctrl-C: as a shell reports a process SIGINT ended

// `line` (a report line of mbsearch's members, written by its one writer) with the board,
// k and the start position first, as every report line off mbsearch's starts has them.
std::string withStart(const prove::Options& o, const board::Position& p, const std::string& line) {
    nlohmann::ordered_json start;
    start["board"] = o.geometry.name();
    start["k"] = o.geometry.k;
    start["position"] = board::positionText(o.geometry, p);
    std::string text = start.dump();
    text.back() = ',';
    return text + line.substr(1);
}

// The report line of one run from `p`: mbsearch's line for f and g on mbsearch's board
// and starts, else the same members after the board and the position.
std::string reportLine(const prove::Options& o, const board::Position& p, int f, int g,
                       const engine::Outcome& out) {
    const std::string line = report::format(engine::reportValues(f, g, out));
    if (o.classicStart && !o.byCost) return line;
    return withStart(o, p, line);
}

std::string portfolioLine(const prove::Options& o, const prove::PortfolioResult& r) {
    nlohmann::ordered_json line;
    line["portfolio"] = true;
    line["breaker"] = r.breakerWins;
    line["timedout"] = r.timedout;
    line["answer"] = r.answer;
    line["name"] = r.answer >= 0 ? board::cellName(o.geometry, r.answer) : "";
    line["answers"] = r.answers;
    line["refuted"] = r.refuted;
    line["rounds"] = r.rounds;
    line["runs"] = r.runs;
    line["calls"] = r.calls;
    line["threads"] = o.threads;
    // Six significant digits, as the portfolio's time has always been given: the text of
    // %.6g itself, the last member, since the JSON writer would print the double read back
    // from it with up to 17 digits (0.001298 as 0.0012979999999999999) and a whole number
    // as 3.0.
    char digits[32];
    std::snprintf(digits, sizeof digits, "%.6g", r.seconds);
    std::string text = line.dump();
    text.pop_back();
    return text + ",\"seconds\":" + digits + "}";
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

// The directory of a file's path.
std::string directoryOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// The proof file: a temporary file beside the final name, made before the search (so a
// path that cannot be written is refused before any search runs) and renamed to the final
// name once the whole proof is written and closed; until then, and after any failure,
// nothing is under the final name. A path that exists and is not a regular file (a
// device, a FIFO) is written in place: a rename would replace the node itself.
class ProofOutput {
  public:
    // Makes the file; false after a message on standard error. "-" is standard output,
    // which then holds the proof alone: what the run prints there (its report line) goes
    // to standard error instead, and a terminal is refused (a proof is binary).
    bool open(const std::string& path) {
        if (path == "-") {
            if (::isatty(STDOUT_FILENO) != 0) {
                std::fprintf(stderr,
                             "mbprove: --out -: standard output is a terminal, and a proof "
                             "is binary (redirect it to a file or a pipe)\n");
                return false;
            }
            std::fflush(stdout);
            const int fd = ::dup(STDOUT_FILENO);
            std::FILE* f = nullptr;
            if (fd >= 0 && ::dup2(STDERR_FILENO, STDOUT_FILENO) >= 0) f = ::fdopen(fd, "wb");
            if (f != nullptr) {
                file_.adopt(f, true);
                return true;
            }
            std::fprintf(stderr, "mbprove: cannot write the proof to standard output: %s\n",
                         std::strerror(errno));
            return false;
        }
        struct stat st {};
        const bool exists = ::stat(path.c_str(), &st) == 0;
        errno = 0;
        std::string error;
        if (exists && S_ISDIR(st.st_mode)) {
            error = std::strerror(EISDIR);
        } else if (exists && !S_ISREG(st.st_mode)) {
            std::FILE* f = std::fopen(path.c_str(), "wb");
            if (f != nullptr) {
                file_.adopt(f, true);
                return true;
            }
            error = errno ? std::strerror(errno) : "unknown error";
        } else if (file_.open(path, error)) {
            return true;
        }
        std::fprintf(stderr, "mbprove: cannot open the proof file \"%s\": %s\n", path.c_str(),
                     error.c_str());
        return false;
    }

    std::FILE* file() const { return file_.file(); }
    const std::string& temporary() const { return file_.temporary(); }

    // Closes the file and gives it its final name; false with the reason (the temporary
    // file is then removed).
    bool commit(std::string& reason) { return file_.commit(reason); }

    // Written as version 4 (--compact).
    bool compact = false;

  private:
    cert::ReplacingFile file_;
};

// Writes a proof through `write(sink, error)` to `output` (named `path`) with the provenance
// block appended, and commits the file; `stats` counts the block's bytes too. False after a
// message on standard error.
template <class Write>
bool writeWithProvenance(const std::string& path, ProofOutput& output,
                         const std::string& provenance, ProofStats& stats, Write write) {
    FileSink file(output.file());
    std::string error;
    // With --compact the writer's file goes through a compacting sink, which writes it to
    // the proof file as version 4 once it is complete (its temporary copy lies in the
    // proof file's folder, unlinked at once).
    std::unique_ptr<cert::CompactingSink> compact;
    if (output.compact) {
        compact = cert::CompactingSink::create(file, error, directoryOf(path));
        if (compact == nullptr) {
            std::fprintf(stderr, "mbprove: the proof file \"%s\" was not written: %s\n",
                         path.c_str(), error.c_str());
            return false;
        }
    }
    cert::ProvenanceSink sink(compact ? static_cast<ByteSink&>(*compact) : file, provenance);
    bool written = write(sink, error) && sink.finish(error);
    stats.bytes += sink.addedBytes();
    if (written && compact) {
        cert::CompactStats cs;
        written = compact->finish(error, cert::CompactOptions(), &cs);
        stats.bytes = cs.bytes;
    }
    std::string reason;
    if (!written || !output.commit(reason)) {
        if (!written && !file.reason.empty()) error = file.reason;
        std::fprintf(stderr, "mbprove: the proof file \"%s\" was not written: %s\n", path.c_str(),
                     written ? reason.c_str() : error.c_str());
        return false;
    }
    return true;
}

// Writes the proof of the prover's last run straight to `output` as it is made, with its
// provenance, and sets `answer` to Breaker's move at its root (-1 where the root is no
// Breaker move); false after a message on standard error.
bool writeProofDirect(const std::string& path, ProofOutput& output, const engine::Prover& prover,
                      int f, int g, const std::string& provenance, int* answer = nullptr) {
    const std::int64_t t0 = engine::monotonicNanos();
    ProofStats stats;
    const bool written = writeWithProvenance(path, output, provenance, stats,
                                             [&](ByteSink& sink, std::string& error) {
                                                 return prover.writeProof(sink, f, g, stats, error);
                                             });
    if (!written) return false;
    if (answer != nullptr) *answer = stats.rootMove;
    const double seconds = static_cast<double>(engine::monotonicNanos() - t0) / 1e9;
    std::fprintf(stderr, "mbprove: proof of %u nodes, %llu bytes, written to \"%s\" in %g s\n",
                 stats.nodes, static_cast<unsigned long long>(stats.bytes), path.c_str(), seconds);
    return true;
}

// Ctrl-C. SIGINT is blocked in every thread (the mask is set before any other thread
// starts, and threads inherit it) and taken by a thread of its own with sigwait, so no
// signal handler runs and no state is global. A single search stops at `interrupted` as
// at a deadline and the caller says how far it got; a portfolio (whose searches stop at
// a flag of the race's own) is ended from this thread once the temporary proof file is
// removed.
class InterruptWatch {
  public:
    // `temporary`: the proof's temporary file, removed when a portfolio is ended.
    InterruptWatch(std::string temporary, bool exitAtOnce)
        : temp_(std::move(temporary)), exitAtOnce_(exitAtOnce), t0_(engine::monotonicNanos()) {
        sigemptyset(&set_);
        sigaddset(&set_, SIGINT);
        sigaddset(&set_, SIGUSR2);  // the watch's own end
        pthread_sigmask(SIG_BLOCK, &set_, nullptr);
        try {
            thread_ = std::thread([this] { watch(); });
        } catch (const std::system_error&) {
            pthread_sigmask(SIG_UNBLOCK, &set_, nullptr);  // Ctrl-C ends the process as usual
        }
    }
    InterruptWatch(const InterruptWatch&) = delete;
    InterruptWatch& operator=(const InterruptWatch&) = delete;
    ~InterruptWatch() {
        if (!thread_.joinable()) return;
        done_.store(true);
        pthread_kill(thread_.native_handle(), SIGUSR2);
        thread_.join();
    }

    std::atomic<bool> interrupted{false};

  private:
    void watch() {
        for (;;) {
            int sig = 0;
            if (sigwait(&set_, &sig) != 0) return;
            if (sig == SIGUSR2 && done_.load()) return;
            if (sig != SIGINT) continue;
            interrupted.store(true);
            if (exitAtOnce_) {
                const double seconds = static_cast<double>(engine::monotonicNanos() - t0_) / 1e9;
                std::fprintf(stderr,
                             "mbprove: interrupted after %.1f s; no report, no proof written\n",
                             seconds);
                if (!temp_.empty()) ::unlink(temp_.c_str());
                std::_Exit(130);
            }
        }
    }

    const std::string temp_;
    const bool exitAtOnce_;
    const std::int64_t t0_;
    sigset_t set_{};
    std::atomic<bool> done_{false};
    std::thread thread_;
};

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

// Whether progress goes to standard error: --progress, or by default on a terminal.
bool progressWanted(const prove::Options& o) {
    return o.progress == prove::Progress::on ||
           (o.progress == prove::Progress::terminal && ::isatty(STDERR_FILENO));
}

// The progress lines of a long search on standard error: the calls and proof nodes its
// searches hand in, at most once a second from its second 2 on; one line rewritten in
// place on a terminal, whole lines into a file or a pipe. Searching threads hand theirs in
// at once; the one that finds a line due prints it, the others go on searching.
class ProgressMeter final : public engine::ProgressSink, public threat::ProgressSink {
  public:
    explicit ProgressMeter(bool terminal) : terminal_(terminal) {}

    // Starts a search: counts from zero, its first line due 2 s from now. Called while no
    // search runs.
    void begin() {
        calls_.store(0);
        nodes_.store(0);
        start_ = engine::monotonicNanos();
        due_.store(start_ + 2 * SECOND);
    }
    // Ends the search's lines: a line rewritten in place is cleared, so that what follows
    // starts at the line's beginning. Called once its searches returned.
    void end() {
        const std::lock_guard<std::mutex> lock(mutex_);
        due_.store(std::numeric_limits<std::int64_t>::max());
        if (open_) std::fputs("\r\033[K", stderr);
        open_ = false;
    }

    void add(std::int64_t calls, std::int64_t nodes) override {
        const std::int64_t c = calls_.fetch_add(calls, std::memory_order_relaxed) + calls;
        const std::int64_t n = nodes_.fetch_add(nodes, std::memory_order_relaxed) + nodes;
        const std::int64_t now = engine::monotonicNanos();
        if (now < due_.load(std::memory_order_relaxed)) return;
        const std::unique_lock<std::mutex> lock(mutex_, std::try_to_lock);
        if (!lock.owns_lock() || now < due_.load(std::memory_order_relaxed)) return;
        due_.store(now + SECOND, std::memory_order_relaxed);
        const double seconds = static_cast<double>(now - start_) / 1e9;
        std::fprintf(stderr, "%smbprove: %s calls, %s proof nodes, %s calls/s, %.0f s%s",
                     terminal_ ? "\r" : "", amount(static_cast<double>(c)).c_str(),
                     amount(static_cast<double>(n)).c_str(),
                     amount(static_cast<double>(c) / seconds).c_str(), seconds,
                     terminal_ ? "\033[K" : "\n");
        std::fflush(stderr);
        open_ = terminal_;
    }

  private:
    static constexpr std::int64_t SECOND = 1'000'000'000;
    // A count in three figures or so: 987, 12.3 k, 4.1 M, 2.0 G.
    static std::string amount(double v) {
        char text[32];
        if (v < 1e3) {
            std::snprintf(text, sizeof text, "%.0f", v);
        } else {
            const bool g = v >= 1e9, m = v >= 1e6;
            std::snprintf(text, sizeof text, "%.1f %s",
                          v / (g   ? 1e9
                               : m ? 1e6
                                   : 1e3),
                          g   ? "G"
                          : m ? "M"
                              : "k");
        }
        return text;
    }

    const bool terminal_;
    std::atomic<std::int64_t> calls_{0}, nodes_{0};
    std::atomic<std::int64_t> due_{std::numeric_limits<std::int64_t>::max()};
    std::int64_t start_ = 0;  // set by begin(), before the searches' threads read it
    std::mutex mutex_;        // taken by the thread that prints, and by end()
    bool open_ = false;       // a line rewritten in place was printed and not yet cleared
};

// Starts and ends the progress lines of one search (`meter` nullptr: none asked for).
void beginProgress(ProgressMeter* meter) {
    if (meter != nullptr) meter->begin();
}
void endProgress(ProgressMeter* meter) {
    if (meter != nullptr) meter->end();
}

// What a run is given besides its options: the proof file (when --out) and Ctrl-C's flag.
struct RunContext {
    ProofOutput* output = nullptr;
    const std::atomic<bool>* interrupted = nullptr;
    // The monotonic clock reading at which --limit ends every search of the run.
    std::int64_t deadline = 0;
    // The memory bound of every search of the run.
    std::uint64_t memoryBytes = 0;
    // The provenance every proof file of the run carries: the version and the command line.
    std::string provenance;
    // The progress lines of every search of the run; nullptr when not shown.
    ProgressMeter* progress = nullptr;
};

// The threat search's report line: the members of the usual line, in its order and no
// others (readers of report lines refuse members they do not know), with the threat
// search's calls, table hits and proof nodes and 0 for the counters it does not have.
std::string threatLine(const prove::Options& o, const threat::Outcome& t) {
    report::Values v;
    v["f"] = o.f;
    v["g"] = o.g;
    v["breaker"] = t.breakerWins ? 1 : 0;
    v["timedout"] = t.makerWins || t.breakerWins ? 0 : 1;
    v["calls"] = t.calls;
    v["tt"] = t.ttHits;
    v["nodes"] = t.nodes;
    v.seconds = t.seconds;
    return withStart(o, o.start, report::format(v));
}

// A threat search of the start until the run's deadline (and within `callBudget` calls);
// nullptr after a message when the board has no such search.
std::unique_ptr<threat::MakerSearch> runThreats(const prove::Options& o, const RunContext& run,
                                                std::int64_t callBudget, threat::Outcome& out) {
    // The table takes a quarter of the memory bound, 256 MiB at most, and no more than
    // the calls can fill (a budgeted run is short); the tree the rest.
    const std::uint64_t fill =
        static_cast<std::uint64_t>(std::min<std::int64_t>(callBudget, std::int64_t{1} << 40)) * 64;
    const std::uint64_t table =
        std::min<std::uint64_t>({run.memoryBytes / 4, std::uint64_t{256} << 20, fill});
    std::unique_ptr<threat::MakerSearch> search = threat::MakerSearch::create(o.geometry, table);
    if (search == nullptr) return nullptr;
    threat::Limits limits;
    limits.deadline = run.deadline;
    limits.callBudget = callBudget;
    limits.stop = run.interrupted;
    limits.treeBytes = run.memoryBytes - table;
    limits.progress = run.progress;
    limits.quietMoves = o.threatQuiet;
    limits.threatDepth = o.threatDepth;
    limits.everyReply = o.threatEveryReply;
    std::string error;
    beginProgress(run.progress);
    const bool ran = search->run(o.start, limits, out, error);
    endProgress(run.progress);
    if (!ran) return nullptr;
    return search;
}

// Writes the proof of Maker's win that `search` holds to `output`; false after a message.
bool writeMakerProof(const std::string& path, ProofOutput& output,
                     const threat::MakerSearch& search, const threat::Outcome& t, int f, int g,
                     const std::string& provenance) {
    const std::int64_t t0 = engine::monotonicNanos();
    ProofStats stats;
    const bool written = writeWithProvenance(path, output, provenance, stats,
                                             [&](ByteSink& sink, std::string& error) {
                                                 return search.writeProof(sink, f, g, stats, error);
                                             });
    if (!written) return false;
    const double seconds = static_cast<double>(engine::monotonicNanos() - t0) / 1e9;
    std::fprintf(stderr,
                 "mbprove: proof that Maker wins (threat search: %lld calls, depth %d), %u "
                 "nodes, %llu bytes, written to \"%s\" in %g s\n",
                 static_cast<long long>(t.calls), t.depth, stats.nodes,
                 static_cast<unsigned long long>(stats.bytes), path.c_str(), seconds);
    return true;
}

// Maker's win, found by another search, certified by the threat search within the run's
// deadline; false after a message when it is not.
bool certifyMakerWin(const prove::Options& o, const RunContext& run, int f, int g) {
    threat::Outcome t;
    const std::unique_ptr<threat::MakerSearch> search =
        runThreats(o, run, std::numeric_limits<std::int64_t>::max(), t);
    if (run.interrupted != nullptr && run.interrupted->load()) {
        std::fprintf(stderr,
                     "mbprove: interrupted while the threat search made Maker's proof (%lld "
                     "calls); no proof written\n",
                     static_cast<long long>(t.calls));
        return false;
    }
    if (search == nullptr || !t.makerWins) {
        std::fprintf(stderr,
                     "mbprove: Maker wins, but the threat search found no proof of it within "
                     "the limit (%lld calls, depth %d); no proof written\n",
                     static_cast<long long>(t.calls), t.depth);
        return false;
    }
    return writeMakerProof(o.out, *run.output, *search, t, f, g, run.provenance);
}

// The search's end on standard error, when progress is asked for and the run took long
// enough to want it.
void sayProgress(const prove::Options& o, std::int64_t calls, std::int64_t nodes, double seconds) {
    if (!progressWanted(o) || seconds < 2.0) return;
    std::fprintf(stderr, "mbprove: %lld calls, %lld proof nodes, %.0f calls/s, %.1f s\n",
                 static_cast<long long>(calls), static_cast<long long>(nodes),
                 static_cast<double>(calls) / seconds, seconds);
}

// `line` (one JSON object) with Breaker's answer `answer` (when a cell) and the version
// as its last members.
std::string withAnswer(const prove::Options& o, const std::string& line, int answer) {
    std::string out = line.substr(0, line.size() - 1);
    if (answer >= 0) out += ",\"answer\":\"" + board::cellName(o.geometry, answer) + "\"";
    return out + ",\"version\":\"" + toolset::VERSION_LONG + "\"}";
}

// One search from the start; the exit status. `stream` is the prover when it is the
// streamed one.
int proveStart(const prove::Options& o, const RunContext& run, engine::Prover& prover,
               engine::MemoryBudget& memory, const engine::StreamProver* stream = nullptr) {
    engine::Limits limits;
    limits.deadline = run.deadline;
    limits.memory = &memory;
    limits.stop = run.interrupted;
    limits.progress = run.progress;
    limits.forcingBudget = o.forcing ? engine::FORCING_NODE_BUDGET : 0;
    engine::Outcome out;
    std::string error;
    beginProgress(run.progress);
    const bool ran = prover.run(o.start, limits, engine::Reuse::none, out, error);
    endProgress(run.progress);
    if (!ran) {
        std::fprintf(stderr, "mbprove: %s\n", cli::printable(error).c_str());
        return EXIT_BAD_ARGUMENT;
    }
    if (run.interrupted != nullptr && run.interrupted->load()) {
        std::fprintf(stderr,
                     "mbprove: interrupted after %lld calls in %.1f s; no report, no proof "
                     "written\n",
                     static_cast<long long>(out.counters.calls), out.seconds);
        return EXIT_INTERRUPTED;
    }
    sayProgress(o, out.counters.calls, out.nodes, out.seconds);
    bool proofFailed = false;
    if (stream != nullptr) {
        proofFailed = !sayStreamed(*stream);
    } else if (out.stopped == engine::Stop::memory) {
        sayMemoryBound(memory);
    }
    // Breaker's answer at a Breaker-to-move root is the root's move, which the writer
    // reports as it writes the proof straight to its file (or, without a file, to nowhere:
    // the walk costs about a hundredth of the search). The streamed search's proof is made
    // from the spill and names no answer.
    const bool wantAnswer = o.nameAnswer && o.start.breakerToMove && stream == nullptr;
    int answer = -1;
    if (!proofFailed && out.breakerWins) {
        if (run.output != nullptr) {
            proofFailed =
                !writeProofDirect(o.out, *run.output, prover, o.f, o.g, run.provenance, &answer);
        } else if (wantAnswer) {
            DiscardSink nowhere;
            ProofStats stats;
            if (prover.writeProof(nowhere, o.f, o.g, stats, error)) answer = stats.rootMove;
        }
        if (!wantAnswer) answer = -1;
    } else if (run.output != nullptr && !proofFailed && out.finished()) {
        proofFailed = !certifyMakerWin(o, run, o.f, o.g);
    } else if (run.output != nullptr && !proofFailed) {
        std::fprintf(stderr, "mbprove: Breaker's win was not proved; no proof written\n");
    }
    std::string text = reportLine(o, o.start, o.f, o.g, out);
    if (o.nameAnswer && o.classicStart && !o.byCost) {
        // mbsearch's line stays as it is; the answer follows in a line of its own.
        if (answer >= 0) {
            text += "\n{\"answer\":\"" + board::cellName(o.geometry, answer) +
                    "\",\"cell\":" + std::to_string(answer) + ",\"version\":\"" +
                    toolset::VERSION_LONG + "\"}";
        }
    } else if (o.nameAnswer) {
        text = withAnswer(o, text, answer);
    }
    if (!writeOut(text + "\n")) return EXIT_OUTPUT_FAILED;
    if (proofFailed) return EXIT_PROOF_FAILED;
    return out.breakerWins ? 0 : 1;
}

// The streamed search from the start; the exit status.
int proveStreamed(const prove::Options& o, const RunContext& run, engine::MemoryBudget& memory) {
    engine::StreamSettings settings;
    if (o.memoryMB > 0) settings.tableBytes = o.memoryMB << 20;
    settings.keepProof = !o.out.empty();
    settings.spillDir = o.spillDir.empty() ? directoryOf(o.out) : o.spillDir;
    std::string error;
    engine::StreamRefusal why = engine::StreamRefusal::none;
    const std::unique_ptr<engine::StreamProver> prover =
        engine::createStreamProver(o.geometry, settings, error, why);
    if (prover == nullptr) {
        std::fprintf(stderr, "mbprove: %s\n", cli::printable(error).c_str());
        return why == engine::StreamRefusal::spill ? EXIT_PROOF_FAILED : EXIT_BAD_ARGUMENT;
    }
    return proveStart(o, run, *prover, memory, prover.get());
}

// The portfolio of Breaker's answers from the start; the exit status.
int raceAnswers(const prove::Options& o, const RunContext& run, engine::MemoryBudget& memory) {
    prove::PortfolioSettings settings;
    settings.budget = o.budget;
    settings.threads = o.threads;
    settings.deadline = run.deadline;
    settings.memory = &memory;
    settings.progress = run.progress;
    const std::vector<int> answers = prove::breakerAnswers(o.geometry, o.start);
    beginProgress(run.progress);
    const prove::PortfolioResult r = prove::racePortfolio(o.geometry, o.start, answers, settings);
    endProgress(run.progress);
    if (r.memoryBound) sayMemoryBound(memory);
    sayProgress(o, r.calls, r.winning.nodes, r.seconds);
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
        if (run.output != nullptr)
            proofFailed = !writeProofDirect(o.out, *run.output, *r.winner, f, g, run.provenance);
        text = reportLine(o, after, f, g, r.winning) + "\n";
    } else if (run.output != nullptr && !r.timedout) {
        proofFailed = !certifyMakerWin(o, run, o.f, -1);
    } else if (run.output != nullptr) {
        std::fprintf(stderr, "mbprove: Breaker's win was not proved; no proof written\n");
    }
    if (!writeOut(text + portfolioLine(o, r) + "\n")) return EXIT_OUTPUT_FAILED;
    if (proofFailed) return EXIT_PROOF_FAILED;
    return r.breakerWins ? 0 : 1;
}

// The threat search from the start: alone (--search threat, to its complete depth) or
// first under its budget. Returns true with the exit status in `status` when it decided
// the run: Maker's win proved, or (alone) anything; false when the usual search is to go on.
bool proveByThreats(const prove::Options& o, const RunContext& run, bool alone, int& status) {
    threat::Outcome t;
    const std::int64_t budget = alone ? std::numeric_limits<std::int64_t>::max()
                                      : static_cast<std::int64_t>(o.threatBudget);
    const std::unique_ptr<threat::MakerSearch> search = runThreats(o, run, budget, t);
    if (search == nullptr) {
        std::fprintf(stderr, "mbprove: the %s board has no threat search\n",
                     o.geometry.name().c_str());
        status = EXIT_BAD_ARGUMENT;
        return true;
    }
    if (run.interrupted != nullptr && run.interrupted->load()) {
        std::fprintf(stderr,
                     "mbprove: interrupted after %lld calls in %.1f s; no report, no proof "
                     "written\n",
                     static_cast<long long>(t.calls), t.seconds);
        status = EXIT_INTERRUPTED;
        return true;
    }
    if (!alone && !t.makerWins) return false;
    sayProgress(o, t.calls, t.nodes, t.seconds);
    if (t.stopped == threat::Stop::memory) {
        std::fprintf(stderr,
                     "mbprove: memory bound of %llu MiB reached; the search stopped "
                     "there as at the deadline\n",
                     static_cast<unsigned long long>(run.memoryBytes >> 20));
    }
    bool proofFailed = false;
    if (run.output != nullptr) {
        if (t.makerWins) {
            proofFailed =
                !writeMakerProof(o.out, *run.output, *search, t, o.f, o.g, run.provenance);
        } else {
            // Breaker's win asked to be written and not written is a proof not written.
            proofFailed = t.breakerWins;
            std::fprintf(stderr, "mbprove: %s; no proof written\n",
                         t.breakerWins
                             ? "Breaker wins (the threat search writes Maker's proofs only)"
                             : "Maker's win was not proved");
        }
    }
    std::fprintf(stderr, "mbprove: decided by the threat search: %s (depth %d, %lld calls)\n",
                 t.makerWins     ? "Maker wins"
                 : t.breakerWins ? "Breaker wins, no win of Maker's at the complete depth"
                                 : "nothing proved",
                 t.depth, static_cast<long long>(t.calls));
    std::string text = threatLine(o, t);
    if (o.nameAnswer) text = withAnswer(o, text, -1);
    status = !writeOut(text + "\n") ? EXIT_OUTPUT_FAILED
             : proofFailed          ? EXIT_PROOF_FAILED
             : t.breakerWins        ? 0
                                    : 1;
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    // A file that may not grow further (a size limit) fails its write with a reason, which
    // the proof file's and the spill's messages give, instead of ending the process.
    std::signal(SIGXFSZ, SIG_IGN);
    prove::Options o;
    std::string error;
    const prove::ReadStatus read = prove::readOptions(argc, argv, o, error);
    if (read == prove::ReadStatus::help || read == prove::ReadStatus::version) {
        const std::string text =
            read == prove::ReadStatus::help ? prove::USAGE : cli::versionLine("mbprove");
        const bool written = std::fwrite(text.data(), 1, text.size(), stdout) == text.size();
        return std::fflush(stdout) == 0 && written ? 0 : EXIT_OUTPUT_FAILED;
    }
    try {
        std::fprintf(stderr, "lines=%d\n", o.geometry.lineCount());
        if (read != prove::ReadStatus::ok) {
            std::fprintf(stderr, "mbprove: %s\n%s", error.c_str(),
                         read == prove::ReadStatus::usage ? prove::SYNOPSIS : "");
            return EXIT_BAD_ARGUMENT;
        }
        // The proof file is made before anything is searched: a path that cannot be
        // written costs no search.
        ProofOutput output;
        if (!o.out.empty() && !output.open(o.out)) return EXIT_PROOF_FAILED;
        if (o.compact && !cert::compactAvailable()) {
            std::fprintf(stderr, "mbprove: --compact: this build has no libzstd\n");
            return EXIT_BAD_ARGUMENT;
        }
        output.compact = o.compact;
        InterruptWatch watch(output.temporary(), o.answers);
        RunContext run;
        run.output = o.out.empty() ? nullptr : &output;
        run.interrupted = &watch.interrupted;
        run.deadline = deadlineAfter(engine::monotonicNanos(), o.limit);
        engine::MemoryBudget memory(o.memoryMB > 0 ? o.memoryMB << 20
                                                   : engine::defaultMemoryBound());
        run.memoryBytes = memory.bound;
        run.provenance =
            std::string("mbprove ") + toolset::VERSION_LONG + "\n" + cert::commandLine(argc, argv);
        ProgressMeter meter(::isatty(STDERR_FILENO) != 0);
        if (progressWanted(o)) run.progress = &meter;
        int status = 0;
        if (o.threatOnly && proveByThreats(o, run, true, status)) return status;
        // Where the start is not mbsearch's, the threat search first: a Maker win it proves
        // within its budget is the run's; else the usual search decides, as before.
        if (!o.classicStart && !o.answers && o.threatBudget > 0 &&
            proveByThreats(o, run, false, status))
            return status;
        if (o.stream) return proveStreamed(o, run, memory);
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
        return o.answers ? raceAnswers(o, run, memory) : proveStart(o, run, *prover, memory);
    } catch (const std::bad_alloc&) {
        std::fprintf(stderr, "mbprove: out of memory: the proof tree and the table did not fit\n");
        return EXIT_OUT_OF_MEMORY;
    } catch (const std::system_error& e) {
        std::fprintf(stderr, "mbprove: cannot start the portfolio's threads: %s\n", e.what());
        return EXIT_OUT_OF_MEMORY;
    }
}
