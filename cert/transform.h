// A proof carried by a symmetry of its board: the proof file of a position P turned into
// the proof file of s(P). Every cell set, line set, move, block cell and the header's start
// are mapped; the records keep their order, kinds, flags and child indices, so the result
// has the same shape and size as the source, in the source's version.
//
// Whether the checker accepts the image is a separate question: its rules are stated in
// cells and lines, which the symmetry maps, except where they break ties by cell number
// (the reduction's "first twin pair", domination between cells of equal lines). A caller
// that needs a proof it can rely on checks the image (docs/store.md reports how often the
// image of an accepted proof is accepted).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "byte_sink.h"
#include "reader.h"
#include "symmetry.h"

namespace cert {

// Maps a decoded file in place under symmetry `s` of `sym`, whose board must be the file's
// (same rows, columns and k); false with a message otherwise.
bool transformProof(proof_format::ProofFile& file, const Symmetry& sym, int s, std::string& error);

// Writes the image under symmetry `s` of `sym` of a file read in place (whose board must be
// sym's) to `sink`, record by record: memory stays at the reader's 8 bytes per record and a
// buffer, whatever the file's size. False with a message when the boards differ, `s` is not
// a symmetry of the board or the sink fails.
bool transformProof(const proof_format::ProofIndex& file, const Symmetry& sym, int s,
                    ByteSink& sink, std::string& error);

// Reads `size` bytes of a proof file in place, maps it under symmetry `s` of its own board
// and encodes it again into `out`. False with a message when the bytes are not a proof file
// (the reader's reason) or `s` is not a symmetry of the board.
bool transformProofBytes(const std::uint8_t* data, std::size_t size, int s,
                         std::vector<std::uint8_t>& out, std::string& error);

}  // namespace cert
