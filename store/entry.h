// The bytes of a store entry: the key that names a proved position and the value that says
// what was proved. Both layouts are fixed (docs/store.md) and little-endian, so stores of
// different machines merge byte for byte. Every value read is hostile: decodeValue checks
// every length against the bytes present before using it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "cells.h"
#include "geometry.h"

namespace store {

// Key: key version (1 byte), rows, columns, k (2 bytes each), flags (bit 0: Breaker to
// move), the board's cell words C (1 byte each), then Maker's and Breaker's cells, 8 bytes
// per cell word each: 9 + 16 C bytes, 25 on a board of up to 64 cells.
constexpr std::uint8_t KEY_VERSION = 1;
constexpr std::size_t KEY_FIXED = 9;
std::size_t keyBytes(const board::Geometry& g);
std::vector<std::uint8_t> encodeKey(const board::Geometry& g, const board::Position& p);
// Reads a key back; false with a message when it is not one (a wrong length, version,
// board, flag or a cell off the board). `g` receives the board with its lines.
bool decodeKey(const std::uint8_t* data, std::size_t size, board::Geometry& g, board::Position& p,
               std::string& error);

enum class Winner : std::uint8_t { breaker = 0, maker = 1 };

// How the proof is held: the proof file itself, zstd-compressed, or a reference to a proof
// file outside the store (a path the caller resolves, for instance a job's proof in the
// run's folder).
enum class ProofHolding : std::uint8_t { inline_zstd = 0, reference = 1 };

// The most bytes a stored proof may expand to: decompression never allocates more.
constexpr std::uint64_t MAX_PROOF_BYTES = std::uint64_t{1} << 32;

// What the store knows of a canonical position. Everything is in canonical orientation.
struct Entry {
    Winner winner = Winner::breaker;
    // The proof's relevance zone (empty for a Maker win, whose proof has none).
    board::Cells zone = 0;
    // The search calls the proof cost, as its prover reported them.
    std::uint64_t calls = 0;
    ProofHolding holding = ProofHolding::inline_zstd;
    // The proof file's size once decompressed (inline), 0 for a reference.
    std::uint64_t proofBytes = 0;
    // The zstd frame (inline), or for a reference one byte, the symmetry that carries the
    // referenced proof's position onto the canonical one, then the file's path.
    std::vector<std::uint8_t> payload;

    int referenceSymmetry() const { return payload.empty() ? 0 : payload[0]; }
    std::string referencePath() const {
        return payload.size() < 2 ? std::string() : std::string(payload.begin() + 1, payload.end());
    }
};

// Value: value version (1 byte), winner, holding, a zero byte, calls (8 bytes), the zone (8
// bytes per cell word of the key's board), the proof's decompressed bytes (8), the payload's
// length (4) and the payload, then the 64-bit FNV-1a hash of everything before it: 32 + 8 C
// bytes besides the payload.
constexpr std::uint8_t VALUE_VERSION = 1;
std::size_t valueOverhead(const board::Geometry& g);
std::vector<std::uint8_t> encodeValue(const board::Geometry& g, const Entry& e);
// False with a message for anything but a value of board g's layout: its length, version,
// winner, holding, a zone cell off the board, a payload whose length disagrees with the
// bytes present, a proof larger than MAX_PROOF_BYTES, a reference without a path, with a
// zero byte in it or with a symmetry the board lacks, a damaged checksum.
bool decodeValue(const board::Geometry& g, const std::uint8_t* data, std::size_t size, Entry& e,
                 std::string& error);

// zstd at `level` (3 by default: about a third of a proof's bytes in tens of milliseconds per
// megabyte).
bool compressProof(const std::uint8_t* data, std::size_t size, int level,
                   std::vector<std::uint8_t>& out, std::string& error);
// Decompresses an inline entry's proof: exactly e.proofBytes bytes, one frame, refused when
// the frame says otherwise or is damaged.
bool decompressProof(const Entry& e, std::vector<std::uint8_t>& out, std::string& error);

}  // namespace store
