#include "engine_job.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <nlohmann/json.hpp>

#include "engine.h"
#include "maker_search.h"
#include "provenance.h"
#include "stream_prover.h"
#include "threat_name.h"
#include "version.h"

namespace split {

namespace {

// `s` to six significant digits (what "%.6g" shows), for a figure that is measured, not
// exact.
double sixDigits(double s) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.6g", s);
    return std::strtod(buf, nullptr);
}

// Writes what the job's search proved to `proofPath` through a sink that names this
// program and the job; false (the file removed) after a message when it cannot.
template <typename Write>
bool writeJobProof(const board::Geometry& g, const board::Position& p, const std::string& search,
                   const std::string& proofPath, Write write) {
    std::FILE* f = std::fopen(proofPath.c_str(), "wb");
    FileSink file(f);
    cert::ProvenanceSink sink(
        file, std::string("mbsplit ") + toolset::VERSION_LONG + "\njob: " + search + " search of " +
                  board::positionText(g, p) + " on " + g.name() + " k " + std::to_string(g.k));
    std::string error;
    const bool ok = f != nullptr && write(sink, error) && sink.finish(error);
    if (f == nullptr || std::fclose(f) != 0 || !ok) {
        std::fprintf(stderr, "mbsplit: the proof %s was not written: %s\n", proofPath.c_str(),
                     f == nullptr ? "cannot open" : error.c_str());
        std::remove(proofPath.c_str());
        return false;
    }
    return true;
}

// A threat search of p (quiet < 0: the complete search) until `deadline` within
// `memoryBytes`: its table a quarter, at most 256 MiB, its tree the rest.
std::unique_ptr<threat::MakerSearch> threatSearch(const board::Geometry& g,
                                                  const board::Position& p, int quiet, int depth,
                                                  std::int64_t deadline, std::int64_t callBudget,
                                                  std::uint64_t memoryBytes, std::uint64_t tableCap,
                                                  threat::Outcome& out) {
    const std::uint64_t memory = memoryBytes > 0 ? memoryBytes : std::uint64_t{1} << 30;
    const std::uint64_t table =
        std::min<std::uint64_t>({memory / 4, std::uint64_t{256} << 20, tableCap});
    std::unique_ptr<threat::MakerSearch> search = threat::MakerSearch::create(g, table);
    if (search == nullptr) return nullptr;
    threat::Limits limits;
    limits.deadline = deadline;
    if (callBudget > 0) limits.callBudget = callBudget;
    limits.treeBytes = memory - table;
    limits.quietMoves = quiet;
    limits.threatDepth = depth;
    std::string error;
    if (!search->run(p, limits, out, error)) {
        std::fprintf(stderr, "mbsplit: %s\n", error.c_str());
        return nullptr;
    }
    return search;
}

// The job's report line: the members of a prover's line.
int writeReport(const board::Geometry& g, const board::Position& p, bool breaker, bool timedout,
                std::int64_t calls, std::int64_t tt, std::int64_t nodes, double seconds,
                const std::string& reportPath, int status) {
    std::FILE* r = reportPath.empty() ? stdout : std::fopen(reportPath.c_str(), "w");
    if (r == nullptr) return 2;
    // The members and order of mbprove's report line that the split reads
    // (prover_report.h), and the version that made it; seconds to six significant digits,
    // as they have always been given.
    nlohmann::ordered_json line;
    line["board"] = g.name();
    line["k"] = g.k;
    line["position"] = board::positionText(g, p);
    line["breaker"] = breaker;
    line["timedout"] = timedout;
    line["calls"] = calls;
    line["tt"] = tt;
    line["nodes"] = nodes;
    line["seconds"] = sixDigits(seconds);
    line["version"] = toolset::VERSION_LONG;
    std::fprintf(r, "%s\n", line.dump().c_str());
    return (reportPath.empty() ? std::fflush(r) : std::fclose(r)) == 0 ? status : 2;
}

// A job of the threat search alone: Maker's win proved and certified, or the job is cut
// (the search writes no proof of Breaker's win, so a Breaker win it finds is no result).
int threatJob(const board::Geometry& g, const board::Position& p, double limit,
              std::int64_t callBudget, std::uint64_t memoryBytes, const std::string& search,
              int quiet, int depth, const std::string& reportPath, const std::string& proofPath) {
    const double nanos = limit * 1e9;
    const std::int64_t now = engine::monotonicNanos();
    std::int64_t deadline = std::numeric_limits<std::int64_t>::max();
    if (nanos < static_cast<double>(deadline - now))
        deadline = now + static_cast<std::int64_t>(nanos);
    threat::Outcome t;
    const std::unique_ptr<threat::MakerSearch> s =
        threatSearch(g, p, quiet, depth, deadline, callBudget, memoryBytes,
                     std::numeric_limits<std::uint64_t>::max(), t);
    if (s == nullptr) {
        std::fprintf(stderr, "mbsplit: no threat search of %s on %s\n",
                     board::positionText(g, p).c_str(), g.name().c_str());
        return 2;
    }
    int status = 1;
    if (t.makerWins) {
        status = writeJobProof(g, p, search, proofPath,
                               [&](ByteSink& sink, std::string& error) {
                                   ProofStats stats;
                                   return s->writeProof(sink, -1, -1, stats, error);
                               })
                     ? 1
                     : 2;
    }
    return writeReport(g, p, false, !t.makerWins, t.calls, t.ttHits, t.nodes, t.seconds, reportPath,
                       status);
}

}  // namespace

int proveInProcess(const board::Geometry& g, const board::Position& p, double limit,
                   std::int64_t callBudget, std::uint64_t memoryBytes, const std::string& search,
                   const std::string& reportPath, const std::string& proofPath) {
    int quiet = -1, depth = 0;
    if (parseThreatSearch(search, quiet, depth)) {
        return threatJob(g, p, limit, callBudget, memoryBytes, search, quiet, depth, reportPath,
                         proofPath);
    }
    // Made before the prover, which gives back what it holds in its destructor.
    engine::MemoryBudget budget(memoryBytes > 0 ? memoryBytes : engine::defaultMemoryBound());
    std::unique_ptr<engine::Prover> prover;
    if (search == "stream") {
        engine::StreamSettings settings;
        if (memoryBytes > 0) settings.tableBytes = memoryBytes;
        const std::filesystem::path dir = std::filesystem::path(proofPath).parent_path();
        settings.spillDir = dir.empty() ? "." : dir.string();
        std::string error;
        engine::StreamRefusal why = engine::StreamRefusal::none;
        prover = engine::createStreamProver(g, settings, error, why);
        if (!prover && why == engine::StreamRefusal::spill) {
            std::fprintf(stderr, "mbsplit: %s\n", error.c_str());
            return 2;
        }
    } else {
        prover = engine::Prover::create(
            g, engine::ZoneRule::withDominators,
            search == "cost" ? engine::AnswerOrder::byCost : engine::AnswerOrder::fixed);
    }
    if (!prover) {
        std::fprintf(stderr, "mbsplit: the engine has no search for %s with k %d\n",
                     g.name().c_str(), g.k);
        return 2;
    }
    engine::Limits limits;
    limits.memory = &budget;
    limits.forcingBudget = engine::FORCING_BY_DEFAULT ? engine::FORCING_NODE_BUDGET : 0;
    if (callBudget > 0) limits.callBudget = callBudget;
    const double nanos = limit * 1e9;
    const std::int64_t now = engine::monotonicNanos();
    if (nanos < static_cast<double>(std::numeric_limits<std::int64_t>::max() - now)) {
        limits.deadline = now + static_cast<std::int64_t>(nanos);
    }
    engine::Outcome out;
    std::string error;
    if (!prover->run(p, limits, engine::Reuse::none, out, error)) {
        std::fprintf(stderr, "mbsplit: %s\n", error.c_str());
        return 2;
    }
    int status = out.breakerWins ? 0 : 1;
    if (out.breakerWins) {
        if (!writeJobProof(g, p, search, proofPath, [&](ByteSink& sink, std::string& why) {
                ProofStats stats;
                return prover->writeProof(sink, -1, -1, stats, why);
            })) {
            status = 2;
        }
    } else if (out.finished()) {
        // Maker wins: certified by the complete threat search within what is left of the
        // limit; without its proof the refutation stands uncertified.
        threat::Outcome t;
        prover.reset();
        const std::unique_ptr<threat::MakerSearch> s =
            // A table no larger than the engine's search could fill: most of these
            // certificates are small, and a large table costs its clearing in every job.
            threatSearch(
                g, p, -1, 0, limits.deadline, 0, memoryBytes,
                std::max<std::uint64_t>(std::uint64_t{1} << 20,
                                        static_cast<std::uint64_t>(out.counters.calls) * 256),
                t);
        if (s != nullptr && t.makerWins &&
            !writeJobProof(g, p, search, proofPath, [&](ByteSink& sink, std::string& why) {
                ProofStats stats;
                return s->writeProof(sink, -1, -1, stats, why);
            })) {
            status = 2;
        }
    }
    return writeReport(g, p, out.breakerWins, !out.finished(), out.counters.calls, out.tt,
                       out.nodes, out.seconds, reportPath, status);
}

}  // namespace split
