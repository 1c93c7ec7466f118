// Reading a proof file into memory: the one reader that mbcheck, mbview and the tools
// share. It decodes and bounds-checks the layout (docs/proof-format.md) of version 1 and
// version 2 files of boards of up to 64 cells and version 3 files of any board of up to
// 256 cells; whether the nodes form a proof is the checker's business.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "format.h"
#include "geometry.h"
#include "record.h"

namespace proof_format {

// The line sets of a record: as wide as any board's (16x16 with k = 2 has 930 lines).
constexpr int MAX_LINE_WORDS = cert::MAX_LINE_WORDS;
using LineWords = cert::LineWords;

// One node record, of any version. `entries` indexes ProofFile::children (inner nodes) or
// ProofFile::blocks (pairing terminals), `count` of them from there.
struct ProofNode {
    std::uint8_t kind = 0;
    std::uint8_t flags = 0;
    int move = -1;  // -1: the record's move field says "no move"
    int count = 0;
    board::Cells free = 0, maker = 0, zone = 0, removed = 0;
    LineWords live{};  // the first lineWords words are used, the others stay 0
    std::uint32_t entries = 0;

    bool breakerToMove() const { return (flags & FLAG_BREAKER_TO_MOVE) != 0; }
    bool hasChildren() const { return hasChildEntries(kind); }
    bool hasBlocks() const { return hasBlockEntries(kind); }
    // A breaker_replies record whose first child is Breaker's pass.
    bool hasPass() const { return (flags & FLAG_PASS) != 0; }
};
struct ProofChild {
    int move = 0;
    std::uint32_t node = 0;
};
struct ProofBlock {
    std::uint8_t a = 0, b = 0;
};

// What a file's header states, as the reader confirmed it.
struct ProofHeader {
    std::uint32_t version = 0;
    int rows = 7, cols = 7, k = 5;  // version 1: always 7x7, k = 5
    int lineWords = 1;
    int cellWords = 1;      // the board's cell words: 1 in versions 1 and 2
    board::Geometry board;  // the geometry of rows x cols with lines of k
    Layout layout;          // where the version's fields lie for this board
    std::int32_t f = -1, g = -1;
    // The root position. Version 1 derives it from f and g: Maker on f, Breaker on g when
    // g is a cell (the two coincide in the start f = g), Breaker to move when g is not.
    board::Cells startMaker = 0, startBreaker = 0;
    bool startBreakerToMove = false;
    // The start flags hold FLAG_MAKER_WINS: the file claims Maker's win (versions 2 and 3).
    bool makerWins = false;
    std::uint32_t root = 0;
    // The start flags hold FLAG_PROVENANCE and the reader accepted the file (a refused
    // file has none, whatever it holds): the block's text, UTF-8 without NUL,
    // at most MAX_PROVENANCE_BYTES. It names what wrote the file and plays no part in the
    // proof.
    bool hasProvenance = false;
    std::string provenance;

    // A version 2 or 3 file whose start is a position rather than f (and g).
    bool startIsPosition() const { return f < 0; }
};

// A decoded file: every record and entry.
struct ProofFile : ProofHeader {
    std::vector<ProofNode> nodes;
    std::vector<ProofChild> children;
    std::vector<ProofBlock> blocks;
};

// A file read in place: its header and where each record starts in `data` (which the
// caller keeps). Every record has passed the reader's checks, so its fields can be read
// at data + offsets[i] without further bounds checks: 8 bytes per record besides the file.
// A version 4 file is read as the version 2 or 3 file it expands to (cert/compact.h):
// `data` then points into `expanded`, which the index holds, and `version` is the
// expansion's; `compact` says the bytes given were version 4.
struct ProofError;
struct ExpandedBytes {
    virtual ~ExpandedBytes() = default;
    const std::uint8_t* data = nullptr;
    std::size_t size = 0;
};
struct ProofIndex : ProofHeader {
    const std::uint8_t* data = nullptr;
    std::vector<std::uint64_t> offsets;
    std::shared_ptr<const ExpandedBytes> expanded;
    bool compact = false;
};

// The bytes `data` expands to when it is a version 4 file: into a temporary file made in
// $TMPDIR (else /tmp) under a fresh name and unlinked at once, then mapped (so memory is
// the kernel's pages, not the process's), or into memory when no such file can be made.
// Null with the reason in `error` when it is not a well-formed version 4 file.
std::shared_ptr<const ExpandedBytes> expandCompact(const std::uint8_t* data, std::size_t size,
                                                   ProofError& error);
// Whether `data` holds the magic text and version 4.
bool isCompact(const std::uint8_t* data, std::size_t size);

// Why bytes are not a proof file. `rule` names the test that refused them (the names of
// docs/proof-format.md: magic, cut-short, version, checksum, board, widths, header, index,
// record, length), `node` the record concerned or -1. `headerRead` says that the board and the
// start passed their checks, so the ProofFile's version, board, f, g and start hold them.
struct ProofError {
    std::string rule;
    std::string detail;
    std::int64_t node = -1;
    bool headerRead = false;
};

// Decodes `size` bytes. False with the reason when the bytes are not a proof file: wrong
// magic text (checked first), unknown version, a board out of range, widths the version
// does not imply, cut short, bad checksum, an entry count, cell or index out of range.
// Memory grows with `size` (about six times the file), never with what the header claims;
// nothing outside data[0, size) is read.
bool decodeProof(const std::uint8_t* data, std::size_t size, ProofFile& out, ProofError& error);
// The same checks, keeping the records in place: 8 bytes per record. `data` must outlive
// `out`.
bool indexProof(const std::uint8_t* data, std::size_t size, ProofIndex& out, ProofError& error);
// The same, with only the reason's text.
bool decodeProof(const std::uint8_t* data, std::size_t size, ProofFile& out, std::string& error);

// How much readProofBytes takes from anything but a regular file.
constexpr std::size_t MAX_STREAM_BYTES = std::size_t{1} << 30;
// How long it waits for a FIFO's writer: the first byte, or the end of the stream.
constexpr int FIFO_WAIT_MS = 3000;
struct ReadLimits {
    std::size_t streamBytes = MAX_STREAM_BYTES;
    int fifoWaitMs = FIFO_WAIT_MS;
};

// Reads a whole file (or stream) into `bytes` with bounded memory: a regular file is read
// up to its real size (whatever its header claims), a stream (a pipe, a FIFO, a device)
// is refused past `limits.streamBytes`, and reading stops as soon as the first 8 bytes
// show that the magic text is missing (decodeProof then names it). A FIFO is opened
// without waiting for a writer; when nothing arrives within `limits.fifoWaitMs` it is
// refused. Memory stays within twice the bytes read. False with the reason ("cannot
// open: ...", "cannot read: ...", a stream too long, no writer, out of memory) when no
// bytes can be handed to decodeProof.
bool readProofBytes(const char* path, std::vector<std::uint8_t>& bytes, std::string& error,
                    const ReadLimits& limits = ReadLimits());

// The bytes of a proof file held for reading in place: a regular file is read whole (up to
// its real size, as readProofBytes reads it); anything else (a pipe, a FIFO, a device) is
// copied as it arrives into a temporary file, made under a fresh name in `spoolDir` and
// unlinked at once, which is then mapped (no other process reaches it), so a stream of any
// length is read, bounded by the disk and not by memory: the mapped pages are the kernel's
// to drop and read again. The magic text is checked as soon as its 8 bytes arrive, and
// a stream without it is not copied further. A FIFO waits for its writer as
// readProofBytes does.
class MappedProof {
  public:
    MappedProof() = default;
    ~MappedProof();
    MappedProof(const MappedProof&) = delete;
    MappedProof& operator=(const MappedProof&) = delete;

    // False with the reason ("cannot open: ...", "cannot read: ...", "cannot copy the
    // stream: ...", no writer) when no bytes can be handed to the reader.
    bool open(const char* path, std::string& error, const ReadLimits& limits = ReadLimits(),
              const std::string& spoolDir = "");
    const std::uint8_t* data() const { return map_ != nullptr ? map_ : small_.data(); }
    std::size_t size() const { return size_; }

  private:
    void release();
    std::uint8_t* map_ = nullptr;
    std::size_t size_ = 0;
    std::vector<std::uint8_t> small_;  // a stream that ended (or lost its magic) early
};

}  // namespace proof_format
