// The proof checker: verifies a proof file (docs/proof-format.md) on its own, trusting
// nothing of the search that wrote it. It reads the file with the shared reader and
// builds the file's board with the board geometry; nothing else is shared with the
// prover.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "geometry.h"
#include "reader.h"

enum class Verdict { valid, invalid, unreadable };

struct CheckResult {
    Verdict verdict = Verdict::unreadable;
    std::uint32_t nodesChecked = 0;  // nodes that passed every rule of their own
    bool startKnown = false;         // the header was read: f, g and the board hold the start
    std::int32_t f = 0;
    std::int32_t g = -1;
    int rows = 0, cols = 0, k = 0;
    std::string position;    // a start given as a position (version 2), as positionText writes it
    bool makerWins = false;  // the header's claim: the file proves Maker's win (else Breaker's)
    bool hasWriter = false;  // the reader read a provenance block; `writer` is its first line
    std::string writer;
    std::int64_t node = -1;  // the node a failure concerns; -1 when none
    std::string rule;        // the rule that failed; empty when valid
    std::string detail;      // what was found wrong
};

// Checks the proof held in data[0, size): decodes it with the shared reader, then checks
// every rule. Never reads outside the buffer, whatever it holds.
CheckResult checkProof(const std::uint8_t* data, std::size_t size);
// Checks the rules on a file the reader read in place (its bytes still held).
CheckResult checkProof(const proof_format::ProofIndex& file);
// Checks the rules on a file the reader decoded (encoded again in its version to be read
// in place).
CheckResult checkProof(const proof_format::ProofFile& file);

// The result for bytes the reader refused (`file` as far as the reader filled it).
CheckResult refusedFile(const proof_format::ProofHeader& file,
                        const proof_format::ProofError& error);
// A file that could not be read at all (rule "file").
CheckResult unreadableFile(const std::string& detail);

// Reads the file at `path` with the shared reader (bounded memory, see reader.h) and checks
// it; `file` keeps the decoded proof. `message` is empty for a valid proof, else what the
// programs print on standard error after their name: "PATH: unreadable (RULE): DETAIL",
// "PATH: invalid: node N breaks rule RULE: DETAIL" or "PATH: REASON" for a file that could
// not be read. An allocation failure is a file that could not be read.
CheckResult checkFile(const std::string& path, proof_format::ProofFile& file, std::string& message);
// The same without keeping the decoded proof: what mbcheck runs, in the file's bytes and
// 8 bytes per record.
CheckResult checkFile(const std::string& path, std::string& message);

// The result as one JSON line, without its line feed; with `withWriter`, where the file
// names its writer, "writer" (the first line of its provenance) last, as mbcheck prints it.
std::string resultJson(const CheckResult& r, bool withWriter = false);

// 0 valid, 1 invalid, 2 unreadable.
int exitStatus(const CheckResult& r);

// Per cell of a board, the set of its lines.
using CellLines = std::vector<proof_format::LineWords>;
CellLines cellLineSets(const board::Geometry& g);

// The rule that an AND node accounts for Maker's moves. Breaker's claim at the node is
// that he wins even when Maker is given every free cell outside the zone, so the moves
// to answer are the free cells inside it. A move is answered when it was searched
// (`searched`), when it lies outside the zone of some searched child (outside `common`,
// the intersection of the children's zones), or when an answered cell of the zone
// dominates it on the live lines: its live lines are a subset of that cell's, proper or
// else with the cell's number lower. Returns the first move left unanswered, or -1.
int unansweredMove(const CellLines& through, const board::Cells& free,
                   const proof_format::LineWords& live, const board::Cells& zone,
                   const board::Cells& searched, const board::Cells& common);
