// The prover of the search by cost in bounded memory (stream_search.h), behind the
// Prover facade of engine.h: the same contract, except that
// - its memory is fixed when it is made: a table of StreamSettings::tableBytes (replacing
//   entries when full), the search's memos and buffers (a few MiB), and no proof tree, so
//   Limits::memory is not consulted and the memory bound never stops it;
// - the proof goes to a spill file as it is proved; writeProof makes the proof file from
//   the spill, which takes besides the table 1.5 bits per spilled record;
// - Reuse::validEntries keeps the table and the spill (every entry is a verdict that holds
//   whatever the limits); Reuse::none empties both. The report's "tt" counts the table's
//   entries, "nodes" the records spilled.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "engine.h"

namespace engine {

struct StreamSettings {
    // The table's budget; it gets the largest power of two of buckets within it.
    std::uint64_t tableBytes = std::uint64_t{256} << 20;
    // The directory of the spill file. Without one the proved nodes are counted and not
    // kept, and writeProof fails.
    bool keepProof = true;
    std::string spillDir = ".";
};

// What a streamed run held, besides the counters.
struct StreamStats {
    std::uint64_t tableEntries = 0;  // the table's capacity
    std::uint64_t tableBytes = 0;
    std::int64_t replacements = 0;  // entries a new key took from another, this run
    std::uint64_t records = 0;      // records spilled
    std::uint64_t spillBytes = 0;
    std::string spillError;    // why the spill failed (the search stopped there); empty if not
    bool recordsFull = false;  // the run stopped at StreamSearch's MAX_RECORDS
};

class StreamProver : public Prover {
  public:
    virtual StreamStats streamStats() const = 0;
};

// Why no streamed prover was made.
enum class StreamRefusal { none, board, spill };

// A streamed prover for the geometry, whose search forms its AND zones with dominators.
// nullptr with the reason in `error` and `why` when the geometry has no search shape (more
// than 256 cells: board) or the spill file cannot be made (spill).
std::unique_ptr<StreamProver> createStreamProver(const board::Geometry& g,
                                                 const StreamSettings& settings, std::string& error,
                                                 StreamRefusal& why);

}  // namespace engine
