// Opening a proof file for viewing: the shared reader decodes it and the checker verifies
// it, exactly as mbcheck does, so only a valid proof reaches the writers.
#pragma once

#include <string>

#include "reader.h"

namespace view {

struct LoadedProof {
    proof_format::ProofFile file;  // file.board: the board's geometry
    const board::Geometry& geometry() const { return file.board; }
};

// Why a file was refused, as mbcheck reports it: its JSON line, its message (without the
// program's name) and its exit status (1 invalid, 2 unreadable).
struct Refusal {
    int status = 2;
    std::string json;
    std::string message;
};

// Reads, decodes and checks the proof at `path`. False with `refusal` filled when the
// file cannot be read, is not a proof file, is not a valid proof, or memory runs out.
bool loadProof(const std::string& path, LoadedProof& out, Refusal& refusal);

}  // namespace view
