/*
 * Turns the engine's recorded search tree into the bytes of a proof file. The work goes in two
 * depth-first walks over the same source: the first checks that the tree holds a proof and gives
 * each reached node a number, the second writes the records in that numbering. The walks share one
 * array of marks, so the numbering must succeed before the writing starts. Bytes pass through a
 * buffer that hashes and counts them on their way to the sink, and the checksum goes last.
 */
#include "writer.h"

#include <cassert>
#include <vector>

#include "format.h"

namespace pf = proof_format;

namespace {

// Buffered little-endian output that keeps the running checksum of everything written.
class Encoder {
  public:
    explicit Encoder(ByteSink& sink) : sink_(sink) {}

    // A full buffer is flushed before the byte is stored, so there is always room for it and the
    // buffer may stay full until the next call.
    void u8(std::uint8_t v) {
        if (n_ == sizeof buf_) flush();
        buf_[n_++] = v;
    }
    void u32(std::uint32_t v) {
        // Shifting puts the low byte first whatever the machine's byte order: 0x01020304 goes out
        // as 04 03 02 01.
        for (int i = 0; i < 4; ++i) u8(static_cast<std::uint8_t>(v >> (8 * i)));
    }
    void u64(std::uint64_t v) {
        for (int i = 0; i < 8; ++i) u8(static_cast<std::uint8_t>(v >> (8 * i)));
    }
    // Appends the checksum of every byte so far and hands the rest to the sink.
    bool finish() {
        // The hash covers flushed bytes only, so the buffer must be emptied before the sum is
        // read. The second flush hashes the checksum's own bytes too, but nothing reads the hash
        // after that.
        flush();
        const std::uint64_t sum = hash_;
        u64(sum);
        flush();
        return ok_;
    }
    // After finish() this includes the 8 bytes of the checksum. Bytes count even when the sink
    // refused them, so the figure is the file's size only if finish() returned true.
    std::uint64_t bytes() const { return total_ + n_; }

  private:
    void flush() {
        hash_ = pf::fnv1a(hash_, buf_, n_);
        // The first failure sticks: the sink is not called again, and finish() reports it, so
        // callers need not test each write.
        if (ok_ && n_ > 0) ok_ = sink_.write(buf_, n_);
        total_ += n_;
        n_ = 0;
    }

    ByteSink& sink_;
    std::uint8_t buf_[1 << 16];
    std::size_t n_ = 0;
    std::uint64_t total_ = 0;
    std::uint64_t hash_ = pf::FNV_OFFSET;
    bool ok_ = true;
};

// Maps by name instead of casting, so the engine may reorder its enum without changing the bytes
// of a proof file.
std::uint8_t kindCode(engine::Kind k) {
    using engine::Kind;
    switch (k) {
        case Kind::maker_win:
            return pf::KIND_MAKER_WIN;
        case Kind::all_blocked:
            return pf::KIND_ALL_BLOCKED;
        case Kind::pairing_terminal:
            return pf::KIND_PAIRING;
        case Kind::potential_terminal:
            return pf::KIND_POTENTIAL;
        case Kind::breaker_or:
            return pf::KIND_BREAKER_OR;
        case Kind::maker_and:
            return pf::KIND_MAKER_AND;
    }
    return pf::KIND_MAKER_WIN;
}

// Mark values, one per node of the source. The numbering walk leaves each reached node at
// its post-order index + 1; the writing walk then sets ENTERED on each node it reaches.
constexpr std::uint32_t UNSEEN = 0;
constexpr std::uint32_t IN_PROGRESS = 0xffffffffu;
constexpr std::uint32_t ENTERED = 0x80000000u;

struct Frame {
    std::int32_t node;
    int next;  // the next proof child to follow
};

class Walk {
  public:
    // The marks start at zero, which is why UNSEEN has to be 0.
    explicit Walk(const engine::ProofSource& source) : source_(source), mark_(source.size()) {}

    // Numbers the proof's nodes in post-order (children first). False on a node that
    // holds no proof or on a cycle, with the message in `error`.
    bool number(std::int32_t root, std::uint32_t& count, std::string& error) {
        // An explicit stack keeps a deep tree from exhausting the call stack.
        std::vector<Frame> stack;
        std::vector<engine::ProofRecord> records;  // one per frame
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
            const engine::ProofRecord& r = records.back();
            if (top.next < r.childCount) {
                const std::int32_t c = r.children[static_cast<std::size_t>(top.next++)].node;
                // A child index outside the source counts as unseen, so that enter() refuses it
                // with its message instead of the marks being read out of bounds.
                const std::uint32_t m = c >= 0 && static_cast<std::size_t>(c) < mark_.size()
                                            ? mark_[static_cast<std::size_t>(c)]
                                            : UNSEEN;
                // A node still in progress is on the stack, hence its own descendant here. A
                // finished node is simply skipped, so a subtree shared by several parents gets one
                // number.
                if (m == IN_PROGRESS) {
                    error = "the recorded tree has a cycle through node " + std::to_string(c);
                    return false;
                }
                // enter() may reallocate both stacks, leaving top and r dangling; the loop has to
                // go round and fetch them again.
                if (m == UNSEEN && !enter(c)) return false;
                continue;
            }
            // Numbers stay below the ENTERED bit, which the writing walk needs free.
            if (count >= ENTERED - 1) {
                error = "the proof has too many nodes for the file format";
                return false;
            }
            // If A has children B and C, and both have the child D, the marks become D 1, B 2, C
            // 3, A 4.
            mark_[static_cast<std::size_t>(top.node)] = ++count;
            stack.pop_back();
            records.pop_back();
        }
        return true;
    }

    // The same walk again, in the same order, so records come out in index order.
    std::uint32_t write(Encoder& out, std::int32_t root, int lineWords) {
        std::vector<Frame> stack;
        std::vector<engine::ProofRecord> records;
        std::string why;
        auto enter = [&](std::int32_t i) {
            // The bit is added and the number kept, since parents written later look it up.
            mark_[static_cast<std::size_t>(i)] |= ENTERED;
            records.emplace_back();
            source_.record(i, records.back(), why);  // succeeded in the numbering walk
            stack.push_back(Frame{i, 0});
        };
        enter(root);
        std::uint32_t written = 0;
        while (!stack.empty()) {
            Frame& top = stack.back();
            const engine::ProofRecord& r = records.back();
            if (top.next < r.childCount) {
                const std::int32_t c = r.children[static_cast<std::size_t>(top.next++)].node;
                if (!(mark_[static_cast<std::size_t>(c)] & ENTERED)) enter(c);
                continue;
            }
            // The record about to be written must land at the index the numbering walk gave it, or
            // the child references would point at other records.
            assert((mark_[static_cast<std::size_t>(top.node)] & ~ENTERED) == written + 1);
            writeNode(out, r, lineWords);
            ++written;
            stack.pop_back();
            records.pop_back();
        }
        return written;
    }

  private:
    void writeNode(Encoder& out, const engine::ProofRecord& r, int lineWords) const {
        out.u8(kindCode(r.kind));
        out.u8(r.breakerToMove ? pf::FLAG_BREAKER_TO_MOVE : 0);
        out.u8(r.move < 0 ? pf::NO_MOVE : static_cast<std::uint8_t>(r.move));
        // One count byte serves both lists, so a record should have children or blocks, not both.
        out.u8(static_cast<std::uint8_t>(r.blockCount ? r.blockCount : r.childCount));
        out.u64(r.free);
        for (int w = 0; w < lineWords; ++w) out.u64(r.live[static_cast<std::size_t>(w)]);
        out.u64(r.maker);
        out.u64(r.zone);
        out.u64(r.removed);
        for (int k = 0; k < r.childCount; ++k) {
            const engine::ProofRecord::Child& c = r.children[static_cast<std::size_t>(k)];
            out.u8(static_cast<std::uint8_t>(c.move));
            // Marks are one above the file's index: a child marked 0x80000002 is written as 1.
            // Children come first, so the index is always below the parent's own.
            out.u32((mark_[static_cast<std::size_t>(c.node)] & ~ENTERED) - 1);
        }
        for (int k = 0; k < r.blockCount; ++k) {
            out.u8(r.blocks[static_cast<std::size_t>(k)][0]);
            out.u8(r.blocks[static_cast<std::size_t>(k)][1]);
        }
    }

    const engine::ProofSource& source_;
    std::vector<std::uint32_t> mark_;
};

// Version 2's part of the header: the board, then the root position.
void writeBoard(Encoder& out, const board::Geometry& g, const ProofStart& start) {
    out.u8(static_cast<std::uint8_t>(g.rows));
    out.u8(static_cast<std::uint8_t>(g.cols));
    out.u8(static_cast<std::uint8_t>(g.k));
    // Pads the three board bytes to four, as the seven zeros below pad the flags to eight.
    out.u8(0);
    out.u64(start.maker);
    out.u64(start.breaker);
    out.u8(start.breakerToMove ? pf::FLAG_BREAKER_TO_MOVE : 0);
    for (int i = 0; i < 7; ++i) out.u8(0);
    static_assert(pf::HEADER2_FLAGS + 8 == pf::HEADER2_BYTES, "the header ends with the flags");
}

}  // namespace

bool writeProof(ByteSink& sink, const engine::ProofSource& source, const ProofStart& start,
                std::int32_t root, ProofStats& stats, std::string& error) {
    stats = ProofStats{};
    const board::Geometry& g = *start.board;
    if (source.lineWords() != g.lineWords()) {
        error = "the recorded tree's line sets do not fit the board";
        return false;
    }
    const bool standard = g.rows == 7 && g.cols == 7 && g.k == 5;
    // Version 1 stores no board or root position, only f and g, so any other board, or a start
    // without f, forces version 2.
    const std::uint32_t version = standard && start.f >= 0 ? start.version : pf::VERSION_2;
    if (version != pf::VERSION_1 && version != pf::VERSION_2) {
        error = "proof files have version 1 or 2";
        return false;
    }
    Walk walk(source);
    std::uint32_t count = 0;
    // Numbering comes before any output: the header needs the count, and a faulty tree is refused
    // with the sink untouched.
    if (!walk.number(root, count, error)) return false;

    Encoder out(sink);
    for (const std::uint8_t b : pf::MAGIC) out.u8(b);
    out.u32(version);
    // A negative f or g is stored as its two's complement, -1 as 0xffffffff.
    out.u32(static_cast<std::uint32_t>(start.f));
    out.u32(static_cast<std::uint32_t>(start.g));
    out.u32(count);
    out.u32(count - 1);  // post-order puts the root last
    if (version == pf::VERSION_2) writeBoard(out, g, start);

    const std::uint32_t written = walk.write(out, root, source.lineWords());
    if (!out.finish()) {
        error = "write failed";
        return false;
    }
    stats.nodes = written;
    stats.bytes = out.bytes();
    return true;
}
