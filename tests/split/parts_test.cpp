// What a cut run of the engine hands a split: the positions below its root that the run
// proved (engine::Prover::provedPart, writePart), and a cut job's parts and hint as the job
// writes them (split::proveInProcess). Every part handed out must be a proof the checker
// accepts of exactly that position, however the run was cut (the call budget of the search by
// cost, whose cut calls store nothing; the fixed order, whose cut calls count as losses).
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "board_fixture.h"
#include "byte_sink.h"
#include "check.h"
#include "engine.h"
#include "engine_job.h"
#include "geometry.h"
#include "reader.h"
#include "support/run_program.h"

namespace {

using split_test::board7;
using split_test::position;

board::Position played(board::Position p, int cell) {
    (p.breakerToMove ? p.breaker : p.maker) |= board::Cells{1} << cell;
    p.breakerToMove = !p.breakerToMove;
    return p;
}

// The positions a split makes of a cut job j next: j + m for a Maker-to-move j, j + y + m
// for a Breaker-to-move one.
std::vector<board::Position> below(const board::Geometry& g, const board::Position& j) {
    std::vector<board::Position> out;
    const board::Cells taken = j.maker | j.breaker;
    for (int a = 0; a < g.cells(); ++a) {
        if (taken & (board::Cells{1} << a)) continue;
        const board::Position q = played(j, a);
        if (!j.breakerToMove) {
            out.push_back(q);
            continue;
        }
        for (int m = 0; m < g.cells(); ++m) {
            if (!((taken | (board::Cells{1} << a)) & (board::Cells{1} << m))) {
                out.push_back(played(q, m));
            }
        }
    }
    return out;
}

// True when `bytes` is a proof file the checker accepts of Breaker's win from q itself.
::testing::AssertionResult provesExactly(const board::Geometry& g, const board::Position& q,
                                         const std::vector<std::uint8_t>& bytes) {
    proof_format::ProofFile file;
    proof_format::ProofError why;
    if (!proof_format::decodeProof(bytes.data(), bytes.size(), file, why)) {
        return ::testing::AssertionFailure() << "does not decode: " << why.rule;
    }
    if (file.makerWins || file.startMaker != q.maker || file.startBreaker != q.breaker ||
        file.startBreakerToMove != q.breakerToMove || file.rows != g.rows || file.k != g.k) {
        return ::testing::AssertionFailure() << "is not a Breaker win of the part";
    }
    const CheckResult r = checkProof(file);
    if (r.verdict != Verdict::valid) return ::testing::AssertionFailure() << "refused: " << r.rule;
    return ::testing::AssertionSuccess();
}

// Cut runs of either search from either side to move: every part is accepted by the checker,
// a position the run did not prove gives none, and the runs leave parts to find at all.
TEST(Parts, EveryPartOfACutRunIsAProofTheCheckerAcceptsOfThatPosition) {
    const board::Geometry g = board7();
    struct Case {
        const char* start;
        engine::AnswerOrder order;
        std::int64_t calls;
    };
    for (const Case& c : {
             Case{"maker=a1 breaker=d4 tomove=maker", engine::AnswerOrder::byCost, 3000},
             Case{"maker=a1 breaker=d4 tomove=maker", engine::AnswerOrder::fixed, 3000},
             Case{"maker=b2 breaker= tomove=breaker", engine::AnswerOrder::byCost, 5000},
             Case{"maker=b2 breaker= tomove=breaker", engine::AnswerOrder::fixed, 5000},
         }) {
        SCOPED_TRACE(std::string(c.start) +
                     (c.order == engine::AnswerOrder::byCost ? " by cost" : " fixed"));
        const board::Position j = position(g, c.start);
        std::unique_ptr<engine::Prover> prover =
            engine::Prover::create(g, engine::ZoneRule::withDominators, c.order);
        ASSERT_TRUE(prover);
        engine::Limits limits;
        limits.callBudget = c.calls;
        engine::Outcome out;
        std::string error;
        ASSERT_TRUE(prover->run(j, limits, engine::Reuse::none, out, error)) << error;
        ASSERT_FALSE(out.finished());
        ASSERT_FALSE(out.breakerWins);
        int parts = 0, missing = 0;
        for (const board::Position& q : below(g, j)) {
            const std::int64_t records = prover->provedPart(q, 1 << 20);
            VectorSink sink;
            ProofStats stats;
            const bool written = prover->writePart(q, sink, stats, error);
            ASSERT_EQ(written, records > 0) << board::positionText(g, q) << ": " << error;
            if (!written) {
                ++missing;
                continue;
            }
            ++parts;
            EXPECT_TRUE(provesExactly(g, q, sink.bytes)) << board::positionText(g, q);
            // The walk counts a shared subtree once per path: never fewer than the file's.
            EXPECT_GE(records, static_cast<std::int64_t>(stats.nodes));
        }
        EXPECT_GT(parts, 0);
        EXPECT_GT(missing, 0);
    }
}

// The job as a split runs it: its parts handed to `keep`, each a proof the checker accepts,
// no more than asked, and the report line saying what was kept and the hint.
TEST(Parts, ACutJobKeepsItsPartsAndNamesItsHint) {
    const board::Geometry g = board7();
    test_support::TempDir dir;
    for (const int maxParts : {1000, 3}) {
        SCOPED_TRACE("at most " + std::to_string(maxParts));
        const board::Position j = position(g, "maker=b2 breaker= tomove=breaker");
        std::map<std::string, int> kept;
        split::PartSettings parts;
        parts.minRecords = 2;
        parts.maxParts = maxParts;
        parts.keep = [&](const board::Position& q, const std::vector<std::uint8_t>& proof,
                         std::uint64_t records) {
            EXPECT_TRUE(provesExactly(g, q, proof)) << board::positionText(g, q);
            EXPECT_GE(records, 2u);
            ++kept[board::positionText(g, q)];
            return true;
        };
        const std::string report = dir.file("report" + std::to_string(maxParts));
        EXPECT_EQ(split::proveInProcess(g, j, 60, 5000, 0, "cost", report, "", &parts), 1);
        const std::string line = test_support::readFile(report);
        EXPECT_NE(line.find("\"timedout\":true"), std::string::npos) << line;
        ASSERT_FALSE(kept.empty());
        EXPECT_LE(static_cast<int>(kept.size()), maxParts);
        for (const auto& k : kept) EXPECT_EQ(k.second, 1) << k.first;
        EXPECT_NE(line.find("\"partsKept\":" + std::to_string(kept.size())), std::string::npos)
            << line;
        // The hint is an answer below which parts were proved; its parts come first.
        const std::size_t at = line.find("\"hint\":");
        ASSERT_NE(at, std::string::npos) << line;
        const int hint = std::stoi(line.substr(at + 7));
        ASSERT_GE(hint, 0);
        const board::Position after = played(j, hint);
        int underHint = 0;
        for (const auto& k : kept) {
            board::Position q;
            std::string error;
            ASSERT_TRUE(board::parsePosition(g, k.first, q, error));
            underHint += (q.breaker & after.breaker) == after.breaker;
        }
        EXPECT_GT(underHint, 0);
        EXPECT_NE(line.find("\"hintParts\":" + std::to_string(underHint)), std::string::npos)
            << line;
    }
}

}  // namespace
