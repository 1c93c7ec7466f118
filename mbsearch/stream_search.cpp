// The search by cost in bounded memory (stream_search.h): the AND/OR recursion (and_or.h)
// with the answers by cost, the bounded table, the records handed to a sink and the sink's
// limits besides the run's and the call's.
//
// Invariant, as in the search by cost: the table holds only verdicts, never a cut result,
// and a stored Breaker win names a record already in the sink, whose children are records
// before it. So a table hit, however old the entry, names a proof that stays valid.
#include "stream_search.h"

#include <cassert>
#include <string>

#include "and_or.h"
#include "answer_rounds.h"
#include "search_game.h"
#include "search_policies.h"

namespace engine {

namespace {

template <int W, int CW>
struct StreamTable {
    BoundedTable<W, CW>& table;
    bool lookup(const Key<W, CW>& k, ResOf<CW>& out) { return table.lookup(k, out); }
    void store(const Key<W, CW>& k, const ResOf<CW>& r, std::int64_t cost) {
        table.store(k, r, cost);
    }
};

// The limits of the search by cost, and the sink's: a sink that failed or holds
// MAX_RECORDS stops the search as a limit does.
template <int W, int KT, int CW>
struct StreamLimits {
    static constexpr bool cutEndsCall = true;
    Search<W, KT, CW>& search;
    cert::RecordSink& sink;
    bool& sinkStopped;
    bool reached(std::int64_t limit) {
        if (search.pastDeadline()) return true;
        if (sink.failed() || sink.size() >= StreamSearch<W, KT, CW>::MAX_RECORDS) {
            sinkStopped = search.timedout = true;
            return true;
        }
        return search.counters.calls >= limit;
    }
    bool cutStands(std::int64_t limit) const {
        return search.timedout || search.counters.calls >= limit;
    }
};

// Only proved nodes are recorded, each as a record in the sink as soon as it is proved
// (its children were proved first, so their record ids are known); a result's node is
// the record id of a Breaker win, -1 for a Maker win. The Search's tree holds one node at
// a time (the terminal test's, or the node being recorded) and is emptied once that node's
// record is written.
template <int W, int KT, int CW>
struct SinkRecords {
    using SearchT = Search<W, KT, CW>;
    using StateT = State<W, CW>;
    using CellSet = CellSetOf<CW>;
    using AndNode = Reduced<W, CW>;
    using OrFrame = typename DecidedTree<W, KT, CW>::OrFrame;
    using AndFrame = typename DecidedTree<W, KT, CW>::AndFrame;
    SearchT& search;
    cert::RecordSink& sink;

    ResOf<CW> terminal(const ResOf<CW>& t) {
        if (t.breakerWins) return ResOf<CW>{true, t.zone, emit(t.node)};
        search.NODES.clearKeepingStorage();
        return ResOf<CW>{false, 0, -1};
    }
    OrFrame openOr(const StateT&) { return {}; }
    AndFrame openAnd(const AndNode&) { return {}; }
    void orChild(OrFrame&, int, std::int32_t) {}
    void andChild(AndFrame& f, int m, std::int32_t child) { f.children.add(m, child); }
    std::int32_t orWin(OrFrame&, const StateT& s, int m, std::int32_t child, CellSet zone) {
        return emit(DecidedTree<W, KT, CW>::provedOr(search, s, m, child, zone));
    }
    std::int32_t orLoss(OrFrame&, const StateT&) { return -1; }
    std::int32_t andMakerWins(AndFrame&, const AndNode&, int) { return -1; }
    std::int32_t andLoss(AndFrame&, const AndNode&) { return -1; }
    std::int32_t andWin(AndFrame& f, const AndNode& n, CellSet zone) {
        return emit(
            DecidedTree<W, KT, CW>::provedAnd(search, f.children, n.state, n.removed, zone));
    }

  private:
    // Writes the record of scratch node i (a proved Breaker win) and empties the scratch;
    // returns the record's id.
    std::int32_t emit(std::int32_t i) {
        cert::Record r;
        std::string why;
        const bool ok = search.record(i, r, why);
        assert(ok);
        (void)ok;
        const std::uint64_t id = sink.append(r);
        search.NODES.clearKeepingStorage();
        search.CHILDREN.clearKeepingStorage();
        search.BLOCKS.clearKeepingStorage();
        return static_cast<std::int32_t>(id);
    }
};

template <int W, int KT, int CW>
using StreamedSearch =
    AndOr<SearchGame<W, KT, CW, true>, CostAnswers<CW>, StreamTable<W, CW>, SinkRecords<W, KT, CW>,
          StreamLimits<W, KT, CW>, FourForcing<W, KT, CW>>;

}  // namespace

template <int W, int KT, int CW>
typename StreamSearch<W, KT, CW>::Res StreamSearch<W, KT, CW>::breakerSearch(StateT s,
                                                                             std::int64_t limit) {
    return StreamedSearch<W, KT, CW>{
        {search_}, {table_}, {search_, sink_}, {search_, sink_, sinkStopped}, {search_}}
        .orNode(s, limit);
}

template <int W, int KT, int CW>
typename StreamSearch<W, KT, CW>::Res StreamSearch<W, KT, CW>::makerSearch(StateT s,
                                                                           std::int64_t limit) {
    return StreamedSearch<W, KT, CW>{
        {search_}, {table_}, {search_, sink_}, {search_, sink_, sinkStopped}, {search_}}
        .andNode(s, limit);
}

#define ENGINE_STREAM_SEARCH(W, KT, CW)                                                            \
    template class AndOr<SearchGame<W, KT, CW, true>, CostAnswers<CW>, StreamTable<W, CW>,         \
                         SinkRecords<W, KT, CW>, StreamLimits<W, KT, CW>, FourForcing<W, KT, CW>>; \
    template class StreamSearch<W, KT, CW>;
ENGINE_FOR_EACH_SHAPE(ENGINE_STREAM_SEARCH)

}  // namespace engine
