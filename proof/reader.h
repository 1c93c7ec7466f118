// Reading a proof file into memory: the one reader that mbcheck, mbview and the tools
// share. It decodes and bounds-checks the layout (docs/proof-format.md) of version 1 and
// version 2 files; whether the nodes form a proof is the checker's business.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace proof_format {

// One node record. `entries` indexes children (inner nodes) or blocks (pairing
// terminals), `count` of them.
struct ProofNode {
    std::uint8_t kind = 0;
    std::uint8_t flags = 0;
    std::uint8_t move = 255;
    std::uint8_t count = 0;
    std::uint64_t free = 0, maker = 0, zone = 0, removed = 0;
    std::array<std::uint64_t, 4> live{};  // the first lineWords words are used
    std::uint32_t entries = 0;
};
struct ProofChild {
    std::uint8_t move = 0;
    std::uint32_t node = 0;
};
struct ProofBlock {
    std::uint8_t a = 0, b = 0;
};

struct ProofFile {
    std::uint32_t version = 0;
    int rows = 7, cols = 7, k = 5;  // version 1: always 7x7, k = 5
    int lineWords = 1;
    std::int32_t f = -1, g = -1;
    // The root position (version 1: derived from f and g).
    std::uint64_t startMaker = 0, startBreaker = 0;
    bool startBreakerToMove = false;
    std::uint32_t root = 0;
    std::vector<ProofNode> nodes;
    std::vector<ProofChild> children;
    std::vector<ProofBlock> blocks;
};

// Decodes `size` bytes. False with the reason in `error` when the bytes are not a proof
// file: wrong magic text (checked first), unknown version, a board out of range, cut
// short, bad checksum, an entry count or index out of range. Memory grows with `size`,
// never with what the header claims.
bool decodeProof(const std::uint8_t* data, std::size_t size, ProofFile& out, std::string& error);

// Reads a whole file (or stream) into `bytes` with bounded memory: a regular file is read
// up to its real size, a stream (a pipe, a device) is refused past MAX_STREAM_BYTES, and
// the magic text is checked as soon as its bytes arrive. False with the reason.
constexpr std::size_t MAX_STREAM_BYTES = std::size_t{1} << 30;
bool readProofBytes(const char* path, std::vector<std::uint8_t>& bytes, std::string& error);

}  // namespace proof_format
