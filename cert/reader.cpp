#include "reader.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>
#include <new>

namespace proof_format {

namespace {

std::uint32_t read32(const std::uint8_t* p) {
    std::uint32_t v = 0;
    for (int i = 3; i >= 0; --i) v = (v << 8) | p[i];
    return v;
}
std::uint64_t read64(const std::uint8_t* p) {
    std::uint64_t v = 0;
    for (int i = 7; i >= 0; --i) v = (v << 8) | p[i];
    return v;
}

std::string cellSet(std::uint64_t m) {
    std::string s;
    for (int c = 0; c < 64; ++c) {
        if (m >> c & 1) s += (s.empty() ? "" : " ") + std::to_string(c);
    }
    return s.empty() ? "none" : s;
}

class Decoder {
  public:
    Decoder(const std::uint8_t* data, std::size_t size, ProofFile& out, ProofError& error)
        : data_(data), size_(size), out_(out), error_(error) {}

    bool run() {
        out_ = ProofFile();
        error_ = ProofError();
        if (size_ < sizeof MAGIC || !std::equal(MAGIC, MAGIC + sizeof MAGIC, data_)) {
            return refuse("magic", "not a proof file: the magic text is missing");
        }
        if (size_ < HEADER_VERSION + 4) return cutShort(HEADER_BYTES);
        out_.version = read32(data_ + HEADER_VERSION);
        if (out_.version != VERSION_1 && out_.version != VERSION_2) {
            return refuse("version", "unsupported version " + std::to_string(out_.version) +
                                         " (this checker reads versions 1 and 2)");
        }
        header_ = out_.version == VERSION_1 ? HEADER_BYTES : HEADER2_BYTES;
        // The smallest file of its version: a header, one record of one line word, a
        // checksum.
        if (size_ < header_ + NODE_BYTES + CHECKSUM_BYTES) {
            return cutShort(header_ + NODE_BYTES + CHECKSUM_BYTES);
        }
        body_ = size_ - CHECKSUM_BYTES;
        if (fnv1a(FNV_OFFSET, data_, body_) != read64(data_ + body_)) {
            return refuse("checksum", "checksum mismatch: the file is damaged or cut short");
        }
        if (!readBoard() || !readStart()) return false;
        error_.headerRead = true;
        const std::uint32_t count = read32(data_ + HEADER_COUNT);
        out_.root = read32(data_ + HEADER_ROOT);
        recordBytes_ = nodeBytes(out_.lineWords);
        // Every record takes at least recordBytes_, which bounds the count before anything
        // is allocated for it.
        if (count == 0 || count > (body_ - header_) / recordBytes_) {
            return refuse("header", "node count " + std::to_string(count) +
                                        " does not fit the file's " + std::to_string(size_) +
                                        " bytes");
        }
        if (out_.root >= count) {
            return refuse("index", "root index " + std::to_string(out_.root) + " out of range (" +
                                       std::to_string(count) + " nodes)");
        }
        out_.nodes.resize(count);
        std::size_t at = header_;
        for (std::uint32_t i = 0; i < count; ++i) {
            if (!readRecord(i, at)) return false;
        }
        if (at != body_) {
            return refuse("length",
                          std::to_string(body_ - at) + " bytes follow the last node record");
        }
        return true;
    }

  private:
    bool refuse(const char* rule, std::string detail, std::int64_t node = -1) {
        error_.rule = rule;
        error_.detail = std::move(detail);
        error_.node = node;
        return false;
    }
    bool cutShort(std::size_t minimum) {
        return refuse("cut-short", "the file is cut short: " + std::to_string(size_) +
                                       " bytes, a proof has at least " + std::to_string(minimum));
    }

    bool readBoard() {
        if (out_.version == VERSION_2) {
            out_.rows = data_[HEADER2_ROWS];
            out_.cols = data_[HEADER2_COLS];
            out_.k = data_[HEADER2_K];
            if (data_[HEADER2_K + 1] != 0) {
                return refuse("header", "the byte after k is not 0");
            }
        }
        std::string why;
        if (!board::makeGeometry(out_.rows, out_.cols, out_.k, out_.board, why)) {
            return refuse("board", why);
        }
        if (out_.board.cells() > 64) {
            return refuse("board", "a proof of version " + std::to_string(out_.version) +
                                       " holds boards of at most 64 cells, got " +
                                       out_.board.name());
        }
        out_.lineWords = out_.board.lineWords();
        boardMask_ = bits::resize<std::uint64_t>(out_.board.boardMask());
        lineMask_.fill(0);
        for (int j = 0; j < out_.board.lineCount(); ++j) {
            lineMask_[static_cast<std::size_t>(j / 64)] |= std::uint64_t{1} << (j % 64);
        }
        return true;
    }

    bool readStart() {
        const int cells = out_.board.cells();
        out_.f = static_cast<std::int32_t>(read32(data_ + HEADER_F));
        out_.g = static_cast<std::int32_t>(read32(data_ + HEADER_G));
        const auto range = [&] {
            return "start cells out of range: f " + std::to_string(out_.f) + ", g " +
                   std::to_string(out_.g);
        };
        const bool general = out_.version == VERSION_2 && out_.f == -1 && out_.g == -1;
        if (!general && (out_.f < 0 || out_.f >= cells || out_.g >= cells)) {
            return refuse("header", range());
        }
        if (!general) {
            out_.startMaker = std::uint64_t{1} << out_.f;
            out_.startBreaker = out_.g >= 0 ? std::uint64_t{1} << out_.g : 0;
            out_.startBreakerToMove = out_.g < 0;
        }
        if (out_.version == VERSION_1) return true;

        const std::uint64_t maker = read64(data_ + HEADER2_MAKER);
        const std::uint64_t breaker = read64(data_ + HEADER2_BREAKER);
        const std::uint8_t flags = data_[HEADER2_FLAGS];
        if (flags & ~FLAG_BREAKER_TO_MOVE) return refuse("header", "unknown start flag bits");
        for (std::size_t at = HEADER2_FLAGS + 1; at < HEADER2_BYTES; ++at) {
            if (data_[at] != 0) return refuse("header", "the bytes after the flags are not 0");
        }
        const bool breakerToMove = (flags & FLAG_BREAKER_TO_MOVE) != 0;
        const auto position = [&] {
            return "maker " + cellSet(maker) + ", breaker " + cellSet(breaker) +
                   (breakerToMove ? ", Breaker to move" : ", Maker to move");
        };
        if (!general) {
            // g = f: Breaker's cell takes every line through f out of play, so version 2
            // names the position as it is played, Breaker on f and Maker owning nothing.
            if (out_.g == out_.f) out_.startMaker = 0;
            if (maker != out_.startMaker || breaker != out_.startBreaker ||
                breakerToMove != out_.startBreakerToMove) {
                return refuse("header", "the root position (" + position() +
                                            ") is not the start f " + std::to_string(out_.f) +
                                            ", g " + std::to_string(out_.g));
            }
            return true;
        }
        if ((maker | breaker) & ~boardMask_) {
            return refuse("header", "the root position holds cells off the board");
        }
        if (maker & breaker) {
            return refuse("header", "the root position gives a cell to both sides");
        }
        const int m = __builtin_popcountll(maker), b = __builtin_popcountll(breaker);
        if ((m != b && m != b + 1) || (m == b + 1 && !breakerToMove)) {
            return refuse("header", "no game reaches the root position (" + position() +
                                        "): Maker moves first");
        }
        for (const board::Cells& wide : out_.board.lines) {
            const std::uint64_t line = bits::resize<std::uint64_t>(wide);
            if ((line & ~maker) == 0) {
                return refuse("header",
                              "Maker already owns a line in the root position: " + cellSet(line));
            }
        }
        out_.startMaker = maker;
        out_.startBreaker = breaker;
        out_.startBreakerToMove = breakerToMove;
        return true;
    }

    bool badRecord(std::uint32_t i, const char* rule, const std::string& what) {
        return refuse(rule, "node " + std::to_string(i) + ": " + what, i);
    }

    bool readRecord(std::uint32_t i, std::size_t& at) {
        if (body_ - at < recordBytes_) {
            return badRecord(i, "cut-short", "the record runs past the end of the file");
        }
        const int words = out_.lineWords;
        const std::size_t shift = 8 * static_cast<std::size_t>(words - 1);
        const std::uint8_t* p = data_ + at;
        ProofNode& r = out_.nodes[i];
        r.kind = p[NODE_KIND];
        r.flags = p[NODE_FLAGS];
        r.move = p[NODE_MOVE];
        r.count = p[NODE_COUNT];
        r.free = read64(p + NODE_FREE);
        bool offBoard = false;
        for (int w = 0; w < words; ++w) {
            r.live[static_cast<std::size_t>(w)] = read64(p + NODE_LIVE + 8 * w);
            offBoard |= (r.live[static_cast<std::size_t>(w)] &
                         ~lineMask_[static_cast<std::size_t>(w)]) != 0;
        }
        r.maker = read64(p + NODE_MAKER + shift);
        r.zone = read64(p + NODE_ZONE + shift);
        r.removed = read64(p + NODE_REMOVED + shift);
        at += recordBytes_;
        const int cells = out_.board.cells();
        if (r.kind >= KIND_COUNT) {
            return badRecord(i, "record", "unknown kind " + std::to_string(r.kind));
        }
        if (r.flags & ~FLAG_BREAKER_TO_MOVE) return badRecord(i, "record", "unknown flag bits");
        if (r.move != NO_MOVE && r.move >= cells) {
            return badRecord(i, "record", "move " + std::to_string(r.move) + " off the board");
        }
        if (offBoard || ((r.free | r.maker | r.zone | r.removed) & ~boardMask_)) {
            return badRecord(i, "record", "a cell or line set holds bits off the board");
        }
        std::size_t entryBytes = 0;
        if (r.hasChildren()) {
            if (r.count > maxChildren(cells)) {
                return badRecord(i, "record", std::to_string(r.count) + " children");
            }
            entryBytes = CHILD_BYTES;
        } else if (r.kind == KIND_PAIRING) {
            if (r.count > maxBlocks(cells)) {
                return badRecord(i, "record", std::to_string(r.count) + " blocks");
            }
            entryBytes = BLOCK_BYTES;
        } else if (r.count != 0) {
            return badRecord(i, "record",
                             "a " + std::string(KIND_NAMES[r.kind]) + " node has no entries");
        }
        const std::size_t need = entryBytes * r.count;
        if (body_ - at < need) {
            return badRecord(i, "cut-short", "the entries run past the end of the file");
        }
        // Entries are at most a fifth of the file, so their indices fit 32 bits for any
        // file below 20 GB; larger ones are refused rather than wrapped.
        const std::size_t first = r.hasChildren() ? out_.children.size() : out_.blocks.size();
        if (first + r.count > std::numeric_limits<std::uint32_t>::max()) {
            return badRecord(i, "record", "more entries than the reader indexes");
        }
        r.entries = static_cast<std::uint32_t>(first);
        for (int k = 0; k < r.count; ++k) {
            const std::uint8_t* e = data_ + at + entryBytes * static_cast<std::size_t>(k);
            if (r.hasChildren()) {
                const std::uint32_t child = read32(e + 1);
                if (e[0] >= cells) {
                    return badRecord(i, "record",
                                     "child move " + std::to_string(e[0]) + " off the board");
                }
                // Children come before their parents: the walk order that wrote the file.
                if (child >= i) {
                    return badRecord(i, "index",
                                     "child index " + std::to_string(child) +
                                         " out of range (children precede their parent)");
                }
                out_.children.push_back(ProofChild{e[0], child});
            } else {
                if (e[0] >= cells || e[1] >= cells) {
                    return badRecord(i, "record", "a block cell off the board");
                }
                out_.blocks.push_back(ProofBlock{e[0], e[1]});
            }
        }
        at += need;
        return true;
    }

    const std::uint8_t* data_;
    std::size_t size_;
    ProofFile& out_;
    ProofError& error_;
    std::size_t header_ = HEADER_BYTES;
    std::size_t body_ = 0;
    std::size_t recordBytes_ = NODE_BYTES;
    std::uint64_t boardMask_ = 0;
    LineWords lineMask_{};
};

std::string systemError(const char* what, int e) {
    return std::string(what) + ": " + (e ? std::strerror(e) : "unknown error");
}

// Reads from fd until end of file or until more than `limit` bytes are held (one byte
// past the limit is asked for, so that `bytes` ends longer than `limit` exactly when the
// input is). The first read asks for the magic text alone, and reading stops as soon as
// it is missing; once it is there, room for `expected` bytes is taken in one step.
// Otherwise memory grows by doubling, never past the limit and one chunk.
bool readInto(int fd, std::vector<std::uint8_t>& bytes, std::size_t limit, std::size_t expected,
              std::string& error) {
    constexpr std::size_t CHUNK = std::size_t{1} << 16;
    for (;;) {
        const bool magicSeen = bytes.size() >= sizeof MAGIC;
        if (magicSeen && !std::equal(MAGIC, MAGIC + sizeof MAGIC, bytes.begin())) return true;
        if (bytes.size() > limit) return true;
        std::size_t want = std::min(CHUNK, limit + 1 - bytes.size());
        if (!magicSeen) want = std::min(want, sizeof MAGIC - bytes.size());
        if (bytes.capacity() - bytes.size() < want) {
            const std::size_t grown = magicSeen && expected > bytes.capacity()
                                          ? expected
                                          : std::max(bytes.capacity() * 2, bytes.size() + want);
            bytes.reserve(std::min(grown, limit + CHUNK));
        }
        const std::size_t old = bytes.size();
        bytes.resize(old + want);
        ssize_t n;
        do {
            n = ::read(fd, bytes.data() + old, want);
        } while (n < 0 && errno == EINTR);
        if (n < 0) {
            const int e = errno;
            bytes.resize(old);
            error = systemError("cannot read", e);
            return false;
        }
        bytes.resize(old + static_cast<std::size_t>(n));
        if (n == 0) return true;
    }
}

}  // namespace

bool decodeProof(const std::uint8_t* data, std::size_t size, ProofFile& out, ProofError& error) {
    return Decoder(data, size, out, error).run();
}

bool decodeProof(const std::uint8_t* data, std::size_t size, ProofFile& out, std::string& error) {
    ProofError e;
    if (decodeProof(data, size, out, e)) return true;
    error = e.detail;
    return false;
}

bool readProofBytes(const char* path, std::vector<std::uint8_t>& bytes, std::string& error,
                    const ReadLimits& limits) {
    bytes.clear();
    // Not blocking on open: a FIFO without a writer would otherwise wait for one forever.
    int fd;
    do {
        fd = ::open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        error = systemError("cannot open", errno);
        return false;
    }
    struct stat st;
    bool ok = ::fstat(fd, &st) == 0;
    if (!ok) error = systemError("cannot read", errno);
    if (ok && S_ISFIFO(st.st_mode)) {
        // Opened without blocking, a FIFO reads as ended until a writer comes; a writer
        // already waiting to open it comes at once. Wait for its first byte or its end.
        pollfd p{fd, POLLIN, 0};
        int n;
        do {
            n = ::poll(&p, 1, limits.fifoWaitMs);
        } while (n < 0 && errno == EINTR);
        if (n <= 0) {
            ok = false;
            error = n == 0 ? "no writer sent anything to the FIFO within " +
                                 std::to_string(limits.fifoWaitMs) + " ms"
                           : systemError("cannot read", errno);
        }
    }
    if (ok) {
        const int flags = ::fcntl(fd, F_GETFL);
        ok = flags >= 0 && ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) == 0;
        if (!ok) error = systemError("cannot read", errno);
    }
    if (ok) {
        try {
            if (S_ISREG(st.st_mode)) {
                // A regular file is read up to its real size; bytes past the size seen
                // (a file growing while read) are left out.
                const std::size_t size = static_cast<std::size_t>(st.st_size);
                ok = readInto(fd, bytes, size, size + 1, error);
                if (ok && bytes.size() > size) bytes.resize(size);
            } else {
                ok = readInto(fd, bytes, limits.streamBytes, 0, error);
                if (ok && bytes.size() > limits.streamBytes) {
                    ok = false;
                    error = "the stream runs past " + std::to_string(limits.streamBytes) +
                            " bytes, the most read from anything but a regular file";
                }
            }
        } catch (const std::bad_alloc&) {
            ok = false;
            error = "out of memory while reading " + std::to_string(bytes.size()) + " bytes";
        }
    }
    ::close(fd);
    if (!ok) {
        bytes.clear();
        bytes.shrink_to_fit();
    }
    return ok;
}

}  // namespace proof_format
