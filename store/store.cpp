/*
 * Keeps proofs in an LMDB table keyed by the canonical form of a position, so a position and its
 * images under the board's symmetry share one entry. The inserting methods carry zone and proof
 * into the canonical orientation, encode them and end in put, which alone writes entries. lookup
 * goes the other way: it returns the canonical entry with the symmetry that leads back to the
 * position asked for, and proofFor applies that symmetry to the proof. open must succeed first,
 * since the other methods work on the env_ and dbi_ it sets.
 */
#include "store.h"

#include <lmdb.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include "byte_sink.h"
#include "encoder.h"
#include "reader.h"
#include "symmetry.h"
#include "transform.h"

namespace store {

namespace {

// mdb_strerror knows LMDB's own codes and the errno values LMDB passes on, so an rc from either
// source can be given here.
std::string lmdbError(const char* what, int rc) {
    return std::string(what) + ": " + mdb_strerror(rc);
}

// A read transaction that ends when it leaves scope.
struct ReadTxn {
    // Null until a begin succeeds, and the destructor skips null.
    MDB_txn* txn = nullptr;
    ~ReadTxn() {
        // A read transaction has nothing to commit. Aborting it frees its reader slot and its
        // snapshot, whose pages LMDB cannot reuse before then.
        if (txn != nullptr) mdb_txn_abort(txn);
    }
};

// Compares the proof's header with the caller's claim and reports the first mismatch: board, then
// start and side to move, then winner. The comparison is in p's own orientation, so insert calls
// it before turning the proof.
bool validStart(const proof_format::ProofHeader& file, const board::Geometry& g,
                const board::Position& p, Winner winner, std::string& error) {
    if (file.board.rows != g.rows || file.board.cols != g.cols || file.board.k != g.k) {
        error = "the proof is of board " + file.board.name() +
                " with k = " + std::to_string(file.board.k);
        return false;
    }
    if (file.startMaker != p.maker || file.startBreaker != p.breaker ||
        file.startBreakerToMove != p.breakerToMove) {
        error = "the proof's start is not the position";
        return false;
    }
    if (file.makerWins != (winner == Winner::maker)) {
        error = "the proof claims the other side's win";
        return false;
    }
    return true;
}

}  // namespace

const char* statusText(Status s) {
    switch (s) {
        case Status::inserted:
            return "inserted";
        case Status::present:
            return "present";
        case Status::full:
            return "full";
        case Status::refused:
            return "refused";
        case Status::failed:
            return "failed";
    }
    // Reached only by a value outside the enumeration. The switch has no default, so compilers
    // that check switches can point out a Status without a case.
    return "failed";
}

Store::~Store() {
    if (env_ != nullptr) mdb_env_close(env_);
}

// Sets dbi_, options_ and dir_ only after the table's transaction has committed, and puts env_
// back to null on each failure, so an object whose open failed can be opened again.
bool Store::open(const std::string& dir, const OpenOptions& options, std::string& error) {
    if (env_ != nullptr) {
        error = "the store is open already";
        return false;
    }
    // EEXIST is the normal case of a store made earlier. Only the last folder of the path is made:
    // a missing parent is an error.
    if (!options.readOnly && ::mkdir(dir.c_str(), 0777) != 0 && errno != EEXIST) {
        error = "cannot make " + dir + ": " + std::strerror(errno);
        return false;
    }
    int rc = mdb_env_create(&env_);
    if (rc != 0) {
        env_ = nullptr;
        error = lmdbError("cannot create the environment", rc);
        return false;
    }
    // LMDB wants mdb_env_close even after a failed mdb_env_open, so each failure from here on goes
    // through this step.
    auto fail = [&](const char* what, int code) {
        error = lmdbError(what, code) + " (" + dir + ")";
        mdb_env_close(env_);
        env_ = nullptr;
        return false;
    };
    if ((rc = mdb_env_set_mapsize(env_, static_cast<std::size_t>(options.mapBytes))) != 0)
        return fail("cannot set the map size", rc);
    // MDB_NOTLS: a read transaction belongs to its object, not to a thread.
    const unsigned flags = MDB_NOTLS | (options.readOnly ? MDB_RDONLY : 0u);
    if ((rc = mdb_env_open(env_, dir.c_str(), flags, 0666)) != 0)
        return fail("cannot open the store", rc);
    // A slot left by a dead process keeps its old snapshot pinned, and the file would grow because
    // freed pages could not be reused. The result is ignored, as the store can be used without
    // this step.
    int dead = 0;
    mdb_reader_check(env_, &dead);
    MDB_txn* txn = nullptr;
    if ((rc = mdb_txn_begin(env_, nullptr, options.readOnly ? MDB_RDONLY : 0u, &txn)) != 0)
        return fail("cannot begin a transaction", rc);
    MDB_dbi dbi = 0;
    // A null name means the environment's unnamed table, which needs no mdb_env_set_maxdbs. On
    // failure the transaction must end before fail closes the environment.
    if ((rc = mdb_dbi_open(txn, nullptr, 0, &dbi)) != 0) {
        mdb_txn_abort(txn);
        return fail("cannot open the table", rc);
    }
    // The table handle outlives this transaction only if it commits. The commit frees txn even
    // when it fails, so no abort follows.
    if ((rc = mdb_txn_commit(txn)) != 0) return fail("cannot open the table", rc);
    dbi_ = dbi;
    options_ = options;
    dir_ = dir;
    return true;
}

// Writes `out` only when it returns 1. The entry stays in canonical orientation; a caller who
// needs p's orientation applies out.toAsked, as proofFor does.
int Store::lookup(const Symmetry& sym, const board::Position& p, Found& out,
                  std::string& error) const {
    if (env_ == nullptr) {
        error = "the store is not open";
        return -1;
    }
    const board::Geometry& g = sym.geometry();
    const Symmetry::Canonical c = sym.canonical(p);
    const std::vector<std::uint8_t> key = encodeKey(g, c.position);
    ReadTxn r;
    int rc = mdb_txn_begin(env_, nullptr, MDB_RDONLY, &r.txn);
    if (rc != 0) {
        // Reset so that the destructor does not abort a transaction that never began.
        r.txn = nullptr;
        error = lmdbError("cannot begin a read", rc);
        return -1;
    }
    // MDB_val has no const form, hence the cast; mdb_get only reads the key's bytes.
    MDB_val k{key.size(), const_cast<std::uint8_t*>(key.data())}, v{0, nullptr};
    rc = mdb_get(r.txn, dbi_, &k, &v);
    if (rc == MDB_NOTFOUND) return 0;
    if (rc != 0) {
        error = lmdbError("cannot read", rc);
        return -1;
    }
    Entry e;
    // v points into LMDB's map and is valid only while r lives, so the value is decoded into e
    // before the transaction ends.
    if (!decodeValue(g, static_cast<const std::uint8_t*>(v.mv_data), v.mv_size, e, error)) {
        error = "the stored entry is damaged: " + error;
        return -1;
    }
    out.rows = g.rows;
    out.cols = g.cols;
    out.k = g.k;
    out.canonical = c.position;
    out.entry = std::move(e);
    // c.symmetry carries p onto the canonical position, so the way back is its inverse: a quarter
    // turn one way here becomes a quarter turn the other way in toAsked.
    out.toAsked = sym.inverse(c.symmetry);
    return 1;
}

// Writes one encoded pair in a transaction of its own. Each path after a successful begin must
// commit or abort, since an open write transaction holds the writer lock and blocks the other
// writers.
Status Store::put(const std::vector<std::uint8_t>& key, const std::vector<std::uint8_t>& value,
                  std::string& error) {
    if (env_ == nullptr || options_.readOnly) {
        error = env_ == nullptr ? "the store is not open" : "the store is open read-only";
        return Status::failed;
    }
    MDB_txn* txn = nullptr;
    int rc = mdb_txn_begin(env_, nullptr, 0, &txn);
    // Size 0 adopts the size now recorded in the file. LMDB allows the call only while this
    // process has no transaction open in the environment.
    if (rc == MDB_MAP_RESIZED) {
        // Another process grew the map: take its size and try again.
        mdb_env_set_mapsize(env_, 0);
        rc = mdb_txn_begin(env_, nullptr, 0, &txn);
    }
    if (rc != 0) {
        error = lmdbError("cannot begin a write", rc);
        return Status::failed;
    }
    MDB_val k{key.size(), const_cast<std::uint8_t*>(key.data())};
    MDB_val v{value.size(), const_cast<std::uint8_t*>(value.data())};
    // MDB_NOOVERWRITE makes test and write one step. When the key exists, LMDB returns
    // MDB_KEYEXIST and points v at the stored value, which is read below.
    rc = mdb_put(txn, dbi_, &k, &v, MDB_NOOVERWRITE);
    if (rc == MDB_KEYEXIST) {
        // The first writer's entry is kept, unless it no longer decodes (damaged on disk, or
        // written behind the store's back): then no lookup could ever use it, and the new
        // value, which insertRaw's callers decoded, takes its place in the same transaction.
        board::Geometry g;
        board::Position p;
        Entry old;
        std::string why;
        // The key is decoded as well because decodeValue needs the board: the length of the zone
        // depends on it.
        const bool usable =
            decodeKey(key.data(), key.size(), g, p, why) &&
            decodeValue(g, static_cast<const std::uint8_t*>(v.mv_data), v.mv_size, old, why);
        if (usable) {
            mdb_txn_abort(txn);
            return Status::present;
        }
        // The first mdb_put left v pointing at the old value, so it is set again; flags of 0
        // permit the overwrite.
        v = MDB_val{value.size(), const_cast<std::uint8_t*>(value.data())};
        rc = mdb_put(txn, dbi_, &k, &v, 0);
    }
    // Serves both puts. The abort drops what the transaction did, so a full map leaves the earlier
    // entries untouched.
    if (rc != 0) {
        mdb_txn_abort(txn);
        error = lmdbError("cannot write", rc);
        return rc == MDB_MAP_FULL ? Status::full : Status::failed;
    }
    // Frees txn whatever it returns, so the error path has no abort.
    rc = mdb_txn_commit(txn);
    if (rc != 0) {
        error = lmdbError("cannot commit", rc);
        return rc == MDB_MAP_FULL ? Status::full : Status::failed;
    }
    return Status::inserted;
}

// Checks everything in p's orientation, then turns zone and proof by the same symmetry. Turning
// and compressing come before put, so this slow work does not hold the writer lock. That the
// position is already stored shows only in put, after that work is done.
Status Store::insert(const Symmetry& sym, const board::Position& p, Winner winner,
                     const board::Cells& zone, std::uint64_t calls, const std::uint8_t* proof,
                     std::size_t proofSize, std::string& error) {
    const board::Geometry& g = sym.geometry();
    proof_format::ProofIndex file;
    proof_format::ProofError why;
    if (!proof_format::indexProof(proof, proofSize, file, why)) {
        error = "not a proof file: " + why.rule + ": " + why.detail;
        return Status::refused;
    }
    if (!validStart(file, g, p, winner, error)) return Status::refused;
    if (!bits::within(zone, g.cells())) {
        error = "a zone cell off the board";
        return Status::refused;
    }
    const Symmetry::Canonical c = sym.canonical(p);
    // Declared outside the if because `proof` points into its buffer until compressProof has run.
    // Symmetry 0 leaves the cells in place, and then the caller's own bytes are compressed.
    VectorSink canonicalProof;
    if (c.symmetry != 0) {
        canonicalProof.bytes.reserve(proofSize);
        if (!cert::transformProof(file, sym, c.symmetry, canonicalProof, error))
            return Status::refused;
        proof = canonicalProof.bytes.data();
        proofSize = canonicalProof.bytes.size();
    }
    Entry e;
    e.winner = winner;
    e.zone = sym.image(c.symmetry, zone);
    e.calls = calls;
    e.holding = ProofHolding::inline_zstd;
    // The size after the turn, as these are the bytes that decompression must give back.
    e.proofBytes = proofSize;
    // The bound itself is allowed: 4294967296 bytes pass, one more is refused.
    if (proofSize > MAX_PROOF_BYTES) {
        error = "a proof of more than " + std::to_string(MAX_PROOF_BYTES) + " bytes";
        return Status::refused;
    }
    if (!compressProof(proof, proofSize, options_.zstdLevel, e.payload, error))
        return Status::failed;
    return put(encodeKey(g, c.position), encodeValue(g, e), error);
}

// Leaves the file in p's orientation and records in the payload how to turn it, so proofFor can do
// later what insert does at once. proofBytes stays 0.
Status Store::insertReference(const board::Geometry& g, const board::Position& p, Winner winner,
                              const board::Cells& zone, std::uint64_t calls,
                              const std::string& path, std::string& error) {
    // proofFor opens the path through c_str(), which would end at the first zero byte and so name
    // another file.
    if (path.empty() || path.find('\0') != std::string::npos) {
        error = "a reference needs a path";
        return Status::refused;
    }
    if (!bits::within(zone, g.cells())) {
        error = "a zone cell off the board";
        return Status::refused;
    }
    const Symmetry sym(g);
    const Symmetry::Canonical c = sym.canonical(p);
    Entry e;
    e.winner = winner;
    e.zone = sym.image(c.symmetry, zone);
    e.calls = calls;
    e.holding = ProofHolding::reference;
    // The symmetry must come first, as referenceSymmetry reads byte 0 and referencePath the rest:
    // symmetry 3 with path "a/b" gives the four bytes 3, 'a', '/', 'b'.
    e.payload.push_back(static_cast<std::uint8_t>(c.symmetry));
    e.payload.insert(e.payload.end(), path.begin(), path.end());
    return put(encodeKey(g, c.position), encodeValue(g, e), error);
}

// Works out the canonical form again because lookup asks only for canonical keys: an entry under
// another orientation's key would take space and not be found. The key is decoded first, since it
// supplies the board for the value.
Status Store::insertRaw(const std::vector<std::uint8_t>& key,
                        const std::vector<std::uint8_t>& value, std::string& error) {
    board::Geometry g;
    board::Position p;
    Entry e;
    if (!decodeKey(key.data(), key.size(), g, p, error) ||
        !decodeValue(g, value.data(), value.size(), e, error))
        return Status::refused;
    const board::Position c = Symmetry(g).canonical(p).position;
    if (c.maker != p.maker || c.breaker != p.breaker) {
        error = "the key is not the canonical form of its position";
        return Status::refused;
    }
    return put(key, value, error);
}

// Walks one snapshot, so entries committed meanwhile are not seen. The pointers lead into LMDB's
// map and die with the transaction; a visitor that keeps the bytes must copy them.
bool Store::iterate(const std::function<bool(const std::uint8_t*, std::size_t, const std::uint8_t*,
                                             std::size_t)>& visit,
                    std::string& error) const {
    if (env_ == nullptr) {
        error = "the store is not open";
        return false;
    }
    ReadTxn r;
    int rc = mdb_txn_begin(env_, nullptr, MDB_RDONLY, &r.txn);
    if (rc != 0) {
        r.txn = nullptr;
        error = lmdbError("cannot begin a read", rc);
        return false;
    }
    MDB_cursor* cursor = nullptr;
    if ((rc = mdb_cursor_open(r.txn, dbi_, &cursor)) != 0) {
        error = lmdbError("cannot open a cursor", rc);
        return false;
    }
    MDB_val k{0, nullptr}, v{0, nullptr};
    for (rc = mdb_cursor_get(cursor, &k, &v, MDB_FIRST); rc == 0;
         rc = mdb_cursor_get(cursor, &k, &v, MDB_NEXT)) {
        if (!visit(static_cast<const std::uint8_t*>(k.mv_data), k.mv_size,
                   static_cast<const std::uint8_t*>(v.mv_data), v.mv_size))
            break;
    }
    mdb_cursor_close(cursor);
    // rc is MDB_NOTFOUND after the last entry, or at once in an empty store, and 0 when visit
    // stopped the walk. Both count as success.
    if (rc != 0 && rc != MDB_NOTFOUND) {
        error = lmdbError("cannot read on", rc);
        return false;
    }
    return true;
}

// Each entry is committed on its own, so a merge that stops keeps what it added before. With five
// entries in `other`, two of them present here and one undecodable, a full run gives added 2, kept
// 2, bad 1.
Status Store::merge(const Store& other, std::uint64_t& added, std::uint64_t& kept,
                    std::uint64_t& bad, std::string& error) {
    added = kept = bad = 0;
    // Also the result of a merge that ran through without adding anything.
    Status status = Status::inserted;
    std::string readError;
    const bool read = other.iterate(
        [&](const std::uint8_t* k, std::size_t ks, const std::uint8_t* v, std::size_t vs) {
            const std::vector<std::uint8_t> key(k, k + ks), value(v, v + vs);
            std::string why;
            const Status s = insertRaw(key, value, why);
            if (s == Status::inserted) {
                ++added;
            } else if (s == Status::present) {
                ++kept;
            } else if (s == Status::refused) {
                ++bad;
            } else {
                // iterate returns true when its visitor stops it, so the reason has to leave
                // through these captured variables.
                status = s;
                error = why;
                return false;
            }
            return true;
        },
        readError);
    if (!read) {
        error = readError;
        return Status::failed;
    }
    return status;
}

// Walks and decodes the whole store, so its cost grows with the entries. An entry that does not
// decode still counts in the entry and byte sums, but adds nothing to proofBytes.
bool Store::stats(Stats& out, std::string& error) const {
    if (env_ == nullptr) {
        error = "the store is not open";
        return false;
    }
    out = Stats();
    MDB_envinfo info;
    MDB_stat st;
    mdb_env_info(env_, &info);
    mdb_env_stat(env_, &st);
    out.mapBytes = info.me_mapsize;
    out.pageBytes = st.ms_psize;
    // Page numbers start at 0: a last page of 9 means 10 pages.
    out.pages = (info.me_last_pgno + 1);
    struct stat file;
    // data.mdb is LMDB's name for the data file in a folder. If stat fails, fileBytes stays 0 and
    // the call goes on.
    if (::stat((dir_ + "/data.mdb").c_str(), &file) == 0)
        out.fileBytes = static_cast<std::uint64_t>(file.st_size);
    return iterate(
        [&](const std::uint8_t* k, std::size_t ks, const std::uint8_t* v, std::size_t vs) {
            ++out.entries;
            out.keyBytes += ks;
            out.valueBytes += vs;
            board::Geometry g;
            board::Position p;
            Entry e;
            std::string why;
            if (decodeKey(k, ks, g, p, why) && decodeValue(g, v, vs, e, why))
                out.proofBytes += e.proofBytes;
            return true;
        },
        error);
}

// Fetches the bytes, finds the one symmetry s that leads from their orientation to the asked one,
// checks the start under s, and only then rewrites the proof. `out` changes only on success.
bool proofFor(const Found& found, std::vector<std::uint8_t>& out, std::string& error) {
    std::vector<std::uint8_t> bytes;
    proof_format::ProofIndex file;
    proof_format::ProofError why;
    // Enough for an inline proof, which is stored in canonical orientation; a reference needs one
    // more step below.
    int s = found.toAsked;
    if (found.entry.holding == ProofHolding::reference) {
        if (!proof_format::readProofBytes(found.entry.referencePath().c_str(), bytes, error))
            return false;
    } else if (!decompressProof(found.entry, bytes, error)) {
        return false;
    }
    if (!proof_format::indexProof(bytes.data(), bytes.size(), file, why)) {
        error = "the stored proof is not a proof file: " + why.rule + ": " + why.detail;
        return false;
    }
    // Must precede the use of any symmetry number, because toAsked and the stored number were made
    // for found's board and would mean something else on another.
    if (file.board.rows != found.rows || file.board.cols != found.cols || file.board.k != found.k) {
        error = "the stored proof is of board " + file.board.name() +
                ", k = " + std::to_string(file.board.k);
        return false;
    }
    const Symmetry sym(file.board);
    if (found.entry.holding == ProofHolding::reference) {
        if (found.entry.referenceSymmetry() >= sym.count()) {
            error = "the reference names a symmetry the board lacks";
            return false;
        }
        // First from the file's orientation to the canonical one, then on to the asked one. A
        // position asked for just as insertReference got it meets a symmetry and its inverse: s is
        // 0 and the file is returned as it stands.
        s = sym.compose(found.entry.referenceSymmetry(), found.toAsked);
    }
    if (s >= sym.count()) {
        error = "the entry names a symmetry the proof's board lacks";
        return false;
    }
    // The proof must be of the position asked for, whatever the value said.
    const board::Position asked = sym.image(found.toAsked, found.canonical);
    const board::Position start =
        sym.image(s, board::Position{file.startMaker, file.startBreaker, file.startBreakerToMove});
    // Catches, for instance, a referenced file that was replaced after insertReference, which did
    // not read it.
    if (start.maker != asked.maker || start.breaker != asked.breaker ||
        start.breakerToMove != found.canonical.breakerToMove ||
        file.makerWins != (found.entry.winner == Winner::maker)) {
        error = "the stored proof is not of the position it is stored for";
        return false;
    }
    if (s == 0) {
        out = std::move(bytes);
        return true;
    }
    VectorSink sink;
    sink.bytes.reserve(bytes.size());
    if (!cert::transformProof(file, sym, s, sink, error)) return false;
    out = std::move(sink.bytes);
    return true;
}

}  // namespace store
