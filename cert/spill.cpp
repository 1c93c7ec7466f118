/*
 * Buffers proof records in memory, moves them to an unlinked temporary file, and at the end copies
 * out those that a chosen root reaches. append() fills buf_, and flush() writes it at offset
 * written_. writeProof() flushes first, then goes through the file twice with readAt(): backward
 * to mark the reached records, forward to copy and renumber them. The backward pass relies on
 * children having been appended before their parents. An I/O failure is kept in reason_, which
 * makes failed() true until clear().
 */
#include "spill.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "encoder.h"
#include "format.h"

namespace pf = proof_format;

namespace {

constexpr std::size_t BUFFER_BYTES = std::size_t{1} << 20;
constexpr std::size_t LENGTH_BYTES = 2;

using proof_encoding::BufferOut;

// Put together byte by byte, lowest first, so p needs no alignment: the bytes 1, 2, 0, 0 give 1 +
// 2 * 256 = 513.
std::uint32_t readU32(const std::uint8_t* p) {
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

bool isInner(std::uint8_t kind) {
    return pf::hasChildEntries(kind);
}

// The entry count of the record at p (its first six bytes).
int entryCount(const std::uint8_t* p, const pf::Layout& l) {
    return static_cast<int>(pf::readLE(p + l.count, l.fieldBytes));
}

// The length of the record at p (its first six bytes), its length field included.
std::size_t recordLength(const std::uint8_t* p, const pf::Layout& l) {
    // A kind with neither child nor block entries adds no bytes, whatever its count field says.
    const std::size_t entry = isInner(p[pf::NODE_KIND])               ? pf::CHILD_BYTES
                              : pf::hasBlockEntries(p[pf::NODE_KIND]) ? pf::BLOCK_BYTES
                                                                      : 0;
    return l.record + entry * static_cast<std::size_t>(entryCount(p, l)) + LENGTH_BYTES;
}

const char DAMAGED[] = "the spill file is damaged";

}  // namespace

std::unique_ptr<SpillFile> SpillFile::create(const std::string& dir, int lineWords,
                                             std::string& error, int cellWords) {
    std::string path = (dir.empty() ? std::string(".") : dir) + "/.mbprove-spill-XXXXXX";
    // mkstemp overwrites the X's in place, so it gets a writable copy that ends in a zero byte.
    std::vector<char> name(path.begin(), path.end());
    name.push_back('\0');
    errno = 0;
    const int fd = ::mkstemp(name.data());
    if (fd < 0) {
        error = "cannot create the spill file in \"" + dir +
                "\": " + (errno ? std::strerror(errno) : "unknown error");
        return nullptr;
    }
    ::unlink(name.data());
    return std::unique_ptr<SpillFile>(new SpillFile(fd, lineWords, cellWords));
}

// maxRecord_ is computed from layout_, so layout_ must stay declared before it in the class:
// members are initialized in declaration order.
SpillFile::SpillFile(int fd, int lineWords, int cellWords)
    : fd_(fd),
      layout_(pf::layoutOf(cellWords > 1 ? pf::VERSION_3 : pf::VERSION_2, cellWords, lineWords)),
      maxRecord_(layout_.record +
                 pf::CHILD_BYTES * static_cast<std::size_t>(pf::maxChildren(64 * cellWords))),
      buf_(new std::uint8_t[BUFFER_BYTES]) {}

// The name is already unlinked, so closing the descriptor also lets the system free the file's
// space.
SpillFile::~SpillFile() {
    ::close(fd_);
}

std::uint64_t SpillFile::append(const cert::Record& r) {
    // A record's size is known only once it is written, so room is made for the longest one first
    // and writeRecord can write straight into buf_.
    if (BUFFER_BYTES - n_ < maxRecord_ + LENGTH_BYTES) flush();
    BufferOut out{buf_.get() + n_};
    proof_encoding::writeRecord(out, layout_, r,
                                [](std::int32_t c) { return static_cast<std::uint32_t>(c); });
    // The two length bytes count themselves: a record of 300 bytes gets length 302, stored as 46
    // and 1 (46 + 256).
    const std::size_t length = static_cast<std::size_t>(out.p - (buf_.get() + n_)) + LENGTH_BYTES;
    out.u8(static_cast<std::uint8_t>(length));
    out.u8(static_cast<std::uint8_t>(length >> 8));
    n_ += length;
    // The id is the record's position in append order, counted from 0; parents name their children
    // by it.
    return count_++;
}

void SpillFile::flush() {
    std::size_t done = 0;
    // Once a reason is set the loop is skipped, so later records are dropped and the first write
    // failure stays on record.
    while (done < n_ && reason_.empty()) {
        const ssize_t w =
            ::pwrite(fd_, buf_.get() + done, n_ - done, static_cast<off_t>(written_ + done));
        if (w > 0) {
            done += static_cast<std::size_t>(w);
        } else if (w < 0 && errno == EINTR) {
            continue;
        } else {
            reason_ = std::string("writing the spill file failed: ") +
                      (w < 0 ? std::strerror(errno) : "no progress");
        }
    }
    // Only bytes that reached the file are added, but the buffer is emptied even after a failure,
    // so append() still finds room.
    written_ += done;
    n_ = 0;
}

void SpillFile::clear() {
    n_ = 0;
    written_ = count_ = 0;
    // Reset before the truncation, so that a failure of ftruncate is not wiped out. No seek is
    // needed, since pwrite and pread are given their offsets.
    reason_.clear();
    if (::ftruncate(fd_, 0) != 0) {
        reason_ = std::string("emptying the spill file failed: ") + std::strerror(errno);
    }
}

bool SpillFile::readAt(std::uint64_t offset, std::uint8_t* p, std::size_t n) {
    std::size_t done = 0;
    while (done < n) {
        const ssize_t r = ::pread(fd_, p + done, n - done, static_cast<off_t>(offset + done));
        if (r > 0) {
            done += static_cast<std::size_t>(r);
        } else if (r < 0 && errno == EINTR) {
            continue;
        } else {
            reason_ = std::string("reading the spill file failed: ") +
                      (r < 0 ? std::strerror(errno) : "it is shorter than written");
            return false;
        }
    }
    return true;
}

bool SpillFile::writeProof(ByteSink& sink, const ProofStart& start, std::uint64_t root,
                           ProofStats& stats, std::string& error) {
    stats = ProofStats{};
    // Both passes read the file alone, so buffered records must be there first. A failure of an
    // earlier append() also surfaces here.
    flush();
    if (failed()) {
        error = reason_;
        return false;
    }
    if (root >= count_) {
        error = "the spill holds no record " + std::to_string(root);
        return false;
    }
    std::uint32_t version = 0;
    if (!proof_encoding::fileVersion(start, version, error)) return false;
    const pf::Layout file = proof_encoding::layoutFor(version, *start.board);
    if (file.record != layout_.record || file.fieldBytes != layout_.fieldBytes ||
        file.lineWords != layout_.lineWords) {
        // The records are copied as they stand, so the spill must hold the file's layout.
        error = "the spill's records do not have the layout of a version " +
                std::to_string(version) + " file for " + start.board->name();
        return false;
    }
    const pf::Layout& l = layout_;
    const std::size_t fixed = l.record;
    // One bit per spill id, 64 to a word: id 70 is bit 6 of word 1.
    std::vector<std::uint64_t> reached((count_ + 63) / 64);
    const auto isReached = [&](std::uint64_t i) { return (reached[i >> 6] >> (i & 63)) & 1; };
    reached[root >> 6] |= std::uint64_t{1} << (root & 63);
    std::vector<std::uint8_t> buf(BUFFER_BYTES);

    // From the end: a reached record marks its children, which lie before it, so every
    // record's parents have been seen when it is reached.
    std::uint64_t end = written_, id = count_;
    while (end > 0) {
        const std::uint64_t lo = end > BUFFER_BYTES ? end - BUFFER_BYTES : 0;
        if (!readAt(lo, buf.data(), static_cast<std::size_t>(end - lo))) {
            error = reason_;
            return false;
        }
        std::uint64_t cur = end;
        while (cur - lo >= LENGTH_BYTES) {
            const std::uint8_t* tail = &buf[static_cast<std::size_t>(cur - lo - LENGTH_BYTES)];
            const std::size_t length = tail[0] | static_cast<std::size_t>(tail[1]) << 8;
            // A length above cur would make cur - length wrap around, and id 0 here means that the
            // file holds more records than were appended.
            if (length < fixed + LENGTH_BYTES || length > cur || id == 0) {
                error = DAMAGED;
                return false;
            }
            // The record starts before this window. The next window ends at cur and holds it
            // whole, since a two-byte length is at most 65535, well below BUFFER_BYTES.
            if (cur - length < lo) break;
            const std::uint8_t* rec = &buf[static_cast<std::size_t>(cur - length - lo)];
            --id;
            // The length stored behind the record must agree with the one computed from its kind
            // and count, or the walk has lost its place.
            if (recordLength(rec, l) != length) {
                error = DAMAGED;
                return false;
            }
            if (isReached(id) && isInner(rec[pf::NODE_KIND])) {
                for (int k = 0; k < entryCount(rec, l); ++k) {
                    const std::uint32_t c = readU32(rec + fixed + k * pf::CHILD_BYTES + 1);
                    // The walk has already passed every id from this one up, so a mark set there
                    // would come too late to reach that record's own children.
                    if (c >= id) {
                        error = DAMAGED;
                        return false;
                    }
                    reached[c >> 6] |= std::uint64_t{1} << (c & 63);
                }
            }
            cur -= length;
        }
        // Not one record was completed, so the next round would read the same window again without
        // end.
        if (cur == end) {
            error = DAMAGED;
            return false;
        }
        end = cur;
    }
    if (id != 0) {
        error = DAMAGED;
        return false;
    }

    // A reached record's new index: the reached records before it.
    std::vector<std::uint32_t> before(reached.size());
    std::uint64_t total = 0;
    for (std::size_t w = 0; w < reached.size(); ++w) {
        // Stops while total still fits the 32-bit entries of `before`; the test after the loop
        // also catches a total that passes the limit in the last word.
        if (total > 0xfffffffeu) break;
        before[w] = static_cast<std::uint32_t>(total);
        total += static_cast<std::uint64_t>(__builtin_popcountll(reached[w]));
    }
    if (total > 0xfffffffeu) {
        error = "the proof has too many nodes for the file format";
        return false;
    }
    // Reached records in earlier words plus those below c in its own word. With 0, 3, 5 and 64
    // reached, id 5 becomes 0 + 2 = 2 and id 64 becomes 3 + 0 = 3.
    const auto index = [&](std::uint64_t c) {
        const std::uint64_t below = reached[c >> 6] & ((std::uint64_t{1} << (c & 63)) - 1);
        return before[c >> 6] + static_cast<std::uint32_t>(__builtin_popcountll(below));
    };

    // From the start: the reached records in spill order, the root last.
    proof_encoding::Encoder out(sink);
    const proof_encoding::FileHeader header =
        proof_encoding::headerOf(start, static_cast<std::uint32_t>(total));
    proof_encoding::writeHeader(out, file, header);
    std::uint64_t pos = 0;
    id = 0;
    while (pos < written_) {
        const std::size_t n =
            static_cast<std::size_t>(std::min<std::uint64_t>(BUFFER_BYTES, written_ - pos));
        if (!readAt(pos, buf.data(), n)) {
            error = reason_;
            return false;
        }
        std::size_t cur = 0;
        // The fixed part must be in the buffer before recordLength reads the count from it. A
        // record cut off by the window's end is read again from its start, as pos advances by
        // whole records only.
        while (n - cur >= fixed && n - cur >= recordLength(&buf[cur], l)) {
            const std::uint8_t* rec = &buf[cur];
            const std::size_t length = recordLength(rec, l);
            if (isReached(id)) {
                if (isInner(rec[pf::NODE_KIND])) {
                    // The fixed part and each entry's first byte are copied unchanged; only the
                    // child ids are replaced.
                    for (std::size_t b = 0; b < fixed; ++b) out.u8(rec[b]);
                    for (int k = 0; k < entryCount(rec, l); ++k) {
                        const std::uint8_t* e = rec + fixed + k * pf::CHILD_BYTES;
                        out.u8(e[0]);
                        out.u32(index(readU32(e + 1)));
                    }
                } else {
                    // The bound leaves off the two length bytes, which belong to the spill and not
                    // to the proof file.
                    for (std::size_t b = 0; b + LENGTH_BYTES < length; ++b) out.u8(rec[b]);
                }
            }
            // Skipped records are counted too, because ids are positions among all the spilled
            // records.
            ++id;
            cur += length;
        }
        if (cur == 0) {
            error = DAMAGED;
            return false;
        }
        pos += cur;
    }
    proof_encoding::writeProvenance(out, file, header);
    if (!out.finish()) {
        error = "write failed";
        return false;
    }
    stats.nodes = static_cast<std::uint32_t>(total);
    stats.bytes = out.bytes();
    return true;
}
