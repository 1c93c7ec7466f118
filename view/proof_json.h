// The proof as one JSON object (docs/proof-json.md): the board with its cells and lines,
// the start, the root and every node with its kind, side to move, position, zone and
// entries. Written node by node, so memory stays that of the decoded proof.
#pragma once

#include <ostream>

#include "load.h"

namespace view {

void writeProofJson(const LoadedProof& proof, std::ostream& out);

}  // namespace view
