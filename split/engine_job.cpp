#include "engine_job.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <nlohmann/json.hpp>

#include "engine.h"
#include "provenance.h"
#include "stream_prover.h"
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

}  // namespace

int proveInProcess(const board::Geometry& g, const board::Position& p, double limit,
                   std::int64_t callBudget, std::uint64_t memoryBytes, const std::string& search,
                   const std::string& reportPath, const std::string& proofPath) {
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
    engine::MemoryBudget budget(memoryBytes > 0 ? memoryBytes : engine::defaultMemoryBound());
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
        std::FILE* f = std::fopen(proofPath.c_str(), "wb");
        FileSink file(f);
        // The job's proof names what wrote it: this program and the job it ran.
        cert::ProvenanceSink sink(file, std::string("mbsplit ") + toolset::VERSION_LONG +
                                            "\njob: " + search + " search of " +
                                            board::positionText(g, p) + " on " + g.name() + " k " +
                                            std::to_string(g.k));
        ProofStats stats;
        const bool ok =
            f != nullptr && prover->writeProof(sink, -1, -1, stats, error) && sink.finish(error);
        if (f == nullptr || std::fclose(f) != 0 || !ok) {
            std::fprintf(stderr, "mbsplit: the proof %s was not written: %s\n", proofPath.c_str(),
                         f == nullptr ? "cannot open" : error.c_str());
            std::remove(proofPath.c_str());
            status = 2;
        }
    }
    std::FILE* r = reportPath.empty() ? stdout : std::fopen(reportPath.c_str(), "w");
    if (r == nullptr) return 2;
    // The job's report, in the members and order of mbprove's report line that the split
    // reads (prover_report.h), and the version that made it; seconds to six significant
    // digits, as they have always been given.
    nlohmann::ordered_json line;
    line["board"] = g.name();
    line["k"] = g.k;
    line["position"] = board::positionText(g, p);
    line["breaker"] = out.breakerWins;
    line["timedout"] = !out.finished();
    line["calls"] = static_cast<std::int64_t>(out.counters.calls);
    line["tt"] = static_cast<std::int64_t>(out.tt);
    line["nodes"] = static_cast<std::int64_t>(out.nodes);
    line["seconds"] = sixDigits(out.seconds);
    line["version"] = toolset::VERSION_LONG;
    std::fprintf(r, "%s\n", line.dump().c_str());
    return (reportPath.empty() ? std::fflush(r) : std::fclose(r)) == 0 ? status : 2;
}

}  // namespace split
