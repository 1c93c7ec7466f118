// Opening a proof file for viewing: the checker verifies it first, then the shared reader
// decodes it, so only a valid proof reaches the writers.
#pragma once

#include <string>

#include "geometry.h"
#include "reader.h"

namespace view {

struct LoadedProof {
    proof_format::ProofFile file;
    board::Geometry geometry;
};

// Why a file was refused, as mbcheck reports it: its JSON line, its message (without the
// program's name) and its exit status (1 invalid, 2 unreadable).
struct Refusal {
    int status = 2;
    std::string json;
    std::string message;
};

// Reads, checks and decodes the proof at `path`. False with `refusal` filled when the
// file cannot be read, is not a proof file or is not a valid proof.
bool loadProof(const std::string& path, LoadedProof& out, Refusal& refusal);

}  // namespace view
