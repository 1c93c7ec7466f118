#include "engine.h"

#include <algorithm>
#include <vector>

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

    std::int64_t provedPart(const board::Position& q, std::int64_t cap) override {
        const std::int32_t node = partNode(q);
        if (node < 0) return 0;
        // A walk of the proof as the writer reads it, without a mark per node: shared
        // subtrees count once per path, so the count only grows, and it stops at `cap`.
        std::int64_t records = 0;
        std::vector<std::int32_t> stack = {node};
        while (!stack.empty() && records < std::max<std::int64_t>(1, cap)) {
            const auto& n = search_.NODES[static_cast<std::size_t>(stack.back())];
            stack.pop_back();
            ++records;
            const ChildEntry* c = search_.childrenOf(n);
            if (c == nullptr) continue;
            if (n.kind == Kind::breaker_or) {
                if (childNode(c[n.count - 1]) >= 0) stack.push_back(childNode(c[n.count - 1]));
            } else if (n.kind == Kind::maker_and) {
                for (int k = 0; k < n.count; ++k) {
                    if (childNode(c[k]) >= 0) stack.push_back(childNode(c[k]));
                }
            }
        }
        return records;
    }

    bool writePart(const board::Position& q, ByteSink& sink, ProofStats& stats,
                   std::string& error) override {
        const std::int32_t node = partNode(q);
        if (node < 0) {
            error = "the last run proved no Breaker win of the position";
            return false;
        }
        if (!writerHolds(search_.tables.geometry, error)) return false;
        return ::writeProof(sink, search_, proofStart(search_.tables.geometry, q, -1, -1), node,
                            stats, error);
    }

    std::size_t nodeBytes() const override { return sizeof(Node<W, CW>); }
    std::size_t slotBytes() const override { return sizeof(typename TransTable<W, CW>::Slot); }

  private:
    // The node of q's proved Breaker win in the last run's table, keyed as a search of q as
    // its start keys it (an OR node: the state as given; an AND node: the state the
    // reduction leaves, whose node carries the cells it removed), or -1. Only a node the
    // search marked proved is taken: the table's losses of a stopped fixed-order run may
    // rest on cut calls, its wins never do, and the search by cost stores no cut call.
    std::int32_t partNode(const board::Position& q) {
        if (!ran_) return -1;
        State<W, CW> s;
        std::string error;
        if (!startState(search_.tables, q, s, error)) return -1;
        Key<W, CW> key{s.free, s.live, s.maker, 1};
        if (!q.breakerToMove) {
            const Reduced<W, CW> red = search_.reduceState(s);
            key = Key<W, CW>{red.state.free, red.state.live, red.state.maker, 0};
        }
        // The lookup counts a hit in the counters, which the next run clears; the last
        // run's outcome was copied before.
        ResOf<CW> hit;
        if (!search_.TT.lookup(key, hit) || !hit.breakerWins || hit.node < 0 ||
            static_cast<std::size_t>(hit.node) >= search_.NODES.size()) {
            return -1;
        }
        if (!(search_.NODES[static_cast<std::size_t>(hit.node)].flags & NODE_PROVED)) return -1;
        return hit.node;
    }

    Search<W, KT, CW> search_;
    Outcome last_;
    board::Position position_;
    bool ran_ = false;
};

}  // namespace

std::int64_t Prover::provedPart(const board::Position&, std::int64_t) {
    return 0;
}

bool Prover::writePart(const board::Position&, ByteSink&, ProofStats&, std::string& error) {
    error = "this prover keeps no proved parts";
    return false;
}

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
