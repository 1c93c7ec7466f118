/*
 * Gets the bytes of a proof file into memory and turns them into record offsets or a full list of
 * nodes, stopping at the first rule the file breaks. MappedProof::open and readProofBytes fetch
 * the bytes; they succeed even for input without the magic text and leave its refusal to the
 * Decoder. indexProof and decodeProof expand a compact file first, then run the Decoder, which
 * checks magic, version, checksum, board, start position, records and provenance in that order,
 * since each step relies on the ones before. decodeProof then makes a second pass over the offsets
 * and copies the records out.
 */
#include "reader.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>

#include "provenance.h"

namespace proof_format {

namespace {

std::uint32_t read32(const std::uint8_t* p) {
    return static_cast<std::uint32_t>(readLE(p, 4));
}
std::uint64_t read64(const std::uint8_t* p) {
    return readLE(p, 8);
}
// Words past `words` stay 0, so sets read from a narrow layout compare and combine correctly with
// full-width ones.
board::Cells readCells(const std::uint8_t* p, int words) {
    board::Cells s = 0;
    for (int w = 0; w < words; ++w) s.w[static_cast<std::size_t>(w)] = read64(p + 8 * w);
    return s;
}

// Serves the error texts: cells 0 and 3 give "0 3", and an empty set gives "none".
std::string cellSet(const board::Cells& m) {
    std::string s;
    for (int c = 0; c < board::MAX_CELLS; ++c) {
        if (bits::has(m, c)) s += (s.empty() ? "" : " ") + std::to_string(c);
    }
    return s.empty() ? "none" : s;
}

// The smallest file of a version: its header for one cell word, one record of one line
// word and one cell word, a checksum.
std::size_t smallestFile(std::uint32_t version) {
    const Layout l = layoutOf(version, 1, 1);
    return l.header + l.record + CHECKSUM_BYTES;
}

// One pass over a file of version 1 to 3. It borrows the bytes and fills the caller's header,
// offsets and error through references, so all of them must outlive it. Each step returns false
// after refuse() has recorded the reason, and run() stops there; the header may then be partly
// filled.
class Decoder {
  public:
    Decoder(const std::uint8_t* data, std::size_t size, ProofHeader& out,
            std::vector<std::uint64_t>& offsets, ProofError& error)
        : data_(data), size_(size), out_(out), offsets_(offsets), error_(error) {}

    bool run() {
        // out_ refers to the header part of a ProofIndex or ProofFile, so this resets that part
        // alone and leaves the other members of the caller's object as they are.
        out_ = ProofHeader();
        offsets_.clear();
        error_ = ProofError();
        if (size_ < sizeof MAGIC || !std::equal(MAGIC, MAGIC + sizeof MAGIC, data_)) {
            return refuse("magic", "not a proof file: the magic text is missing");
        }
        if (size_ < HEADER_VERSION + 4) {
            return refuse("cut-short", "the file is cut short: " + std::to_string(size_) +
                                           " bytes, the version takes bytes 8 to 11");
        }
        out_.version = read32(data_ + HEADER_VERSION);
        // Both callers expand version 4 before they build a Decoder, which is why the message can
        // name versions 1 to 4 while this test admits three.
        if (out_.version != VERSION_1 && out_.version != VERSION_2 && out_.version != VERSION_3) {
            return refuse("version", "unsupported version " + std::to_string(out_.version) +
                                         " (this checker reads versions 1 to 4)");
        }
        // The smallest file of its version: a header, one record of one line word, a
        // checksum.
        if (size_ < smallestFile(out_.version)) return cutShort(smallestFile(out_.version));
        // From here on body_, not size_, is the end for every bound: the checksum bytes belong to
        // no record. The size test above keeps this subtraction from wrapping.
        body_ = size_ - CHECKSUM_BYTES;
        // Checked before any field is interpreted, so accidental damage is reported as such and
        // not as a strange board or record. The later checks are still needed, because a matching
        // sum says nothing about whether the contents make sense.
        if (fnv1a(FNV_OFFSET, data_, body_) != read64(data_ + body_)) {
            return refuse("checksum", "checksum mismatch: the file is damaged or cut short");
        }
        if (!readBoard() || !readStart()) return false;
        // Set once board and start are valid, so a caller can tell an error in the records from
        // one that leaves the header unusable.
        error_.headerRead = true;
        const std::uint32_t count = read32(data_ + HEADER_COUNT);
        out_.root = read32(data_ + HEADER_ROOT);
        const std::size_t header = out_.layout.header;
        recordBytes_ = out_.layout.record;
        // Every record takes at least recordBytes_, which bounds the count before anything
        // is allocated for it.
        if (count == 0 || count > (body_ - header) / recordBytes_) {
            return refuse("header", "node count " + std::to_string(count) +
                                        " does not fit the file's " + std::to_string(size_) +
                                        " bytes");
        }
        if (out_.root >= count) {
            return refuse("index", "root index " + std::to_string(out_.root) + " out of range (" +
                                       std::to_string(count) + " nodes)");
        }
        // The count is now known to be backed by bytes in the file, so this allocation stays in
        // proportion to the file's size.
        offsets_.resize(count);
        std::size_t at = header;
        // Records vary in length with their entries, so an offset is known only after the record
        // before it has been read. readRecord moves `at` to the start of the next.
        for (std::uint32_t i = 0; i < count; ++i) {
            offsets_[i] = at;
            if (!readRecord(i, at)) return false;
        }
        if (provenanceFlag_ && !readProvenance(at)) return false;
        if (at != body_) {
            return refuse("length",
                          std::to_string(body_ - at) + " bytes follow the last node record");
        }
        // The block is the file's only once the whole file has been read.
        out_.hasProvenance = provenanceFlag_;
        out_.provenance = std::move(provenance_);
        return true;
    }

  private:
    // The one place that fills error_. It returns false so that a check can refuse and leave in
    // one statement; node stays -1 when the fault is not tied to a record.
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

    // Reads the board's shape and derives from it the word counts, the layout and the two masks
    // that readStart and readRecord use, so it must run first. Version 1 has no branch here: its
    // board is whatever a fresh ProofHeader holds.
    bool readBoard() {
        const std::string v = std::to_string(out_.version);
        if (out_.version == VERSION_2) {
            out_.rows = data_[HEADER2_ROWS];
            out_.cols = data_[HEADER2_COLS];
            out_.k = data_[HEADER2_K];
            if (data_[HEADER2_K + 1] != 0) {
                return refuse("header", "the byte after k is not 0");
            }
        } else if (out_.version == VERSION_3) {
            out_.rows = static_cast<int>(readLE(data_ + HEADER3_ROWS, 2));
            out_.cols = static_cast<int>(readLE(data_ + HEADER3_COLS, 2));
            out_.k = static_cast<int>(readLE(data_ + HEADER3_K, 2));
        }
        std::string why;
        // The sides are bounded before makeGeometry is called, so oversized values from the file
        // never reach it.
        if (out_.rows > board::MAX_SIDE || out_.cols > board::MAX_SIDE) {
            return refuse("board", "a board has sides of at most " +
                                       std::to_string(board::MAX_SIDE) + " cells, got " +
                                       std::to_string(out_.rows) + "x" + std::to_string(out_.cols));
        }
        if (!board::makeGeometry(out_.rows, out_.cols, out_.k, out_.board, why)) {
            return refuse("board", why);
        }
        const int cells = out_.board.cells();
        // Version 2 gives each side of the root position a single 64-bit word, as readStart reads
        // it, so the older versions need this bound on the cells.
        if (out_.version != VERSION_3 && cells > NARROW_CELLS) {
            return refuse("board", "a proof of version " + v + " holds boards of at most " +
                                       std::to_string(NARROW_CELLS) + " cells, got " +
                                       out_.board.name());
        }
        out_.lineWords = out_.board.lineWords();
        out_.cellWords = out_.board.cellWords();
        // The widths follow from the board; the header's copies must agree with them, and the
        // derived ones are used from here on.
        if (out_.version == VERSION_3) {
            const int cw = data_[HEADER3_CELL_WORDS], lw = data_[HEADER3_LINE_WORDS];
            if (cw != out_.cellWords || lw != out_.lineWords) {
                return refuse("widths", "the header gives " + std::to_string(cw) +
                                            " cell words and " + std::to_string(lw) +
                                            " line words; version 3 on " + out_.board.name() +
                                            " with k " + std::to_string(out_.k) + " implies " +
                                            std::to_string(out_.cellWords) + " and " +
                                            std::to_string(out_.lineWords));
            }
        }
        out_.layout = layoutOf(out_.version, out_.cellWords, out_.lineWords);
        // run() tested the size for one word per set. A larger board has a longer header, so the
        // size is tested again before readStart reads the sets, and the record count in run() can
        // then subtract the header without wrapping.
        if (body_ < out_.layout.header) {
            return cutShort(out_.layout.header + CHECKSUM_BYTES);
        }
        boardMask_ = out_.board.boardMask();
        lineMask_.fill(0);
        // Sets one bit for each line. With 70 lines, word 0 is full and word 1 has its low 6 bits
        // set; bits outside the mask make a record's live set invalid.
        for (int j = 0; j < out_.board.lineCount(); ++j) {
            lineMask_[static_cast<std::size_t>(j / 64)] |= std::uint64_t{1} << (j % 64);
        }
        return true;
    }

    // Settles the root position. The start is given either by the cells f and g, where a negative
    // g means Breaker has not moved, or, when both are -1 in version 2 or 3, by the two cell sets.
    // When f and g name it, the sets and the side to move must still agree with them.
    bool readStart() {
        const int cells = out_.board.cells();
        out_.f = static_cast<std::int32_t>(read32(data_ + HEADER_F));
        out_.g = static_cast<std::int32_t>(read32(data_ + HEADER_G));
        const auto range = [&] {
            return "start cells out of range: f " + std::to_string(out_.f) + ", g " +
                   std::to_string(out_.g);
        };
        const bool general = out_.version != VERSION_1 && out_.f == -1 && out_.g == -1;
        // g has no lower bound here because a negative value stands for no Breaker cell; f has to
        // be a real cell.
        if (!general && (out_.f < 0 || out_.f >= cells || out_.g >= cells)) {
            return refuse("header", range());
        }
        if (!general) {
            out_.startMaker = bits::single<board::Cells>(out_.f);
            out_.startBreaker = out_.g >= 0 ? bits::single<board::Cells>(out_.g) : 0;
            // With only Maker's f placed it is Breaker's turn; with g placed as well it is
            // Maker's.
            out_.startBreakerToMove = out_.g < 0;
        }
        // Version 1 has no flags and no cell sets, so f and g are the whole start and no
        // provenance can follow.
        if (out_.version == VERSION_1) return true;

        board::Cells maker, breaker;
        std::uint8_t flags;
        if (out_.version == VERSION_2) {
            maker = read64(data_ + HEADER2_MAKER);
            breaker = read64(data_ + HEADER2_BREAKER);
            flags = data_[HEADER2_FLAGS];
            // Unused header bytes must be 0, so that one start has one spelling and a reader does
            // not pass over something it does not understand.
            for (std::size_t at = HEADER2_FLAGS + 1; at < HEADER2_BYTES; ++at) {
                if (data_[at] != 0) {
                    return refuse("header", "the bytes after the flags are not 0");
                }
            }
        } else {
            const int cw = out_.cellWords;
            maker = readCells(data_ + HEADER3_MAKER, cw);
            breaker = readCells(data_ + HEADER3_MAKER + 8 * static_cast<std::size_t>(cw), cw);
            flags = data_[HEADER3_FLAGS];
            for (std::size_t at = HEADER3_FLAGS + 1; at < HEADER3_MAKER; ++at) {
                if (data_[at] != 0) {
                    return refuse("header", "the bytes after the flags are not 0");
                }
            }
        }
        // An unknown bit could change what the file means, so it is refused and not ignored.
        if (flags & ~(FLAG_BREAKER_TO_MOVE | FLAG_MAKER_WINS | FLAG_PROVENANCE)) {
            return refuse("header", "unknown start flag bits");
        }
        const bool breakerToMove = (flags & FLAG_BREAKER_TO_MOVE) != 0;
        out_.makerWins = (flags & FLAG_MAKER_WINS) != 0;
        provenanceFlag_ = (flags & FLAG_PROVENANCE) != 0;
        const auto position = [&] {
            return "maker " + cellSet(maker) + ", breaker " + cellSet(breaker) +
                   (breakerToMove ? ", Breaker to move" : ", Maker to move");
        };
        // Comes before the two kinds of start part ways, so both have their cells checked against
        // the board.
        if ((maker | breaker) & ~boardMask_) {
            return refuse("header", "the root position holds cells off the board");
        }
        if (!general) {
            // g = f: Breaker's cell takes every line through f out of play, so versions 2
            // and 3 name the position as it is played, Breaker on f and Maker owning
            // nothing.
            if (out_.g == out_.f) out_.startMaker = 0;
            if (maker != out_.startMaker || breaker != out_.startBreaker ||
                breakerToMove != out_.startBreakerToMove) {
                return refuse("header", "the root position (" + position() +
                                            ") is not the start f " + std::to_string(out_.f) +
                                            ", g " + std::to_string(out_.g));
            }
            return true;
        }
        if (maker & breaker) {
            return refuse("header", "the root position gives a cell to both sides");
        }
        const int m = bits::memberCount(maker), b = bits::memberCount(breaker);
        // Maker moves first, so Maker has as many cells as Breaker or one more, and with one more
        // it must be Breaker's turn. Three against two passes only with Breaker to move; two
        // against three is refused.
        if ((m != b && m != b + 1) || (m == b + 1 && !breakerToMove)) {
            return refuse("header", "no game reaches the root position (" + position() +
                                        "): Maker moves first");
        }
        for (const board::Cells& line : out_.board.lines) {
            // Nothing of the line is left once Maker's cells are taken out, so Maker owns all of
            // it and the game would be over before the proof starts.
            if (!(line & ~maker)) {
                return refuse("header",
                              "Maker already owns a line in the root position: " + cellSet(line));
            }
        }
        // Stored only after all checks, so a refused general start leaves these fields at their
        // reset values.
        out_.startMaker = maker;
        out_.startBreaker = breaker;
        out_.startBreakerToMove = breakerToMove;
        return true;
    }

    // The provenance block at `at`, right after the last record: its length, then as many
    // bytes of UTF-8 text without NUL. Leaves `at` past it.
    bool readProvenance(std::size_t& at) {
        // run() calls this with `at` no further than body_, so the subtraction cannot wrap. The
        // same holds below, after the length field has been stepped over.
        if (body_ - at < PROVENANCE_LENGTH_BYTES) {
            return refuse("cut-short", "the start flags announce a provenance block, but " +
                                           std::to_string(body_ - at) +
                                           " bytes follow the last node record");
        }
        const std::uint32_t length = read32(data_ + at);
        at += PROVENANCE_LENGTH_BYTES;
        if (length > MAX_PROVENANCE_BYTES) {
            return refuse("header", "the provenance block claims " + std::to_string(length) +
                                        " bytes, more than " +
                                        std::to_string(MAX_PROVENANCE_BYTES));
        }
        if (length > body_ - at) {
            return refuse("cut-short", "the provenance block claims " + std::to_string(length) +
                                           " bytes, " + std::to_string(body_ - at) +
                                           " are left before the checksum");
        }
        const char* text = reinterpret_cast<const char*>(data_ + at);
        if (std::memchr(text, 0, length) != nullptr) {
            return refuse("header", "the provenance text holds a NUL byte");
        }
        if (!cert::validUtf8(text, length)) {
            return refuse("header", "the provenance text is not UTF-8");
        }
        // Kept aside for now: run() moves it into the header only if nothing follows the block.
        provenance_.assign(text, length);
        at += length;
        return true;
    }

    bool badRecord(std::uint32_t i, const char* rule, const std::string& what) {
        return refuse(rule, "node " + std::to_string(i) + ": " + what, i);
    }

    // Gathers the stray bits of all words and tests once. On a board of 9 cells the mask is 0x1ff,
    // so a set with bit 9 gives 0x200 and is refused.
    bool offBoardCells(const std::uint8_t* p) const {
        std::uint64_t bad = 0;
        for (int w = 0; w < out_.cellWords; ++w) {
            bad |= read64(p + 8 * w) & ~boardMask_.w[static_cast<std::size_t>(w)];
        }
        return bad != 0;
    }

    // Checks one record and its entries and moves `at` past both. What it accepts is what
    // decodeProof relies on when it copies without further checks. It tests form only: ranges,
    // flags and indices, not whether the node proves anything.
    bool readRecord(std::uint32_t i, std::size_t& at) {
        // `at` never passes body_, so the subtraction is exact, and all fixed fields of the record
        // can be read once this holds.
        if (body_ - at < recordBytes_) {
            return badRecord(i, "cut-short", "the record runs past the end of the file");
        }
        const Layout& l = out_.layout;
        const std::uint8_t* p = data_ + at;
        const std::uint8_t kind = p[NODE_KIND], flags = p[NODE_FLAGS];
        const std::uint32_t move = static_cast<std::uint32_t>(readLE(p + l.move, l.fieldBytes));
        const int count = static_cast<int>(readLE(p + l.count, l.fieldBytes));
        // The sets are tested here but reported further down, so a record with several faults is
        // named by its kind, flags or move first.
        bool offBoard = offBoardCells(p + l.free) || offBoardCells(p + l.maker) ||
                        offBoardCells(p + l.zone) || offBoardCells(p + l.removed);
        for (int w = 0; w < out_.lineWords; ++w) {
            offBoard |= (read64(p + l.live + 8 * w) & ~lineMask_[static_cast<std::size_t>(w)]) != 0;
        }
        at += recordBytes_;
        const int cells = out_.board.cells();
        // Has to precede the uses of kind below, among them the index into KIND_NAMES.
        if (kind >= KIND_COUNT) {
            return badRecord(i, "record", "unknown kind " + std::to_string(kind));
        }
        // FLAG_PASS has a meaning for one kind alone and counts as unknown on the others.
        const std::uint8_t known = kind == KIND_BREAKER_REPLIES ? (FLAG_BREAKER_TO_MOVE | FLAG_PASS)
                                                                : FLAG_BREAKER_TO_MOVE;
        if (flags & ~known) return badRecord(i, "record", "unknown flag bits");
        // The layout's noMove value means the node has no move; any other value must be a cell.
        if (move != l.noMove && move >= static_cast<std::uint32_t>(cells)) {
            return badRecord(i, "record", "move " + std::to_string(move) + " off the board");
        }
        if (offBoard) {
            return badRecord(i, "record", "a cell or line set holds bits off the board");
        }
        // The kind decides what follows the record: child entries, block entries or nothing. The
        // count is bounded by the board before it is multiplied.
        const bool inner = hasChildEntries(kind);
        std::size_t entryBytes = 0;
        if (inner) {
            if (count > maxChildren(cells)) {
                return badRecord(i, "record", std::to_string(count) + " children");
            }
            entryBytes = CHILD_BYTES;
        } else if (hasBlockEntries(kind)) {
            if (count > maxBlocks(cells)) {
                return badRecord(i, "record", std::to_string(count) + " blocks");
            }
            entryBytes = BLOCK_BYTES;
        } else if (count != 0) {
            return badRecord(i, "record",
                             "a " + std::string(KIND_NAMES[kind]) + " node has no entries");
        }
        // For 3 children this is 3 * CHILD_BYTES. Testing the total once lets the loop below read
        // its entries without a bound for each.
        const std::size_t need = entryBytes * static_cast<std::size_t>(count);
        if (body_ - at < need) {
            return badRecord(i, "cut-short", "the entries run past the end of the file");
        }
        for (int k = 0; k < count; ++k) {
            const std::uint8_t* e = data_ + at + entryBytes * static_cast<std::size_t>(k);
            if (inner) {
                // An entry is one byte for the move and then a 32-bit index. As the index must be
                // below i, record 0 can have no children, the graph has no cycle, and a single
                // forward pass meets each child before its parent.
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
            } else if (e[0] >= cells || e[1] >= cells) {
                return badRecord(i, "record", "a block cell off the board");
            }
        }
        at += need;
        return true;
    }

    const std::uint8_t* data_;
    std::size_t size_;
    ProofHeader& out_;
    std::vector<std::uint64_t>& offsets_;
    ProofError& error_;
    std::size_t body_ = 0;
    bool provenanceFlag_ = false;  // the start flags announce a provenance block
    std::string provenance_;       // its text, once read
    std::size_t recordBytes_ = NODE_BYTES;
    board::Cells boardMask_ = 0;
    LineWords lineMask_{};
};

// Takes errno as a parameter, so its value is fixed before the string work here can change it.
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
        // Never 0: the size is at most the limit here, so at least one byte is asked for, and a
        // read of 0 can only mean the end. With a limit of 100 and 8 bytes held, 93 are asked for,
        // which is one past the limit.
        std::size_t want = std::min(CHUNK, limit + 1 - bytes.size());
        if (!magicSeen) want = std::min(want, sizeof MAGIC - bytes.size());
        if (bytes.capacity() - bytes.size() < want) {
            const std::size_t grown = magicSeen && expected > bytes.capacity()
                                          ? expected
                                          : std::max(bytes.capacity() * 2, bytes.size() + want);
            // The cap still leaves room for `want`, since size plus want is at most limit + 1.
            bytes.reserve(std::min(grown, limit + CHUNK));
        }
        const std::size_t old = bytes.size();
        // The vector is enlarged first so that read() has storage to fill, then cut back to what
        // arrived; a short read is normal and the loop goes on.
        bytes.resize(old + want);
        ssize_t n;
        do {
            n = ::read(fd, bytes.data() + old, want);
        } while (n < 0 && errno == EINTR);
        if (n < 0) {
            // Saved at once, before other calls can overwrite errno.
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

// True for a file of version 4. The size test comes first, so it may be called on any input, even
// an empty one.
bool isCompact(const std::uint8_t* data, std::size_t size) {
    return size >= HEADER_VERSION + 4 && std::equal(MAGIC, MAGIC + sizeof MAGIC, data) &&
           read32(data + HEADER_VERSION) == VERSION_4;
}

// Finds where each record starts without copying the records. For a plain file out.data points
// into the caller's buffer, which must stay alive as long as the index; for a compact one it
// points into the expanded bytes that out.expanded owns.
bool indexProof(const std::uint8_t* data, std::size_t size, ProofIndex& out, ProofError& error) {
    out.expanded.reset();
    out.compact = false;
    if (isCompact(data, size)) {
        out = ProofIndex();
        out.compact = true;
        // The Decoder resets the error only when it runs, and expansion comes before that, so it
        // is cleared here too.
        error = ProofError();
        out.expanded = expandCompact(data, size, error);
        if (out.expanded == nullptr) return false;
        data = out.expanded->data;
        size = out.expanded->size;
    }
    // Set before the Decoder runs and so present even after a refusal; only a true result makes
    // the offsets usable.
    out.data = data;
    return Decoder(data, size, out, out.offsets, error).run();
}

// Decodes into structs that own their data, so nothing in `out` points into `data` afterwards. On
// failure `out` may be partly filled and must not be used.
bool decodeProof(const std::uint8_t* data, std::size_t size, ProofFile& out, ProofError& error) {
    out.nodes.clear();
    out.children.clear();
    out.blocks.clear();
    std::vector<std::uint64_t> offsets;
    // Keeps the expanded bytes alive until the copy is finished, because `data` is redirected into
    // them.
    std::shared_ptr<const ExpandedBytes> expanded;
    if (isCompact(data, size)) {
        error = ProofError();
        expanded = expandCompact(data, size, error);
        if (expanded == nullptr) return false;
        data = expanded->data;
        size = expanded->size;
    }
    // After this succeeds every offset, count and entry is within the file, which is why the loop
    // below has no bounds checks.
    if (!Decoder(data, size, out, offsets, error).run()) return false;
    const Layout& l = out.layout;
    out.nodes.resize(offsets.size());
    for (std::size_t i = 0; i < offsets.size(); ++i) {
        const std::uint8_t* p = data + offsets[i];
        ProofNode& r = out.nodes[i];
        r.kind = p[NODE_KIND];
        r.flags = p[NODE_FLAGS];
        const std::uint32_t move = static_cast<std::uint32_t>(readLE(p + l.move, l.fieldBytes));
        // The layout's all-purpose "no move" value depends on the field's width, so it becomes -1
        // here and users of ProofNode need not know the version.
        r.move = move == l.noMove ? -1 : static_cast<int>(move);
        r.count = static_cast<int>(readLE(p + l.count, l.fieldBytes));
        r.free = readCells(p + l.free, l.cellWords);
        for (int w = 0; w < l.lineWords; ++w) {
            r.live[static_cast<std::size_t>(w)] = read64(p + l.live + 8 * w);
        }
        r.maker = readCells(p + l.maker, l.cellWords);
        r.zone = readCells(p + l.zone, l.cellWords);
        r.removed = readCells(p + l.removed, l.cellWords);
        const std::uint8_t* e = p + l.record;
        // Entries are at most a fifth of the file, so their indices fit 32 bits for any
        // file below 20 GB; larger ones are refused rather than wrapped.
        const std::size_t first = r.hasChildren() ? out.children.size() : out.blocks.size();
        if (first + static_cast<std::size_t>(r.count) > std::numeric_limits<std::uint32_t>::max()) {
            error.rule = "record";
            error.detail = "node " + std::to_string(i) + ": more entries than the reader indexes";
            error.node = static_cast<std::int64_t>(i);
            return false;
        }
        // Entries of all nodes share two flat arrays; a node keeps the index of its first entry
        // and a count. If 5 children are stored already, a node with 3 gets entries 5 and takes
        // places 5 to 7.
        if (r.hasChildren()) {
            r.entries = static_cast<std::uint32_t>(out.children.size());
            for (int k = 0; k < r.count; ++k, e += CHILD_BYTES) {
                out.children.push_back(ProofChild{e[0], read32(e + 1)});
            }
        } else if (r.hasBlocks()) {
            r.entries = static_cast<std::uint32_t>(out.blocks.size());
            for (int k = 0; k < r.count; ++k, e += BLOCK_BYTES) {
                out.blocks.push_back(ProofBlock{e[0], e[1]});
            }
        }
    }
    return true;
}

// For callers that need only a message: the rule and node number are dropped, and `error` is
// untouched on success.
bool decodeProof(const std::uint8_t* data, std::size_t size, ProofFile& out, std::string& error) {
    ProofError e;
    if (decodeProof(data, size, out, e)) return true;
    error = e.detail;
    return false;
}

namespace {

// Opens `path` for reading without blocking on a FIFO that has no writer yet: waits for
// the writer's first byte or its end up to the limit, then reads blocking. -1 with the
// reason when the path cannot be read.
int openForReading(const char* path, struct stat& st, std::string& error,
                   const ReadLimits& limits) {
    // On success the descriptor belongs to the caller, who must close it, and `st` describes the
    // opened file itself and not whatever the path may name later.
    int fd;
    do {
        fd = ::open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        error = systemError("cannot open", errno);
        return -1;
    }
    bool ok = ::fstat(fd, &st) == 0;
    if (!ok) error = systemError("cannot read", errno);
    if (ok && S_ISFIFO(st.st_mode)) {
        // Opened without blocking, a FIFO reads as ended until a writer comes; a writer
        // already waiting to open it comes at once. Wait for its first byte or its end.
        pollfd p{fd, POLLIN, 0};
        // Only a FIFO is waited for. A result of 0 means the time ran out; a writer that closed
        // without sending counts as an event, and the later read then simply finds the end.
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
        // O_NONBLOCK was wanted for the open alone. Left on, a slow writer would make read() fail
        // with EAGAIN, which the read loops treat as an error.
        const int flags = ::fcntl(fd, F_GETFL);
        ok = flags >= 0 && ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) == 0;
        if (!ok) error = systemError("cannot read", errno);
    }
    if (!ok) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Reads up to n bytes, fewer only at the end; -1 on an error.
ssize_t readFully(int fd, std::uint8_t* p, std::size_t n) {
    // A pipe may hand over a few bytes at a time, so one read() is not enough; after this loop a
    // count below n does mean the end of input.
    std::size_t done = 0;
    while (done < n) {
        const ssize_t r = ::read(fd, p + done, n - done);
        if (r < 0 && errno == EINTR) continue;
        if (r < 0) return -1;
        if (r == 0) break;
        done += static_cast<std::size_t>(r);
    }
    return static_cast<ssize_t>(done);
}

bool writeFully(int fd, const std::uint8_t* p, std::size_t n) {
    while (n > 0) {
        const ssize_t w = ::write(fd, p, n);
        if (w < 0 && errno == EINTR) continue;
        // A write of 0 bytes counts as a failure, as retrying it could loop forever.
        if (w <= 0) return false;
        p += w;
        n -= static_cast<std::size_t>(w);
    }
    return true;
}

}  // namespace

MappedProof::~MappedProof() {
    release();
}

// The bytes live either in map_ or in small_. munmap needs the mapped length, so size_ must match
// map_ until this point. May be called repeatedly: everything is empty afterwards.
void MappedProof::release() {
    if (map_ != nullptr) ::munmap(map_, size_);
    map_ = nullptr;
    size_ = 0;
    small_.clear();
}

bool MappedProof::open(const char* path, std::string& error, const ReadLimits& limits,
                       const std::string& spoolDir) {
    // An object can be opened again; whatever it held goes first, so pointers into the earlier
    // bytes become invalid even if this open fails.
    release();
    struct stat st;
    const int fd = openForReading(path, st, error, limits);
    if (fd < 0) return false;
    int mapped = -1;  // the descriptor whose bytes are mapped
    std::size_t size = 0;
    bool ok = true;
    if (S_ISREG(st.st_mode)) {
        // A regular file is read, not mapped: another process may cut it short while it
        // is checked, which a mapping would meet as a fault. Its real size bounds what is
        // read, whatever its header claims.
        ::close(fd);
        // Opens the path a second time, now for reading into small_. A failure there leaves small_
        // empty, so size_ becomes 0.
        const bool read = readProofBytes(path, small_, error, limits);
        size_ = small_.size();
        return read;
    }
    {
        // The magic text first: a stream without it is refused without copying it.
        small_.resize(sizeof MAGIC);
        const ssize_t n = readFully(fd, small_.data(), small_.size());
        if (n < 0) {
            error = systemError("cannot read", errno);
            ok = false;
        } else {
            small_.resize(static_cast<std::size_t>(n));
            size_ = small_.size();
            // Returns true with the few bytes held, so that the caller's decoding step refuses
            // them by the magic rule and the rest of the stream is not waited for.
            if (size_ < sizeof MAGIC || !std::equal(MAGIC, MAGIC + sizeof MAGIC, small_.begin())) {
                ::close(fd);
                return true;
            }
        }
        if (ok) {
            const char* tmp = std::getenv("TMPDIR");
            // The spool folder is the caller's if given, else TMPDIR if set and not empty, else
            // /tmp.
            const std::string dir = !spoolDir.empty()        ? spoolDir
                                    : tmp != nullptr && *tmp ? std::string(tmp)
                                                             : std::string("/tmp");
            std::string name = dir + "/.mbcheck-stream-XXXXXX";
            // mkstemp writes the chosen name over the XXXXXX, so it needs a writable array ending
            // in a NUL. The name is removed right after creation; the open descriptor keeps the
            // file usable and its space is released even if the process dies.
            std::vector<char> buf(name.begin(), name.end());
            buf.push_back('\0');
            mapped = ::mkstemp(buf.data());
            if (mapped < 0) {
                error = "cannot copy the stream: " +
                        systemError(("cannot create a file in " + dir).c_str(), errno);
                ok = false;
            } else {
                ::unlink(buf.data());
            }
        }
        if (ok) {
            std::vector<std::uint8_t> chunk(std::size_t{1} << 20);
            size = small_.size();
            // The magic bytes have already been taken from the stream and cannot be read again, so
            // they go into the copy first and are counted in `size`.
            ok = writeFully(mapped, small_.data(), small_.size());
            while (ok) {
                const ssize_t n = readFully(fd, chunk.data(), chunk.size());
                if (n < 0) {
                    error = systemError("cannot read", errno);
                    ok = false;
                    break;
                }
                if (n == 0) break;
                if (!writeFully(mapped, chunk.data(), static_cast<std::size_t>(n))) ok = false;
                size += static_cast<std::size_t>(n);
            }
            if (!ok && error.empty()) {
                error = systemError("cannot copy the stream", errno);
            }
        }
        // The magic bytes are in the copy now. Emptying both members also leaves the object empty
        // if the copy or the mapping failed.
        small_.clear();
        size_ = 0;
    }
    if (ok && size > 0) {
        // The mapping holds its own reference to the unlinked file, so it survives closing the
        // descriptor below, and the system can page the copy in and out without it filling the
        // heap.
        void* m = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, mapped, 0);
        if (m == MAP_FAILED) {
            error = systemError("cannot read", errno);
            ok = false;
        } else {
            // Set together and only on success, because release() unmaps exactly this pair.
            map_ = static_cast<std::uint8_t*>(m);
            size_ = size;
            ::madvise(m, size, MADV_SEQUENTIAL);
        }
    }
    if (mapped >= 0 && mapped != fd) ::close(mapped);
    ::close(fd);
    return ok;
}

// Reads a whole input into memory. A regular file is bounded by its own size, anything else by
// limits.streamBytes. On failure `bytes` is empty; on success it may still be something other than
// a proof.
bool readProofBytes(const char* path, std::vector<std::uint8_t>& bytes, std::string& error,
                    const ReadLimits& limits) {
    bytes.clear();
    // Not blocking on open: a FIFO without a writer would otherwise wait for one forever.
    struct stat st;
    const int fd = openForReading(path, st, error, limits);
    if (fd < 0) return false;
    bool ok = true;
    if (ok) {
        try {
            if (S_ISREG(st.st_mode)) {
                // A regular file is read up to its real size; bytes past the size seen
                // (a file growing while read) are left out.
                const std::size_t size = static_cast<std::size_t>(st.st_size);
                // For a file of 1000 bytes the limit is 1000 and room for 1001 is reserved, so the
                // extra byte that would reveal growth needs no reallocation. A file that shrank
                // just ends early, and the Decoder then judges what is left.
                ok = readInto(fd, bytes, size, size + 1, error);
                if (ok && bytes.size() > size) bytes.resize(size);
            } else {
                ok = readInto(fd, bytes, limits.streamBytes, 0, error);
                // readInto stops one byte past the limit, so a longer stream is refused and not
                // silently cut, while one of exactly the limit is accepted.
                if (ok && bytes.size() > limits.streamBytes) {
                    ok = false;
                    error = "the stream runs past " + std::to_string(limits.streamBytes) +
                            " bytes, the most read from anything but a regular file";
                }
            }
        } catch (const std::bad_alloc&) {
            // Growing the vector is what can throw. It is caught here so that the descriptor is
            // still closed and the caller gets an ordinary error.
            ok = false;
            error = "out of memory while reading " + std::to_string(bytes.size()) + " bytes";
        }
    }
    ::close(fd);
    // A partial read is dropped and its memory handed back, which matters most after running out
    // of it.
    if (!ok) {
        bytes.clear();
        bytes.shrink_to_fit();
    }
    return ok;
}

}  // namespace proof_format
