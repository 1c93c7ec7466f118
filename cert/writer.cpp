/*
 * Turns a recorded proof graph into a proof file with two identical depth-first walks that use an
 * explicit stack. Walk::number() checks the nodes and gives each its index, children before
 * parents; Walk::write() then repeats the walk and emits the records in that order. The two share
 * mark_, which holds each node's number and later its visited bit, so number() must succeed before
 * write() runs. The count must be known before the header is written, so a bad tree is reported
 * before a byte reaches the sink.
 */
#include "writer.h"

#include <cassert>
#include <memory>
#include <vector>

#include "encoder.h"
#include "format.h"

using proof_encoding::Encoder;

namespace {

// Mark values, one per node of the source. The numbering walk leaves each reached node at
// its post-order index + 1; the writing walk then sets ENTERED on each node it reaches.
constexpr std::uint32_t UNSEEN = 0;
// Cannot be mistaken for a number, since number() stops at 0x7fffffff.
constexpr std::uint32_t IN_PROGRESS = 0xffffffffu;
// The top bit is free because numbers stay below it, so one word holds both the number and the
// visited flag.
constexpr std::uint32_t ENTERED = 0x80000000u;

struct Frame {
    std::int32_t node;
    int next;  // the next proof child to follow
};

// The stack and the records grow with the depth of the current path, not with the size of the
// proof; only mark_ has an entry for each source node.
class Walk {
  public:
    // The marks start at 0, which is UNSEEN.
    explicit Walk(const cert::RecordSource& source) : source_(source), mark_(source.size()) {}

    // Numbers the proof's nodes in post-order (children first). False on a node that
    // holds no proof or on a cycle, with the message in `error`.
    bool number(std::int32_t root, std::uint32_t& count, std::string& error) {
        std::vector<Frame> stack;
        std::vector<cert::Record> records;  // one per frame
        auto enter = [&](std::int32_t i) {
            if (i < 0 || static_cast<std::size_t>(i) >= mark_.size()) {
                error =
                    "the recorded tree names node " + std::to_string(i) + ", which does not exist";
                return false;
            }
            std::string why;
            records.emplace_back();
            if (!source_.record(i, records.back(), why)) {
                error = "node " + std::to_string(i) + " of the recorded tree " + why;
                return false;
            }
            mark_[static_cast<std::size_t>(i)] = IN_PROGRESS;
            stack.push_back(Frame{i, 0});
            return true;
        };
        count = 0;
        if (!enter(root)) return false;
        while (!stack.empty()) {
            Frame& top = stack.back();
            const cert::Record& r = records.back();
            if (top.next < r.childCount) {
                // `next` is advanced before enter() may grow the vectors, which can leave top and
                // r dangling; neither is used again before the loop fetches them anew.
                const std::int32_t c = r.children[static_cast<std::size_t>(top.next++)].node;
                // A child outside the source counts as UNSEEN, so that enter() refuses it with its
                // message instead of mark_ being read out of range.
                const std::uint32_t m = c >= 0 && static_cast<std::size_t>(c) < mark_.size()
                                            ? mark_[static_cast<std::size_t>(c)]
                                            : UNSEEN;
                // IN_PROGRESS means that the child is still on the current path, hence a cycle. A
                // child that already has a number is merely shared by several parents and is not
                // walked again.
                if (m == IN_PROGRESS) {
                    error = "the recorded tree has a cycle through node " + std::to_string(c);
                    return false;
                }
                if (m == UNSEEN && !enter(c)) return false;
                continue;
            }
            // Keeps the largest mark at 0x7fffffff, clear of the ENTERED bit.
            if (count >= ENTERED - 1) {
                error = "the proof has too many nodes for the file format";
                return false;
            }
            // Stored as index + 1, so that index 0 differs from UNSEEN. If 7 has children 4 and 5,
            // which share child 2, the marks are 2: 1, 4: 2, 5: 3, 7: 4.
            mark_[static_cast<std::size_t>(top.node)] = ++count;
            stack.pop_back();
            records.pop_back();
        }
        return true;
    }

    // The same walk again, in the same order, so records come out in index order.
    std::uint32_t write(Encoder& out, std::int32_t root, const proof_format::Layout& layout) {
        std::vector<Frame> stack;
        std::vector<cert::Record> records;
        std::string why;
        auto enter = [&](std::int32_t i) {
            // The child's range and the absence of cycles were established by number(), so neither
            // is tested again.
            mark_[static_cast<std::size_t>(i)] |= ENTERED;
            records.emplace_back();
            source_.record(i, records.back(), why);  // succeeded in the numbering walk
            stack.push_back(Frame{i, 0});
        };
        enter(root);
        std::uint32_t written = 0;
        while (!stack.empty()) {
            Frame& top = stack.back();
            const cert::Record& r = records.back();
            if (top.next < r.childCount) {
                const std::int32_t c = r.children[static_cast<std::size_t>(top.next++)].node;
                if (!(mark_[static_cast<std::size_t>(c)] & ENTERED)) enter(c);
                continue;
            }
            // Both walks must visit nodes in the same order; otherwise a record would land at
            // another index than the one its parents name.
            assert((mark_[static_cast<std::size_t>(top.node)] & ~ENTERED) == written + 1);
            writeNode(out, r, layout);
            ++written;
            stack.pop_back();
            records.pop_back();
        }
        return written;
    }

  private:
    void writeNode(Encoder& out, const cert::Record& r, const proof_format::Layout& layout) const {
        // Children are written before their parents, so their marks already carry ENTERED; it is
        // masked off and the 1 taken away, as in 0x80000003 giving index 2.
        proof_encoding::writeRecord(out, layout, r, [this](std::int32_t c) {
            return (mark_[static_cast<std::size_t>(c)] & ~ENTERED) - 1;
        });
    }

    const cert::RecordSource& source_;
    std::vector<std::uint32_t> mark_;
};

}  // namespace

bool writeProof(ByteSink& sink, const cert::RecordSource& source, const ProofStart& start,
                std::int32_t root, ProofStats& stats, std::string& error) {
    stats = ProofStats{};
    const board::Geometry& g = *start.board;
    if (source.lineWords() != g.lineWords()) {
        error = "the recorded tree's line sets do not fit the board";
        return false;
    }
    std::uint32_t version = 0;
    if (!proof_encoding::fileVersion(start, version, error)) return false;
    Walk walk(source);
    std::uint32_t count = 0;
    if (!walk.number(root, count, error)) return false;

    Encoder out(sink);
    const proof_format::Layout layout = proof_encoding::layoutFor(version, g);
    const proof_encoding::FileHeader header = proof_encoding::headerOf(start, count);
    proof_encoding::writeHeader(out, layout, header);

    const std::uint32_t written = walk.write(out, root, layout);
    proof_encoding::writeProvenance(out, layout, header);
    if (!out.finish()) {
        error = "write failed";
        return false;
    }
    stats.nodes = written;
    stats.bytes = out.bytes();
    // The root's record once more (the walks succeeded on it), for the answer it names.
    auto rootRecord = std::make_unique<cert::Record>();
    std::string why;
    // Only a breaker_or root names an answer; for any other kind rootMove is -1.
    stats.rootMove =
        source.record(root, *rootRecord, why) && rootRecord->kind == cert::Kind::breaker_or
            ? rootRecord->move
            : -1;
    return true;
}
