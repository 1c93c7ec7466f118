#include "engine.h"

#include "prover_start.h"
#include "report.h"
#include "search.h"
#include "shapes.h"
#include "writer.h"

namespace engine {

namespace {

template <int W, int KT, int CW>
class ProverOf final : public Prover {
  public:
    ProverOf(const board::Geometry& g, ZoneRule zones, AnswerOrder order) : search_(g, zones) {
        search_.answerOrder = order;
    }

    const board::Geometry& geometry() const override { return search_.tables.geometry; }

    bool run(const board::Position& p, const Limits& limits, Reuse reuse, Outcome& out,
             std::string& error) override {
        State<W, CW> start;
        if (!startState(search_.tables, p, start, error)) return false;
        if (reuse == Reuse::none) {
            search_.resetRun();
        } else {
            search_.resetKeepingValidEntries();
        }
        search_.DEADLINE = limits.deadline;
        search_.CALL_BUDGET = limits.callBudget;
        search_.STOP = limits.stop;
        search_.costFirstBudget =
            limits.firstAnswerBudget > 0 ? limits.firstAnswerBudget : COST_FIRST_BUDGET;
        search_.forcingBudget = limits.forcingBudget;
        search_.setBudget(limits.memory);
        const std::int64_t t0 = monotonicNanos();
        search_.startProgress(limits.progress, t0);
        constexpr std::int64_t NO_LIMIT = std::numeric_limits<std::int64_t>::max();
        const ResOf<CW> root =
            search_.answerOrder == AnswerOrder::byCost
                ? (start.breakerToMove ? search_.costBreakerSearch(start, NO_LIMIT)
                                       : search_.costMakerSearch(start, NO_LIMIT))
            : start.breakerToMove ? search_.breakerSearch(start)
                                  : search_.makerSearch(start);
        const std::int64_t t1 = monotonicNanos();
        search_.reportProgress();
        out = Outcome{};
        out.breakerWins = root.breakerWins;
        out.stopped = stopOf(search_);
        out.counters = search_.counters;
        out.forcing = search_.forcingStats;
        out.tt = static_cast<std::int64_t>(search_.TT.size());
        out.nodes = static_cast<std::int64_t>(search_.NODES.size());
        out.rootNode = root.node;
        out.seconds = static_cast<double>(t1 - t0) / 1e9;
        last_ = out;
        position_ = p;
        ran_ = true;
        return true;
    }

    bool writeProof(ByteSink& sink, std::int32_t f, std::int32_t g, ProofStats& stats,
                    std::string& error) const override {
        if (!ran_ || !last_.breakerWins) {
            error = "the last run proved no Breaker win";
            return false;
        }
        if (!writerHolds(search_.tables.geometry, error)) return false;
        return ::writeProof(sink, search_, proofStart(search_.tables.geometry, position_, f, g),
                            last_.rootNode, stats, error);
    }

    std::size_t nodeBytes() const override { return sizeof(Node<W, CW>); }
    std::size_t slotBytes() const override { return sizeof(typename TransTable<W, CW>::Slot); }

  private:
    Search<W, KT, CW> search_;
    Outcome last_;
    board::Position position_;
    bool ran_ = false;
};

}  // namespace

std::unique_ptr<Prover> Prover::create(const board::Geometry& g, ZoneRule zones,
                                       AnswerOrder order) {
    if (order == AnswerOrder::byCost && zones == ZoneRule::childZones) return nullptr;
    Shape s;
    if (!shapeFor(g, s)) return nullptr;
#define ENGINE_MAKE(W, KT, CW)                                         \
    if (s.w == W && s.kt == KT && s.cw == CW) {                        \
        return std::make_unique<ProverOf<W, KT, CW>>(g, zones, order); \
    }
    ENGINE_FOR_EACH_SHAPE(ENGINE_MAKE)
#undef ENGINE_MAKE
    return nullptr;
}

report::Values reportValues(std::int32_t f, std::int32_t g, const Outcome& o) {
    RunFacts r;
    r.f = f;
    r.g = g;
    r.breaker = o.breakerWins;
    r.timedout = !o.finished();
    r.counters = o.counters;
    r.tt = o.tt;
    r.nodes = o.nodes;
    r.seconds = o.seconds;
    return reportValues(r);
}

}  // namespace engine
