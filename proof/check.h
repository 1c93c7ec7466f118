// The proof checker: verifies a proof file (docs/proof-format.md) on its own, trusting
// nothing of the search that wrote it. It reads the board's line tables (LINES,
// CELL_LBITS, built by buildTables) and nothing else of the prover.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

enum class Verdict { valid, invalid, unreadable };

struct CheckResult {
    Verdict verdict = Verdict::unreadable;
    std::uint32_t nodesChecked = 0;  // nodes that passed every rule of their own
    bool startKnown = false;         // the header was read: f and g hold the start
    std::int32_t f = 0;
    std::int32_t g = -1;
    std::int64_t node = -1;  // the node a failure concerns; -1 when none
    std::string rule;        // the rule that failed; empty when valid
    std::string detail;      // what was found wrong
};

// Checks the proof held in data[0, size). Builds the line tables when they are empty.
// Never reads outside the buffer, whatever it holds.
CheckResult checkProof(const std::uint8_t* data, std::size_t size);

// The result as one JSON line, without its line feed.
std::string resultJson(const CheckResult& r);

// 0 valid, 1 invalid, 2 unreadable.
int exitStatus(const CheckResult& r);

// The rule that an AND node accounts for Maker's moves. Breaker's claim at the node is
// that he wins even when Maker is given every free cell outside the zone, so the moves
// to answer are the free cells inside it. A move is answered when it was searched
// (`searched`), when it lies outside the zone of some searched child (outside `common`,
// the intersection of the children's zones), or when an answered cell of the zone
// dominates it on the live lines: its live lines are a subset of that cell's, proper or
// else with the cell's number lower. Returns the first move left unanswered, or -1.
int unansweredMove(std::uint64_t free, std::uint64_t live, std::uint64_t zone,
                   std::uint64_t searched, std::uint64_t common);
