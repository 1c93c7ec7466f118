/*
 * Turns positions and entries into the bytes of a store's keys and values and back, and packs
 * proofs with zstd. Each encoder fixes a layout that its decoder reads by offset, so the two have
 * to change together. Decoding distrusts its input: sizes, versions, ranges and the value's
 * checksum are tested before a result is accepted. A decoded entry still holds its proof packed or
 * as a reference; decompressProof is the separate step that unpacks an inline one.
 */
#include "entry.h"

#include <zstd.h>

#include "format.h"

namespace store {

namespace {

// Writes the low byte first, whatever the machine's byte order: 258 in two bytes becomes 2, 1.
// Bits above the given number of bytes are dropped.
void put(std::vector<std::uint8_t>& out, std::uint64_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

void putCells(std::vector<std::uint8_t>& out, const board::Geometry& g, const board::Cells& s) {
    for (int w = 0; w < g.cellWords(); ++w) put(out, s.w[static_cast<std::size_t>(w)], 8);
}

board::Cells getCells(const board::Geometry& g, const std::uint8_t* p) {
    board::Cells s = 0;
    for (int w = 0; w < g.cellWords(); ++w)
        s.w[static_cast<std::size_t>(w)] = proof_format::readLE(p + 8 * w, 8);
    return s;
}

}  // namespace

// Two cell sets of 8 bytes per word follow the fixed part, hence 16 for each cell word.
std::size_t keyBytes(const board::Geometry& g) {
    return KEY_FIXED + 16 * static_cast<std::size_t>(g.cellWords());
}

// Equal boards and positions give equal bytes, which a lookup by key relies on. The position is
// written as given; mapping it to its canonical form is not done here. On board 7x7 with k 5, the
// bytes after the version are 7, 0, 7, 0, 5, 0.
std::vector<std::uint8_t> encodeKey(const board::Geometry& g, const board::Position& p) {
    std::vector<std::uint8_t> out;
    out.reserve(keyBytes(g));
    out.push_back(KEY_VERSION);
    put(out, static_cast<std::uint64_t>(g.rows), 2);
    put(out, static_cast<std::uint64_t>(g.cols), 2);
    put(out, static_cast<std::uint64_t>(g.k), 2);
    out.push_back(p.breakerToMove ? 1 : 0);
    out.push_back(static_cast<std::uint8_t>(g.cellWords()));
    putCells(out, g, p.maker);
    putCells(out, g, p.breaker);
    return out;
}

// On failure g and p may already have been overwritten, so a caller should use them only after
// true.
bool decodeKey(const std::uint8_t* data, std::size_t size, board::Geometry& g, board::Position& p,
               std::string& error) {
    if (size < KEY_FIXED) {
        error = "a key of " + std::to_string(size) + " bytes";
        return false;
    }
    if (data[0] != KEY_VERSION) {
        error = "key version " + std::to_string(data[0]);
        return false;
    }
    const int rows = static_cast<int>(proof_format::readLE(data + 1, 2));
    const int cols = static_cast<int>(proof_format::readLE(data + 3, 2));
    const int k = static_cast<int>(proof_format::readLE(data + 5, 2));
    // The geometry has to exist before the checks below, because the number of cell words, and so
    // the expected size, follows from the board.
    if (!board::makeGeometry(rows, cols, k, g, error)) return false;
    if (data[7] > 1) {
        error = "key flags " + std::to_string(data[7]);
        return false;
    }
    // The exact size is settled before the cells are read, which keeps both getCells calls inside
    // the key.
    if (data[8] != g.cellWords() || size != keyBytes(g)) {
        error = "a key of " + std::to_string(size) + " bytes and " + std::to_string(data[8]) +
                " cell words on board " + g.name();
        return false;
    }
    p.breakerToMove = data[7] == 1;
    p.maker = getCells(g, data + KEY_FIXED);
    p.breaker = getCells(g, data + KEY_FIXED + 8 * static_cast<std::size_t>(g.cellWords()));
    if (!bits::within(p.maker | p.breaker, g.cells()) || (p.maker & p.breaker)) {
        error = "a key whose cells lie off the board or are both sides'";
        return false;
    }
    return true;
}

// The 32 bytes are 4 single bytes, 8 for the calls, 8 for the proof's size, 4 for the payload's
// length and 8 for the checksum; the zone adds 8 per cell word.
std::size_t valueOverhead(const board::Geometry& g) {
    return 32 + 8 * static_cast<std::size_t>(g.cellWords());
}

std::vector<std::uint8_t> encodeValue(const board::Geometry& g, const Entry& e) {
    std::vector<std::uint8_t> out;
    out.reserve(valueOverhead(g) + e.payload.size());
    out.push_back(VALUE_VERSION);
    out.push_back(static_cast<std::uint8_t>(e.winner));
    out.push_back(static_cast<std::uint8_t>(e.holding));
    out.push_back(0);
    put(out, e.calls, 8);
    putCells(out, g, e.zone);
    put(out, e.proofBytes, 8);
    put(out, e.payload.size(), 4);
    out.insert(out.end(), e.payload.begin(), e.payload.end());
    // The checksum covers everything before it, so it has to be appended last.
    put(out, proof_format::fnv1a(proof_format::FNV_OFFSET, out.data(), out.size()), 8);
    return out;
}

// Fills a local entry and moves it to e at the very end, so e is unchanged on failure.
bool decodeValue(const board::Geometry& g, const std::uint8_t* data, std::size_t size, Entry& e,
                 std::string& error) {
    const std::size_t fixed = valueOverhead(g);
    if (size < fixed) {
        error = "a value of " + std::to_string(size) + " bytes, below the " +
                std::to_string(fixed) + " of its layout";
        return false;
    }
    // Tested before the fields, so that damage is reported as such and not as an odd version or
    // range. The size test above guarantees the 8 bytes read here.
    if (proof_format::fnv1a(proof_format::FNV_OFFSET, data, size - 8) !=
        proof_format::readLE(data + size - 8, 8)) {
        error = "the value's checksum does not match";
        return false;
    }
    if (data[0] != VALUE_VERSION) {
        error = "value version " + std::to_string(data[0]);
        return false;
    }
    if (data[1] > 1 || data[2] > 1 || data[3] != 0) {
        error = "a value's winner, holding or zero byte out of range";
        return false;
    }
    // The zone starts after the 4 single bytes and the 8 of the calls. With one cell word it ends
    // at 20, the payload's length stands at 28 and the payload starts at 32.
    const std::size_t zoneAt = 12;
    const std::size_t afterZone = zoneAt + 8 * static_cast<std::size_t>(g.cellWords());
    Entry out;
    out.winner = static_cast<Winner>(data[1]);
    out.holding = static_cast<ProofHolding>(data[2]);
    out.calls = proof_format::readLE(data + 4, 8);
    out.zone = getCells(g, data + zoneAt);
    out.proofBytes = proof_format::readLE(data + afterZone, 8);
    const std::uint64_t payload = proof_format::readLE(data + afterZone + 8, 4);
    if (!bits::within(out.zone, g.cells())) {
        error = "a zone cell off the board";
        return false;
    }
    if (payload != size - fixed) {
        error = "a payload of " + std::to_string(payload) + " bytes in a value holding " +
                std::to_string(size - fixed);
        return false;
    }
    // The limit matters because decompressProof allocates this many bytes. A reference has to
    // state 0, and an inline proof more than 0.
    if (out.proofBytes > MAX_PROOF_BYTES ||
        (out.holding == ProofHolding::reference ? out.proofBytes != 0 : out.proofBytes == 0)) {
        error = "a proof of " + std::to_string(out.proofBytes) + " bytes";
        return false;
    }
    if (payload == 0) {
        error = "an empty payload";
        return false;
    }
    const std::uint8_t* from = data + afterZone + 12;
    if (out.holding == ProofHolding::reference) {
        // A square board has 8 symmetries; any other rectangle has 4, as quarter turns and
        // diagonal flips would swap its sides.
        const int symmetries = g.rows == g.cols ? 8 : 4;
        bool zero = false;
        // The first payload byte is the symmetry and the rest is the path, so the scan starts at
        // 1: symmetry 0 is valid, a zero byte within the path is not.
        for (std::size_t i = 1; i < payload; ++i) zero = zero || from[i] == 0;
        if (payload < 2 || from[0] >= symmetries || zero) {
            error = "a reference without a path or with symmetry " + std::to_string(from[0]);
            return false;
        }
    }
    out.payload.assign(from, from + payload);
    e = std::move(out);
    return true;
}

bool compressProof(const std::uint8_t* data, std::size_t size, int level,
                   std::vector<std::uint8_t>& out, std::string& error) {
    // Sized for the worst case, so that data which does not shrink still fits; cut to the real
    // length below.
    out.resize(ZSTD_compressBound(size));
    const std::size_t n = ZSTD_compress(out.data(), out.size(), data, size, level);
    if (ZSTD_isError(n)) {
        error = std::string("zstd: ") + ZSTD_getErrorName(n);
        return false;
    }
    out.resize(n);
    return true;
}

bool decompressProof(const Entry& e, std::vector<std::uint8_t>& out, std::string& error) {
    if (e.holding != ProofHolding::inline_zstd) {
        error = "the entry references its proof";
        return false;
    }
    // The size in the frame has to agree with the entry's before the output is allocated.
    const unsigned long long stated = ZSTD_getFrameContentSize(e.payload.data(), e.payload.size());
    if (stated == ZSTD_CONTENTSIZE_ERROR || stated == ZSTD_CONTENTSIZE_UNKNOWN ||
        stated != e.proofBytes) {
        error = "the stored proof's frame does not state its " + std::to_string(e.proofBytes) +
                " bytes";
        return false;
    }
    // This measures the first frame only, so extra bytes after it make the sizes differ; so does
    // an error code, which is no possible payload size.
    if (ZSTD_findFrameCompressedSize(e.payload.data(), e.payload.size()) != e.payload.size()) {
        error = "the stored proof is not one whole zstd frame";
        return false;
    }
    out.resize(static_cast<std::size_t>(e.proofBytes));
    const std::size_t n =
        ZSTD_decompress(out.data(), out.size(), e.payload.data(), e.payload.size());
    if (ZSTD_isError(n) || n != out.size()) {
        error = std::string("the stored proof does not decompress: ") +
                (ZSTD_isError(n) ? ZSTD_getErrorName(n) : "short");
        return false;
    }
    return true;
}

}  // namespace store
