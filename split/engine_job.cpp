#include "engine_job.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <nlohmann/json.hpp>

#include "engine.h"
#include "maker_search.h"
#include "move_order.h"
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

// What a cut job kept of its run (engine_job.h, PartSettings).
struct Kept {
    bool cut = false;  // the report names the parts: the engine's run was cut
    int kept = 0;
    int hint = -1;
    int hintParts = 0;
};

// The parts of cut run of `prover` from p, handed to settings.keep (when set).
Kept keepParts(engine::Prover& prover, const board::Geometry& g, const board::Position& p,
               const std::string& search, const PartSettings* settings) {
    Kept k;
    k.cut = true;
    const std::int64_t minRecords = settings != nullptr ? settings->minRecords : 1;
    // Records beyond this are not counted: enough to rank the parts, and a bound on the
    // walks (a walk per candidate, some three thousand at a Breaker-to-move root).
    const std::int64_t cap = std::max<std::int64_t>(minRecords, 4096);
    struct Candidate {
        board::Position q;
        std::int64_t records;
        int answer;  // Breaker's answer above it, -1 at a Maker-to-move root
    };
    std::vector<Candidate> found;
    const board::Cells free = g.boardMask() & ~p.maker & ~p.breaker;
    const auto withMaker = [](board::Position q, int m) {
        q.maker |= board::Cells{1} << m;
        q.breakerToMove = true;
        return q;
    };
    if (!p.breakerToMove) {
        for (const int m : moveOrder(g, p, free)) {
            const board::Position q = withMaker(p, m);
            const std::int64_t r = prover.provedPart(q, cap);
            if (r > 0 && r >= minRecords) found.push_back(Candidate{q, r, -1});
        }
    } else {
        int most = 0;
        for (const int y : moveOrder(g, p, free)) {
            board::Position after = p;
            after.breaker |= board::Cells{1} << y;
            after.breakerToMove = false;
            int proved = 0;
            for (board::Cells ms = free & ~(board::Cells{1} << y); ms; ms &= ms - 1) {
                const board::Position q = withMaker(after, bits::lowestMember(ms));
                const std::int64_t r = prover.provedPart(q, cap);
                if (r <= 0) continue;
                ++proved;
                if (r >= minRecords) found.push_back(Candidate{q, r, y});
            }
            // The order's first answer with the most: later ones must have more.
            if (proved > most) {
                most = proved;
                k.hint = y;
            }
        }
    }
    if (settings == nullptr || !settings->keep) return k;
    // The hint's parts first (the split expands it next), then the largest.
    std::stable_sort(found.begin(), found.end(), [&](const Candidate& a, const Candidate& b) {
        const bool ah = a.answer == k.hint, bh = b.answer == k.hint;
        if (ah != bh) return ah;
        return a.records > b.records;
    });
    for (const Candidate& c : found) {
        if (k.kept >= settings->maxParts) break;
        VectorSink bytes;
        cert::ProvenanceSink sink(bytes, std::string("mbsplit ") + toolset::VERSION_LONG +
                                             "\npart of a job: " + search + " search of " +
                                             board::positionText(g, p) + " on " + g.name() + " k " +
                                             std::to_string(g.k));
        ProofStats stats;
        std::string error;
        if (!prover.writePart(c.q, sink, stats, error) || !sink.finish(error)) {
            std::fprintf(stderr, "mbsplit: the part %s was not written: %s\n",
                         board::positionText(g, c.q).c_str(), error.c_str());
            continue;
        }
        if (!settings->keep(c.q, bytes.bytes, static_cast<std::uint64_t>(stats.nodes))) continue;
        ++k.kept;
        if (c.answer == k.hint) ++k.hintParts;
    }
    return k;
}

// The job's report line: the members of a prover's line, and what a cut job kept.
int writeReport(const board::Geometry& g, const board::Position& p, bool breaker, bool timedout,
                std::int64_t calls, std::int64_t tt, std::int64_t nodes, double seconds,
                const std::string& reportPath, int status, const Kept& kept = Kept()) {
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
    if (kept.cut) {
        line["partsKept"] = kept.kept;
        if (p.breakerToMove) line["hint"] = kept.hint;
        line["hintParts"] = kept.hintParts;
    }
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
                   const std::string& reportPath, const std::string& proofPath,
                   const PartSettings* parts) {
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
    Kept kept;
    if (!out.finished() && !out.breakerWins && prover) {
        kept = keepParts(*prover, g, p, search, parts);
    }
    return writeReport(g, p, out.breakerWins, !out.finished(), out.counters.calls, out.tt,
                       out.nodes, out.seconds, reportPath, status, kept);
}

}  // namespace split
