/*
 * Connects a split's jobs to a proof store: it fetches a finished Breaker win for a position, or
 * puts one in after a job has proved it. Each call opens the store named by the link for itself
 * and lets it go on return, so no state passes from one call to the next. A fetched proof is
 * decoded, matched against the position asked for and run through the checker before the caller is
 * told it may be used. A build without SPLIT_WITH_STORE gets the same functions as stubs that
 * report failure, so callers need no conditional code.
 */
#include "store_job.h"

#ifdef SPLIT_WITH_STORE
#include "check.h"
#include "reader.h"
#include "store.h"
#include "symmetry.h"
#endif

namespace split {

#ifdef SPLIT_WITH_STORE

namespace {

bool openStore(const StoreLink& link, store::Store& s, std::string& note) {
    store::OpenOptions options;
    // The link counts in MiB: 64 becomes 64 << 20 = 67108864 bytes. Zero or less keeps the default
    // of OpenOptions.
    if (link.mapMB > 0) options.mapBytes = link.mapMB << 20;
    if (!s.open(link.dir, options, note)) {
        note = "the store " + link.dir + " cannot be opened: " + note;
        return false;
    }
    return true;
}

}  // namespace

bool storeBuiltIn() {
    return true;
}

bool usableStore(const StoreLink& link, std::string& error) {
    store::Store s;
    return openStore(link, s, error);
}

// True only when `proof` holds a checked Breaker win of p. An empty link.dir returns false with an
// empty note, so a job without a store goes on silently; the refusals below put their reason in
// the note.
bool storedProof(const StoreLink& link, const board::Geometry& g, const board::Position& p,
                 std::vector<std::uint8_t>& proof, std::uint64_t& calls, std::string& note) {
    note.clear();
    if (link.dir.empty()) return false;
    store::Store s;
    if (!openStore(link, s, note)) return false;
    store::Found found;
    const int got = s.lookup(Symmetry(g), p, found, note);
    // Negative is an error, zero means no entry for the position; only above zero is `found` used.
    if (got < 0) {
        note = "the store's entry is damaged: " + note;
        return false;
    }
    if (got == 0) return false;
    if (found.entry.winner != store::Winner::breaker) {
        note = "the store holds Maker's win of the position";
        return false;
    }
    // A reference names a file outside the store, which could be anything (a FIFO that
    // never ends, another machine's path): a job takes only proofs the store holds itself.
    if (found.entry.holding != store::ProofHolding::inline_zstd) {
        note = "the store's entry refers to a file instead of holding the proof";
        return false;
    }
    if (!store::proofFor(found, proof, note)) {
        note = "the stored proof cannot be used: " + note;
        return false;
    }
    // The image must be a proof of p itself, its root p, accepted by the checker's rules:
    // an entry intact in its bytes may still hold a proof of something else.
    proof_format::ProofIndex file;
    proof_format::ProofError why;
    if (!proof_format::indexProof(proof.data(), proof.size(), file, why)) {
        note = "the stored proof is not a proof file: " + why.rule;
        return false;
    }
    if (file.makerWins || file.startMaker != p.maker || file.startBreaker != p.breaker ||
        file.startBreakerToMove != p.breakerToMove || file.rows != g.rows || file.cols != g.cols ||
        file.k != g.k) {
        note = "the stored proof is not a Breaker win of the job's position";
        return false;
    }
    // The checker is given the file alone, not p or g, so its verdict says something about this
    // job only because of the comparison above.
    const CheckResult r = checkProof(file);
    if (r.verdict != Verdict::valid) {
        note = "the checker refused the stored proof (" + r.rule + ")";
        return false;
    }
    // Set only on success: after a false return `calls` is as the caller left it, though `proof`
    // may already have been filled.
    calls = found.entry.calls;
    return true;
}

bool addProof(const StoreLink& link, const board::Geometry& g, const board::Position& p,
              const std::string& proofPath, std::uint64_t calls, std::string& note) {
    note.clear();
    if (link.dir.empty()) return false;
    std::vector<std::uint8_t> bytes;
    if (!proof_format::readProofBytes(proofPath.c_str(), bytes, note)) {
        note = "the proof cannot be read back: " + note;
        // Tested here as well as in addProofBytes, so that without a store the proof file is not
        // even read.
        return false;
    }
    return addProofBytes(link, g, p, bytes, calls, note);
}

bool addProofBytes(const StoreLink& link, const board::Geometry& g, const board::Position& p,
                   const std::vector<std::uint8_t>& bytes, std::uint64_t calls, std::string& note) {
    note.clear();
    if (link.dir.empty()) return false;
    // The root's zone, as the job's proof states it.
    proof_format::ProofFile file;
    proof_format::ProofError why;
    // The order matters: the winner and root are looked at only once decoding has succeeded, and
    // the root's range is tested before it indexes the nodes below.
    if (!proof_format::decodeProof(bytes.data(), bytes.size(), file, why) || file.makerWins ||
        file.root >= file.nodes.size()) {
        note = "the proof is not a Breaker win";
        return false;
    }
    const board::Cells zone = file.nodes[file.root].zone;
    store::Store s;
    if (!openStore(link, s, note)) return false;
    const store::Status st = s.insert(Symmetry(g), p, store::Winner::breaker, zone, calls,
                                      bytes.data(), bytes.size(), note);
    // An entry already present counts as success, so adding the same position again, say after a
    // repeated job, is no failure.
    if (st == store::Status::inserted || st == store::Status::present) return true;
    note = std::string("the store did not take the proof (") + store::statusText(st) + "): " + note;
    return false;
}

#else

bool storeBuiltIn() {
    return false;
}

// The one stub that gives a message; the others return false with an empty note, just as the real
// ones do for an empty link.dir.
bool usableStore(const StoreLink&, std::string& error) {
    error = "this build has no store";
    return false;
}

bool storedProof(const StoreLink&, const board::Geometry&, const board::Position&,
                 std::vector<std::uint8_t>&, std::uint64_t&, std::string& note) {
    note.clear();
    return false;
}

bool addProof(const StoreLink&, const board::Geometry&, const board::Position&, const std::string&,
              std::uint64_t, std::string& note) {
    note.clear();
    return false;
}

bool addProofBytes(const StoreLink&, const board::Geometry&, const board::Position&,
                   const std::vector<std::uint8_t>&, std::uint64_t, std::string& note) {
    note.clear();
    return false;
}

#endif

}  // namespace split
