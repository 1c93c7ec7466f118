// The search by cost in bounded memory. It runs the recursion of the search by cost
// (and_or.h with CostAnswers: the same terminal tests, reduction, move list, zones,
// domination and answer rounds with the same shares) but keeps neither a proof tree nor a
// growing table:
// - its table is a BoundedTable of a fixed size, whose entries are replaced;
// - each proved node's record goes to a cert::RecordSink as soon as the node is proved (its
//   children were proved first, so their record ids are known), and nothing of it stays.
// With a table that never replaces an entry it is the search by cost call for call: the
// same counters, and a proof of the same nodes. With a smaller one a replaced verdict is
// searched again, so it makes more calls, never a different verdict.
//
// It runs on a Search, whose line tables, pairing finder, counters, limits and terminal
// check it uses; the Search's NODES, CHILDREN and BLOCKS serve as a scratch area that
// holds one node at a time (the terminal check's, or the node being recorded) and is
// emptied as soon as that node's record is written. Its memory is the table, the
// Search's memos and that scratch, whatever the size of the proof.
#pragma once

#include <cstdint>

#include "bounded_table.h"
#include "record_sink.h"
#include "search.h"

namespace engine {

template <int W, int KT, int CW = 1>
class StreamSearch {
  public:
    using StateT = State<W, CW>;
    using CellSet = CellSetOf<CW>;
    using KeyT = Key<W, CW>;
    using NodeT = Node<W, CW>;
    using Res = ResOf<CW>;
    using MoveList = MoveListOf<CW>;

    // A search holds at most this many records; reaching it stops the search as a limit
    // does (record ids are 31-bit in the table and in the search's results).
    static constexpr std::uint64_t MAX_RECORDS = (std::uint64_t{1} << 31) - (1 << 16);

    StreamSearch(Search<W, KT, CW>& search, BoundedTable<W, CW>& table, cert::RecordSink& sink)
        : search_(search), table_(table), sink_(sink) {}

    // As costBreakerSearch and costMakerSearch, with Res::node the record id of a Breaker
    // win (-1 for a Maker win, NODE_CUT for a cut).
    Res breakerSearch(StateT s, std::int64_t limit);
    Res makerSearch(StateT s, std::int64_t limit);

    // Set when the sink failed or held MAX_RECORDS (the Search's timedout is set too).
    bool sinkStopped = false;

  private:
    Search<W, KT, CW>& search_;
    BoundedTable<W, CW>& table_;
    cert::RecordSink& sink_;
};

}  // namespace engine
