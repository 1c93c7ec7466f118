/*
 * Runs the bounded-memory search for one board and turns its result into a report and, on request,
 * a proof. The factory picks the template instance that matches the board's shape and hands it the
 * spill file, if one is kept. Each run checks the start position, sets limits on the shared search
 * object, then lets a short-lived stream search fill the table and the record sink. The table, the
 * sink and the last outcome outlive the run, so a proof can be written afterwards and a later run
 * can reuse earlier verdicts.
 */
#include "stream_prover.h"

#include <limits>

#include "prover_start.h"
#include "shapes.h"
#include "spill.h"
#include "stream_search.h"

namespace engine {

namespace {

template <int W, int KT, int CW>
class StreamProverOf final : public StreamProver {
  public:
    StreamProverOf(const board::Geometry& g, std::uint64_t tableBytes,
                   std::unique_ptr<SpillFile> spill)
        : search_(g, ZoneRule::withDominators),
          table_(tableBytes, search_.counters.ttHits),
          spill_(std::move(spill)) {
        search_.answerOrder = AnswerOrder::byCost;
    }

    const board::Geometry& geometry() const override { return search_.tables.geometry; }

    bool run(const board::Position& p, const Limits& limits, Reuse reuse, Outcome& out,
             std::string& error) override {
        State<W, CW> start;
        // This check comes before anything is cleared, so a refused position leaves the previous
        // result, its table and its spill intact for writeProof.
        if (!startState(search_.tables, p, start, error)) return false;
        search_.resetRun();
        // Table entries for Breaker wins hold record ids of the sink, so table and sink must be
        // emptied together or kept together. A kept entry over an emptied sink would name a record
        // that is gone.
        if (reuse == Reuse::none) {
            table_.clear();
            if (spill_) spill_->clear();
            counting_ = cert::CountingSink{};
        }
        search_.DEADLINE = limits.deadline;
        search_.CALL_BUDGET = limits.callBudget;
        search_.STOP = limits.stop;
        search_.costFirstBudget =
            limits.firstAnswerBudget > 0 ? limits.firstAnswerBudget : COST_FIRST_BUDGET;
        search_.forcingBudget = limits.forcingBudget;
        // Taken after any clearing, so the difference at the end covers this run alone.
        const std::int64_t replacedBefore = table_.replacements();
        cert::RecordSink& sink = spill_ ? static_cast<cert::RecordSink&>(*spill_) : counting_;
        // Made anew for each run, so sinkStopped starts out false.
        StreamSearch<W, KT, CW> stream(search_, table_, sink);
        constexpr std::int64_t NO_LIMIT = std::numeric_limits<std::int64_t>::max();
        const std::int64_t t0 = monotonicNanos();
        search_.PROGRESS_RECORDS = &sink;
        search_.startProgress(limits.progress, t0);
        const ResOf<CW> root = start.breakerToMove ? stream.breakerSearch(start, NO_LIMIT)
                                                   : stream.makerSearch(start, NO_LIMIT);
        const std::int64_t t1 = monotonicNanos();
        search_.reportProgress();
        out = Outcome{};
        out.breakerWins = root.breakerWins;
        // A sink stop also sets the search's timedout, so the separate flag is needed to tell it
        // from the other limits.
        out.stopped = stopOf(search_, stream.sinkStopped);
        out.counters = search_.counters;
        out.forcing = search_.forcingStats;
        out.tt = static_cast<std::int64_t>(table_.size());
        // The sink's whole size: under Reuse::validEntries it includes records of earlier runs.
        out.nodes = static_cast<std::int64_t>(sink.size());
        out.rootNode = root.node;
        out.seconds = static_cast<double>(t1 - t0) / 1e9;
        last_ = out;
        replaced_ = table_.replacements() - replacedBefore;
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
        if (!spill_) {
            error = "the run kept no proof";
            return false;
        }
        // The breakerWins test above matters here: a Maker win has node -1, which the cast would
        // turn into a huge record id.
        return spill_->writeProof(sink, proofStart(search_.tables.geometry, position_, f, g),
                                  static_cast<std::uint64_t>(last_.rootNode), stats, error);
    }

    std::size_t nodeBytes() const override { return 0; }
    std::size_t slotBytes() const override { return sizeof(typename BoundedTable<W, CW>::Entry); }

    StreamStats streamStats() const override {
        StreamStats s;
        s.tableEntries = table_.capacity();
        s.tableBytes = table_.bytes();
        s.replacements = replaced_;
        s.records = spill_ ? spill_->size() : counting_.size();
        s.spillBytes = spill_ ? spill_->bytes() : 0;
        if (spill_) s.spillError = spill_->reason();
        // Uses >=, as the search's own limit test does, because a record is appended without
        // checking the cap.
        s.recordsFull = s.records >= StreamSearch<W, KT, CW>::MAX_RECORDS;
        return s;
    }

  private:
    // Must stay declared before table_, whose constructor is given a counter inside search_.
    Search<W, KT, CW> search_;
    BoundedTable<W, CW> table_;
    std::unique_ptr<SpillFile> spill_;
    cert::CountingSink counting_;
    Outcome last_;
    board::Position position_;
    std::int64_t replaced_ = 0;
    bool ran_ = false;
};

}  // namespace

std::unique_ptr<StreamProver> createStreamProver(const board::Geometry& g,
                                                 const StreamSettings& settings, std::string& error,
                                                 StreamRefusal& why) {
    why = StreamRefusal::board;
    Shape shape;
    if (!shapeFor(g, shape)) {
        error = "the search holds boards of at most 256 cells, got the " + g.name() +
                " board with " + std::to_string(g.lineCount()) + " lines of " + std::to_string(g.k);
        return nullptr;
    }
    std::unique_ptr<SpillFile> spill;
    if (settings.keepProof) {
        spill = SpillFile::create(settings.spillDir, g.lineWords(), error, g.cellWords());
        if (!spill) {
            why = StreamRefusal::spill;
            return nullptr;
        }
    }
    why = StreamRefusal::none;
// Expands to one test per shape. Each contains a move of spill, but only the matching branch runs,
// and it returns at once.
#define ENGINE_MAKE(W, KT, CW)                                                     \
    if (shape.w == W && shape.kt == KT && shape.cw == CW) {                        \
        return std::make_unique<StreamProverOf<W, KT, CW>>(g, settings.tableBytes, \
                                                           std::move(spill));      \
    }
    ENGINE_FOR_EACH_SHAPE(ENGINE_MAKE)
#undef ENGINE_MAKE
    return nullptr;
}

}  // namespace engine
