// A job's use of the store of proved positions (store/store.h): before it searches, a job
// asks the store for its position under any symmetry of the board and takes the stored
// proof only once the checker has accepted its image as a proof of the job's own position;
// after it proved its position, it adds the proof. A store that cannot be opened, a damaged
// entry, a proof the checker refuses or a full store never fail the job: it searches (or
// keeps its proof unstored) and says why on standard error.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "cells.h"
#include "geometry.h"

namespace split {

struct StoreLink {
    std::string dir;          // the store's folder; empty: no store
    std::uint64_t mapMB = 0;  // its bound (LMDB's map size), MB
};

// True when the store holds a Breaker win of position p whose image the checker accepts as
// a proof of p: `proof` receives those bytes (start p, its root p) and `calls` what the stored
// proof cost. False (with the reason in `note`, empty when the store simply lacks p) otherwise.
bool storedProof(const StoreLink& link, const board::Geometry& g, const board::Position& p,
                 std::vector<std::uint8_t>& proof, std::uint64_t& calls, std::string& note);

// Adds the proof file at `proofPath` (a Breaker win of p, as the job wrote it) with the calls it
// cost. False with the reason in `note` when nothing was added; a position already stored is
// no failure.
bool addProof(const StoreLink& link, const board::Geometry& g, const board::Position& p,
              const std::string& proofPath, std::uint64_t calls, std::string& note);

// The same for proofs in memory (bytes of a proof file of a Breaker win of p): what a cut
// job keeps of its run, its parts, goes in this way.
bool addProofBytes(const StoreLink& link, const board::Geometry& g, const board::Position& p,
                   const std::vector<std::uint8_t>& bytes, std::uint64_t calls, std::string& note);

// Opens the store (making it when new) and closes it again: false with the reason when it
// cannot be used, which a run checks before its jobs rely on it.
bool usableStore(const StoreLink& link, std::string& error);

// Whether this build has the store (LMDB and zstd).
bool storeBuiltIn();

}  // namespace split
