// The proof as one self-contained page: the page's own HTML, style and script (embedded at
// build time) with the proof packed into it, so it opens from a file with no network.
//
// The packed proof holds per node only what the walk cannot derive: kind and side to move
// (one byte), the entry count (one byte) and the zone (eight bytes); per child its move and
// index, per block its two cells. The page derives every position from the root's by the
// moves and the checker's reduction, which the checker has confirmed on every edge.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "load.h"

namespace view {

// The binary part, little-endian: zones (two 32-bit words a node, low word first), child
// indices (32 bits each), kind bytes (the kind, 0 to 9, | KIND_BREAKER_TO_MOVE when Breaker
// is to move, | KIND_PASS on a breaker_replies node whose first child is Breaker's pass),
// entry counts, child moves, block cells (two bytes a block). Entries follow node order.
constexpr std::uint8_t KIND_BREAKER_TO_MOVE = 16;
constexpr std::uint8_t KIND_PASS = 32;
std::vector<std::uint8_t> packProof(const LoadedProof& proof);

std::string base64(const std::vector<std::uint8_t>& bytes);

// The whole page. `name` (the proof file's name) appears in its title.
std::string proofPage(const LoadedProof& proof, const std::string& name);

}  // namespace view
