// The one encoder of proof files (docs/proof-format.md): the buffered little-endian output
// that keeps the file's checksum, the header of every version, and a node record of every
// version, written from the search's cert::Record (the writer, the spill) or from a
// decoded ProofNode (the stitcher, the sub-proof extractor). Every writer of proof files
// goes through it, so the layout is written in one place.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "byte_sink.h"
#include "format.h"
#include "geometry.h"
#include "reader.h"
#include "record.h"
#include "writer.h"

namespace proof_encoding {

// Buffered little-endian output that keeps the running checksum of everything written.
class Encoder {
  public:
    explicit Encoder(ByteSink& sink) : sink_(sink) {}

    void u8(std::uint8_t v) {
        if (n_ == sizeof buf_) flush();
        buf_[n_++] = v;
    }
    void put(std::uint64_t v, int bytes) {
        for (int i = 0; i < bytes; ++i) u8(static_cast<std::uint8_t>(v >> (8 * i)));
    }
    void u32(std::uint32_t v) { put(v, 4); }
    void u64(std::uint64_t v) { put(v, 8); }
    // Appends the checksum of every byte so far and hands the rest to the sink.
    bool finish() {
        flush();
        const std::uint64_t sum = hash_;
        u64(sum);
        flush();
        return ok_;
    }
    std::uint64_t bytes() const { return total_ + n_; }
    bool ok() const { return ok_; }

  private:
    void flush() {
        hash_ = proof_format::fnv1a(hash_, buf_, n_);
        if (ok_ && n_ > 0) ok_ = sink_.write(buf_, n_);
        total_ += n_;
        n_ = 0;
    }

    ByteSink& sink_;
    std::uint8_t buf_[1 << 16];
    std::size_t n_ = 0;
    std::uint64_t total_ = 0;
    std::uint64_t hash_ = proof_format::FNV_OFFSET;
    bool ok_ = true;
};

// Little-endian bytes into a buffer with room for them.
struct BufferOut {
    std::uint8_t* p;
    void u8(std::uint8_t v) { *p++ = v; }
    void put(std::uint64_t v, int bytes) {
        for (int i = 0; i < bytes; ++i) u8(static_cast<std::uint8_t>(v >> (8 * i)));
    }
    void u32(std::uint32_t v) { put(v, 4); }
};

std::uint8_t kindCode(cert::Kind k);

// The version a file for `start` gets (see ProofStart); false with a message in `error`
// when the start asks for a version the format lacks.
bool fileVersion(const ProofStart& start, std::uint32_t& version, std::string& error);

// What a header states: the board, the start and the records' count and root.
struct FileHeader {
    const board::Geometry* board = nullptr;
    std::int32_t f = -1, g = -1;  // -1, -1: the start is the position below
    board::Cells maker = 0, breaker = 0;
    bool breakerToMove = false;
    bool makerWins = false;  // the file proves Maker's win (FLAG_MAKER_WINS)
    std::uint32_t count = 0;
    std::uint32_t root = 0;
    // The provenance block's text; empty: none (FLAG_PROVENANCE clear). Written as
    // cert::provenanceText makes it fit.
    std::string provenance;
};
// Whether a file of layout l with header h carries a provenance block.
bool hasProvenance(const proof_format::Layout& l, const FileHeader& h);
FileHeader headerOf(const ProofStart& start, std::uint32_t count);

// The layout of a file of `version` on board g.
proof_format::Layout layoutFor(std::uint32_t version, const board::Geometry& g);

// The header of layout l (its version among them).
void writeHeader(Encoder& out, const proof_format::Layout& l, const FileHeader& h);
// The provenance block, where h has one: written after the last record, before
// Encoder::finish().
void writeProvenance(Encoder& out, const proof_format::Layout& l, const FileHeader& h);

// A cell set in the layout's cell words.
template <class Out>
void writeCells(Out& out, const proof_format::Layout& l, const board::Cells& s) {
    for (int w = 0; w < l.cellWords; ++w) out.put(s.w[static_cast<std::size_t>(w)], 8);
}

// The fixed part of a record, before its `count` entries.
template <class Out>
void writeFields(Out& out, const proof_format::Layout& l, std::uint8_t kind, std::uint8_t flags,
                 int move, int count, const board::Cells& free, const cert::LineWords& live,
                 const board::Cells& maker, const board::Cells& zone, const board::Cells& removed) {
    out.u8(kind);
    out.u8(flags);
    out.put(move < 0 ? l.noMove : static_cast<std::uint32_t>(move), l.fieldBytes);
    out.put(static_cast<std::uint32_t>(count), l.fieldBytes);
    writeCells(out, l, free);
    for (int w = 0; w < l.lineWords; ++w) out.put(live[static_cast<std::size_t>(w)], 8);
    writeCells(out, l, maker);
    writeCells(out, l, zone);
    writeCells(out, l, removed);
}

// Record r as the file holds it, each child named by childIndex(the child's node).
template <class Out, class ChildIndex>
void writeRecord(Out& out, const proof_format::Layout& l, const cert::Record& r,
                 ChildIndex childIndex) {
    const std::uint8_t flags =
        static_cast<std::uint8_t>((r.breakerToMove ? proof_format::FLAG_BREAKER_TO_MOVE : 0) |
                                  (r.pass ? proof_format::FLAG_PASS : 0));
    writeFields(out, l, kindCode(r.kind), flags, r.move, r.blockCount ? r.blockCount : r.childCount,
                r.free, r.live, r.maker, r.zone, r.removed);
    for (int k = 0; k < r.childCount; ++k) {
        const cert::Record::Child& c = r.children[static_cast<std::size_t>(k)];
        out.u8(r.pass && k == 0 ? 0 : static_cast<std::uint8_t>(c.move));
        out.u32(childIndex(c.node));
    }
    for (int k = 0; k < r.blockCount; ++k) {
        out.u8(r.blocks[static_cast<std::size_t>(k)][0]);
        out.u8(r.blocks[static_cast<std::size_t>(k)][1]);
    }
}

// A decoded record as the file holds it: `children` for breaker_or and maker_and nodes,
// `blocks` for pairing terminals, as many as node.count says.
template <class Out>
void writeNode(Out& out, const proof_format::Layout& l, const proof_format::ProofNode& n,
               const proof_format::ProofChild* children, const proof_format::ProofBlock* blocks) {
    writeFields(out, l, n.kind, n.flags, n.move, n.count, n.free, n.live, n.maker, n.zone,
                n.removed);
    for (int k = 0; k < n.count; ++k) {
        if (n.hasChildren()) {
            out.u8(static_cast<std::uint8_t>(children[k].move));
            out.u32(children[k].node);
        } else {
            out.u8(blocks[k].a);
            out.u8(blocks[k].b);
        }
    }
}

// A whole decoded file, in its own version, as the reader would read it back.
void writeFile(ByteSink& sink, const proof_format::ProofFile& file);

}  // namespace proof_encoding
