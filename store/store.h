// The store of proved positions: an LMDB environment in a folder, one entry per position
// canonical under the board's symmetry (entry.h gives the bytes). Every process of a
// machine may open the same folder at once: readers never wait, writers take LMDB's one
// writer lock in turn, and each insert is one transaction, so a process killed at any
// moment leaves every committed entry readable and nothing half written. The map size
// bounds the store: an insert that does not fit is refused with Status::full and the store
// stays as it was.
//
// A process opens a folder once (LMDB's rule: one environment per file per process). The
// store hands out what it holds; whether a proof proves what it claims is the caller's to
// check (the checker library) before relying on it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "cells.h"
#include "entry.h"
#include "geometry.h"
#include "symmetry.h"

struct MDB_env;

namespace store {

struct OpenOptions {
    // The most bytes the store's data file may reach (LMDB's map size), rounded up to whole
    // pages by LMDB. A store already larger opens at its own size.
    std::uint64_t mapBytes = std::uint64_t{1} << 30;
    bool readOnly = false;
    // zstd level of the proofs inserted.
    int zstdLevel = 3;
};

enum class Status {
    inserted,  // the entry is new and committed
    present,   // the position was already there; its entry is kept (first writer wins,
               // unless its entry no longer decodes: then the new one replaces it)
    full,      // the map size is reached: nothing was written
    refused,   // the proof or the arguments are not what they say (the message says why)
    failed,    // LMDB or the file system failed (the message says why)
};
const char* statusText(Status s);

// A stored entry as a lookup finds it: the canonical position, its entry, and the symmetry
// that carries the canonical orientation onto the position asked for.
struct Found {
    int rows = 0, cols = 0, k = 0;  // the board asked about
    board::Position canonical;
    Entry entry;
    int toAsked = 0;
};

struct Stats {
    std::uint64_t entries = 0;
    std::uint64_t keyBytes = 0, valueBytes = 0;  // summed over the entries
    std::uint64_t proofBytes = 0;                // the inline proofs decompressed
    std::uint64_t fileBytes = 0;                 // the data file on disk
    std::uint64_t mapBytes = 0;                  // the bound
    std::uint64_t pages = 0, pageBytes = 0;      // B-tree pages in use, and their size
};

class Store {
  public:
    Store() = default;
    ~Store();
    Store(const Store&) = delete;
    Store& operator=(const Store&) = delete;

    // Opens (read-write: creates) the store in folder `dir`. False with a message when the
    // folder or the environment cannot be opened. Reader slots left by killed processes are
    // cleared.
    bool open(const std::string& dir, const OpenOptions& options, std::string& error);
    bool isOpen() const { return env_ != nullptr; }

    // The entry of position p of board g, or of any of its images: 1 found, 0 not there,
    // -1 on a failure or a stored value that does not decode (message in `error`).
    int lookup(const Symmetry& sym, const board::Position& p, Found& out, std::string& error) const;
    int lookup(const board::Geometry& g, const board::Position& p, Found& out,
               std::string& error) const {
        return lookup(Symmetry(g), p, out, error);
    }

    // Stores what was proved of position p: its winner, zone and calls in p's orientation,
    // and its proof file `proof` (whose start must be p on board g, and whose claim the
    // winner). The proof is carried to the canonical orientation and compressed.
    // A caller that stores often keeps the board's Symmetry and passes it: building one
    // walks the board's lines.
    Status insert(const Symmetry& sym, const board::Position& p, Winner winner,
                  const board::Cells& zone, std::uint64_t calls, const std::uint8_t* proof,
                  std::size_t proofSize, std::string& error);
    Status insert(const board::Geometry& g, const board::Position& p, Winner winner,
                  const board::Cells& zone, std::uint64_t calls, const std::uint8_t* proof,
                  std::size_t proofSize, std::string& error) {
        return insert(Symmetry(g), p, winner, zone, calls, proof, proofSize, error);
    }
    // Stores a reference to a proof file outside the store (`path`) in place of the proof:
    // the file at `path` proves p in p's orientation (it is not read now; proofFor reads
    // it, and refuses it unless it is of the position asked for).
    Status insertReference(const board::Geometry& g, const board::Position& p, Winner winner,
                           const board::Cells& zone, std::uint64_t calls, const std::string& path,
                           std::string& error);
    // Stores an encoded key and value as they are, after decoding both (merge's step).
    Status insertRaw(const std::vector<std::uint8_t>& key, const std::vector<std::uint8_t>& value,
                     std::string& error);

    // Calls `visit` with every entry's key and value bytes, in key order, inside one read
    // transaction; stops when it returns false. False with a message on a failure.
    bool iterate(const std::function<bool(const std::uint8_t* key, std::size_t keySize,
                                          const std::uint8_t* value, std::size_t valueSize)>& visit,
                 std::string& error) const;

    // Inserts every entry of `other` not present here; `added`, `kept` count them. Stops at
    // the first entry that does not fit (Status::full) or fails; a value of `other` that
    // does not decode is skipped and counted in `bad`.
    Status merge(const Store& other, std::uint64_t& added, std::uint64_t& kept, std::uint64_t& bad,
                 std::string& error);

    bool stats(Stats& out, std::string& error) const;

  private:
    Status put(const std::vector<std::uint8_t>& key, const std::vector<std::uint8_t>& value,
               std::string& error);

    MDB_env* env_ = nullptr;
    unsigned dbi_ = 0;
    OpenOptions options_;
    std::string dir_;
};

// The proof of the position asked for in a lookup: the inline proof decompressed (or the
// referenced file read) and carried from the canonical orientation by found.toAsked. False
// with a message when it cannot be read, does not decode, or is not a proof of the position
// asked for on its board with the stored winner; whether it is a valid proof is left to the
// checker.
bool proofFor(const Found& found, std::vector<std::uint8_t>& out, std::string& error);

}  // namespace store
