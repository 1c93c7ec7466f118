// Writes a recorded proof as a proof file (see docs/proof-format.md): the
// nodes reached from the root through the children each record keeps (the winning child
// of an OR node, every searched child of an AND node), children before parents. The
// writer reads the proof through cert::RecordSource alone, so any search that records
// its Breaker wins in that form gets certificates.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "byte_sink.h"
#include "format.h"
#include "geometry.h"
#include "record.h"

// What a proof file's header states besides the nodes: the board and the root position.
struct ProofStart {
    const board::Geometry* board = nullptr;
    // Maker's first cell and Breaker's answer where the root is such a start, else -1
    // (g negative: Breaker has not answered).
    std::int32_t f = -1, g = -1;
    board::Cells maker = 0, breaker = 0;
    bool breakerToMove = false;
    // The proof is of Maker's win (its records are Maker-win kinds; versions 2 and 3 only).
    bool makerWins = false;
    // The file's version on a board of up to 64 cells: 2, or 1 (whose header names neither
    // board nor position) for the 7x7 board with k = 5 and a start (f, g); other boards of
    // up to 64 cells are written as 2. A board past 64 cells is always written as 3, and 3
    // asked for is written on any board.
    std::uint32_t version = proof_format::VERSION;
    // The provenance block's text (what wrote the file); empty: the file has none. A
    // version 1 file never has one.
    std::string provenance;
};

// Writes the proof whose root is node `root` of `source`. The root and every node the
// proof reaches must be a Breaker win of the search. Uses 4 bytes per node of the source
// besides a small buffer; the tree is walked twice (once to number the nodes, once to
// write them), so no copy of it is built. False with a message in `error` when the sink
// fails or the recorded tree holds no proof at some node.
bool writeProof(ByteSink& sink, const cert::RecordSource& source, const ProofStart& start,
                std::int32_t root, ProofStats& stats, std::string& error);
