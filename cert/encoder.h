// The bytes of a proof file as the writers produce them (docs/proof-format.md): the
// buffered little-endian encoder that keeps the file's checksum, the header, and a node
// record. Shared by the writer of an in-memory tree and the writer of a streamed proof.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "byte_sink.h"
#include "format.h"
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

std::uint8_t kindCode(cert::Kind k);

// The version a file for `start` gets (see ProofStart); false with a message in `error`
// when the start asks for a version the format lacks.
bool fileVersion(const ProofStart& start, std::uint32_t& version, std::string& error);

// The header of a file of `count` nodes whose root is the last.
void writeHeader(Encoder& out, const ProofStart& start, std::uint32_t version, std::uint32_t count);

// Record r as the file holds it, each child named by childIndex(the child's node).
template <class Out, class ChildIndex>
void writeRecord(Out& out, const cert::Record& r, int lineWords, ChildIndex childIndex) {
    namespace pf = proof_format;
    out.u8(kindCode(r.kind));
    out.u8(r.breakerToMove ? pf::FLAG_BREAKER_TO_MOVE : 0);
    out.u8(r.move < 0 ? pf::NO_MOVE : static_cast<std::uint8_t>(r.move));
    out.u8(static_cast<std::uint8_t>(r.blockCount ? r.blockCount : r.childCount));
    out.u64(bits::resize<std::uint64_t>(r.free));
    for (int w = 0; w < lineWords; ++w) out.u64(r.live[static_cast<std::size_t>(w)]);
    out.u64(bits::resize<std::uint64_t>(r.maker));
    out.u64(bits::resize<std::uint64_t>(r.zone));
    out.u64(bits::resize<std::uint64_t>(r.removed));
    for (int k = 0; k < r.childCount; ++k) {
        const cert::Record::Child& c = r.children[static_cast<std::size_t>(k)];
        out.u8(static_cast<std::uint8_t>(c.move));
        out.u32(childIndex(c.node));
    }
    for (int k = 0; k < r.blockCount; ++k) {
        out.u8(r.blocks[static_cast<std::size_t>(k)][0]);
        out.u8(r.blocks[static_cast<std::size_t>(k)][1]);
    }
}

}  // namespace proof_encoding
