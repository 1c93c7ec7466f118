// Cutting a sub-proof out of a proof: the records reached from one node, as a proof file
// of its own whose start is that node's position. The split tests make the sub-proofs of
// a frontier this way from one proof of the whole start.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "cells.h"
#include "reader.h"

namespace split {

// Writes the records of `file` reached from record `node` (in their order, indices moved)
// as a version 2 file for the board of `file` with root position `start`, into `bytes`,
// with a provenance naming this toolset and the record it was cut at.
// Whether `start` really is that node's position is for the checker to say.
void extractSubproof(const proof_format::ProofFile& file, std::uint32_t node,
                     const board::Position& start, std::vector<std::uint8_t>& bytes);

}  // namespace split
