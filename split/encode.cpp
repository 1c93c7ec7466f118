/*
 * Turns decoded proof records into file bytes, gathered in one buffer that both header and node
 * fill through put. Each flush hashes the buffer, then hands it to the file or appends it to the
 * in-memory copy. The header must come first because it sets how many live words each node writes,
 * and finish must come last because it appends the checksum of everything before it.
 */
#include "encode.h"

#include <cerrno>
#include <cstring>

namespace pf = proof_format;

namespace split {

namespace {
constexpr std::size_t FLUSH_AT = std::size_t{1} << 16;
}

void Encoder::put(std::uint64_t v, int width) {
    // Low byte first, whatever the host's order: 0x0102 at width 2 gives 02, then 01. Bytes above
    // the width are dropped.
    for (int i = 0; i < width; ++i) buffer_.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

bool Encoder::flush() {
    hash_ = pf::fnv1a(hash_, buffer_.data(), buffer_.size());
    written_ += buffer_.size();
    if (out_ == nullptr) {
        bytes.insert(bytes.end(), buffer_.begin(), buffer_.end());
    } else if (error_.empty()) {
        // Cleared so that a short write that sets no errno is not reported with a stale reason.
        errno = 0;
        if (std::fwrite(buffer_.data(), 1, buffer_.size(), out_) != buffer_.size()) {
            error_ = errno ? std::strerror(errno) : "short write";
        }
    }
    buffer_.clear();
    return error_.empty();
}

bool Encoder::header(const Header& h) {
    lineWords_ = h.board->lineWords();
    buffer_.insert(buffer_.end(), pf::MAGIC, pf::MAGIC + sizeof pf::MAGIC);
    put(pf::VERSION_2, 4);
    // A start of -1 becomes four 0xff bytes.
    put(static_cast<std::uint32_t>(h.f), 4);
    put(static_cast<std::uint32_t>(h.g), 4);
    put(h.count, 4);
    put(h.root, 4);
    put(static_cast<std::uint64_t>(h.board->rows), 1);
    put(static_cast<std::uint64_t>(h.board->cols), 1);
    put(static_cast<std::uint64_t>(h.board->k), 1);
    put(0, 1);
    put(bits::resize<std::uint64_t>(h.start.maker), 8);
    put(bits::resize<std::uint64_t>(h.start.breaker), 8);
    put(h.start.breakerToMove ? pf::FLAG_BREAKER_TO_MOVE : 0, 1);
    put(0, 7);
    return flush();
}

bool Encoder::node(const pf::ProofNode& n, const pf::ProofChild* children,
                   const pf::ProofBlock* blocks) {
    put(n.kind, 1);
    put(n.flags, 1);
    put(n.move, 1);
    put(n.count, 1);
    put(n.free, 8);
    for (int w = 0; w < lineWords_; ++w) put(n.live[static_cast<std::size_t>(w)], 8);
    put(n.maker, 8);
    put(n.zone, 8);
    put(n.removed, 8);
    for (int k = 0; k < n.count; ++k) {
        if (n.hasChildren()) {
            put(children[k].move, 1);
            put(children[k].node, 4);
        } else {
            put(blocks[k].a, 1);
            put(blocks[k].b, 1);
        }
    }
    // A failed write shows only when a flush happens, so true may mean the record is still
    // buffered.
    return buffer_.size() < FLUSH_AT || flush();
}

bool Encoder::finish() {
    if (!flush()) return false;
    put(hash_, 8);
    // Flushing the checksum also hashes its own eight bytes, so the value is saved and put back.
    const std::uint64_t h = hash_;
    flush();
    hash_ = h;
    if (out_ != nullptr && error_.empty() && std::fflush(out_) != 0) {
        error_ = std::strerror(errno);
    }
    return error_.empty();
}

}  // namespace split
