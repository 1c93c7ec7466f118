#include "writer.h"

#include <cassert>

#include "format.h"
#include "nodes.h"

namespace pf = proof_format;

namespace {

// Buffered little-endian output that keeps the running checksum of everything written.
class Encoder {
  public:
    explicit Encoder(ByteSink& sink) : sink_(sink) {}

    void u8(std::uint8_t v) {
        if (n_ == sizeof buf_) flush();
        buf_[n_++] = v;
    }
    void u32(std::uint32_t v) {
        for (int i = 0; i < 4; ++i) u8(static_cast<std::uint8_t>(v >> (8 * i)));
    }
    void u64(std::uint64_t v) {
        for (int i = 0; i < 8; ++i) u8(static_cast<std::uint8_t>(v >> (8 * i)));
    }
    // Appends the checksum of every byte so far and hands the rest to the sink.
    bool finish() {
        flush();
        const std::uint64_t sum = hash_;
        u64(sum);
        flush();
        return ok_;
    }
    std::uint64_t bytes() const { return total_ + n_; }

  private:
    void flush() {
        hash_ = pf::fnv1a(hash_, buf_, n_);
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

std::uint8_t kindCode(Kind k) {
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

// The children entries a proof keeps: the winning (last) one of an OR node, every one
// of an AND node, none of a terminal.
struct Edges {
    const ChildEntry* first = nullptr;
    int count = 0;
};

Edges proofEdges(const Node& n) {
    const ChildEntry* all = childrenOf(n);
    if (all == nullptr) return {};
    if (n.kind == Kind::breaker_or) return {all + n.count - 1, 1};
    return {all, n.count};
}

// Mark values, one per NODES entry. The numbering walk leaves each reached node at its
// post-order index + 1; the writing walk then sets ENTERED on each node it reaches.
constexpr std::uint32_t UNSEEN = 0;
constexpr std::uint32_t IN_PROGRESS = 0xffffffffu;
constexpr std::uint32_t ENTERED = 0x80000000u;

struct Frame {
    std::int32_t node;
    int next;  // the next proof edge to follow
};

// Why node i cannot be part of a proof, or empty when it can.
std::string unprovedReason(std::int32_t i) {
    const Node& n = NODES[static_cast<std::size_t>(i)];
    if (!(n.flags & NODE_PROVED)) return "is not a Breaker win";
    if (n.kind == Kind::breaker_or) {
        const Edges e = proofEdges(n);
        if (e.count == 0 || childMove(*e.first) != n.move) {
            return "has no child for its winning move";
        }
    }
    if (n.kind == Kind::maker_and && childrenOf(n) == nullptr) return "has no children";
    return {};
}

// Numbers the proof's nodes in post-order (children first). False on a node that holds
// no proof or on a cycle, with the message in `error`.
bool numberNodes(std::vector<std::uint32_t>& mark, std::int32_t root, std::uint32_t& count,
                 std::string& error) {
    std::vector<Frame> stack;
    auto enter = [&](std::int32_t i) {
        if (i < 0 || static_cast<std::size_t>(i) >= NODES.size()) {
            error = "the recorded tree names node " + std::to_string(i) + ", which does not exist";
            return false;
        }
        const std::string why = unprovedReason(i);
        if (!why.empty()) {
            error = "node " + std::to_string(i) + " of the recorded tree " + why;
            return false;
        }
        mark[static_cast<std::size_t>(i)] = IN_PROGRESS;
        stack.push_back(Frame{i, 0});
        return true;
    };
    count = 0;
    if (!enter(root)) return false;
    while (!stack.empty()) {
        Frame& top = stack.back();
        const Edges e = proofEdges(NODES[static_cast<std::size_t>(top.node)]);
        if (top.next < e.count) {
            const std::int32_t c = childNode(e.first[top.next++]);
            const std::uint32_t m =
                c >= 0 && static_cast<std::size_t>(c) < mark.size() ? mark[c] : UNSEEN;
            if (m == IN_PROGRESS) {
                error = "the recorded tree has a cycle through node " + std::to_string(c);
                return false;
            }
            if (m == UNSEEN && !enter(c)) return false;
            continue;
        }
        if (count >= ENTERED - 1) {
            error = "the proof has too many nodes for the file format";
            return false;
        }
        mark[static_cast<std::size_t>(top.node)] = ++count;
        stack.pop_back();
    }
    return true;
}

void writeNode(Encoder& out, const Node& n, const std::vector<std::uint32_t>& mark) {
    const bool terminal = n.kind != Kind::breaker_or && n.kind != Kind::maker_and;
    out.u8(kindCode(n.kind));
    out.u8((n.flags & NODE_BREAKER_TO_MOVE) ? pf::FLAG_BREAKER_TO_MOVE : 0);
    out.u8(n.move < 0 ? pf::NO_MOVE : static_cast<std::uint8_t>(n.move));
    const Edges e = proofEdges(n);
    const Block* blocks = blocksOf(n);
    out.u8(static_cast<std::uint8_t>(blocks ? n.count : e.count));
    out.u64(n.free);
    out.u64(n.live);
    out.u64(n.maker);
    out.u64(n.zone);
    // A terminal test adds the reduction's removed cells to its zone without recording
    // them; they are exactly the zone's cells outside the position's free cells.
    out.u64(terminal ? n.zone & ~n.free : n.removed);
    for (int k = 0; k < e.count; ++k) {
        out.u8(static_cast<std::uint8_t>(childMove(e.first[k])));
        out.u32((mark[static_cast<std::size_t>(childNode(e.first[k]))] & ~ENTERED) - 1);
    }
    for (int k = 0; blocks && k < n.count; ++k) {
        out.u8(static_cast<std::uint8_t>(blocks[k].a));
        out.u8(static_cast<std::uint8_t>(blocks[k].b));
    }
}

}  // namespace

bool writeProof(ByteSink& sink, const RunArgs& args, std::int32_t root, ProofStats& stats,
                std::string& error) {
    stats = ProofStats{};
    std::vector<std::uint32_t> mark(NODES.size(), UNSEEN);
    std::uint32_t count = 0;
    if (!numberNodes(mark, root, count, error)) return false;

    Encoder out(sink);
    for (const std::uint8_t b : pf::MAGIC) out.u8(b);
    out.u32(pf::VERSION);
    out.u32(static_cast<std::uint32_t>(args.f));
    out.u32(static_cast<std::uint32_t>(args.g));
    out.u32(count);
    out.u32(count - 1);  // post-order puts the root last

    // The same walk again, in the same order, so records come out in index order.
    std::vector<Frame> stack;
    mark[static_cast<std::size_t>(root)] |= ENTERED;
    stack.push_back(Frame{root, 0});
    std::uint32_t written = 0;
    while (!stack.empty()) {
        Frame& top = stack.back();
        const Node& n = NODES[static_cast<std::size_t>(top.node)];
        const Edges e = proofEdges(n);
        if (top.next < e.count) {
            const std::size_t c = static_cast<std::size_t>(childNode(e.first[top.next++]));
            if (!(mark[c] & ENTERED)) {
                mark[c] |= ENTERED;
                stack.push_back(Frame{static_cast<std::int32_t>(c), 0});
            }
            continue;
        }
        assert((mark[static_cast<std::size_t>(top.node)] & ~ENTERED) == written + 1);
        writeNode(out, n, mark);
        ++written;
        stack.pop_back();
    }
    if (!out.finish()) {
        error = "write failed";
        return false;
    }
    stats.nodes = written;
    stats.bytes = out.bytes();
    return true;
}
