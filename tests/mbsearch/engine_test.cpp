// The engine as other programs use it (engine.h) and as a family of instances: every
// line-set width and line-length bound runs the same 7x7 search as mbsearch, searches in
// two threads at once give what they give one after the other, the limits stop a run as
// they say, and proofs of boards with wide line sets have the version 2 layout.
#include "engine.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <functional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "bench/stored_signatures.h"
#include "cells.h"
#include "check.h"
#include "cli.h"
#include "format.h"
#include "report.h"
#include "support/mbsearch_report.h"

namespace {

using engine::Limits;
using engine::Outcome;
using engine::Prover;
using engine::Reuse;
using engine::Stop;

struct Start {
    int f, g;
    std::string report;  // mbsearch's report line, seconds masked
};

// A stored signature (a report line without "seconds") as mbsearch prints it, seconds
// masked.
std::string withSeconds(const char* signature) {
    const std::string s = signature;
    return s.substr(0, s.size() - 1) + ",\"seconds\":S}";
}

// mbsearch's reports of the benchmark's complete starts and of two small ones.
std::vector<Start> starts() {
    std::vector<Start> all;
    for (const bench::StoredStart& s : bench::STORED_STARTS) {
        all.push_back({s.f, s.g, withSeconds(s.signature)});
    }
    all.push_back(
        {31, 31,
         R"({"f":31,"g":31,"breaker":true,"timedout":false,"calls":65,"tt":65,"nodes":65,)"
         R"("pairCalls":65,"pairFound":32,"potentialTerms":0,"reducePairs":0,"domPrunes":66,)"
         R"("rzSkips":14,"seconds":S})"});
    all.push_back(
        {0, 25,
         R"({"f":0,"g":25,"breaker":true,"timedout":false,"calls":265,"tt":264,"nodes":264,)"
         R"("pairCalls":252,"pairFound":122,"potentialTerms":0,"reducePairs":317,)"
         R"("domPrunes":571,"rzSkips":101,"seconds":S})"});
    return all;
}
const std::vector<Start> STARTS = starts();

board::Position startPosition(int f, int g) {
    board::Position p;
    p.maker = std::uint64_t{1} << f;
    if (g >= 0) p.breaker = std::uint64_t{1} << g;
    p.breakerToMove = g < 0;
    return p;
}

std::string masked(int f, int g, const Outcome& o) {
    return test_support::maskSeconds(report::format(engine::reportValues(f, g, o)) + "\n");
}

std::string expected(const Start& s) {
    return s.report + "\n";
}

Outcome runOk(Prover& p, const board::Position& pos, const Limits& limits = {},
              Reuse reuse = Reuse::none) {
    Outcome o;
    std::string error;
    EXPECT_TRUE(p.run(pos, limits, reuse, o, error)) << error;
    return o;
}

board::Geometry geometry(int rows, int cols, int k) {
    board::Geometry g;
    std::string error;
    EXPECT_TRUE(board::makeGeometry(rows, cols, k, g, error)) << error;
    return g;
}

// The 7x7 board through the facade: mbsearch's search, counter for counter, with the
// (f, g) start given as a position (the cut start f = g aside, which no position is). Its
// own zones make it mbsearch's search; the sound zones of the general path add no cell on
// these starts, so they give the same counters too.
TEST(Engine, FacadeRunsMbsearchsSearchOnTheStandardBoard) {
    for (const engine::ZoneRule rule :
         {engine::ZoneRule::childZones, engine::ZoneRule::withDominators}) {
        SCOPED_TRACE(rule == engine::ZoneRule::childZones ? "mbsearch's zones" : "sound zones");
        const auto prover = Prover::create(board::standard7x7(), rule);
        ASSERT_NE(prover, nullptr);
        EXPECT_EQ(prover->nodeBytes(), 48u);
        EXPECT_EQ(prover->slotBytes(), 8u);
        for (const Start& s : STARTS) {
            if (s.f == s.g) continue;
            SCOPED_TRACE(s.report);
            const Outcome o = runOk(*prover, startPosition(s.f, s.g));
            EXPECT_TRUE(o.finished());
            EXPECT_EQ(masked(s.f, s.g, o), expected(s));
            EXPECT_GE(o.rootNode, 0);
            // Its proof, as a start (f, g) and as a position, is a certificate.
            for (const bool asPosition : {false, true}) {
                VectorSink sink;
                ProofStats stats;
                std::string error;
                ASSERT_TRUE(prover->writeProof(sink, asPosition ? -1 : s.f, asPosition ? -1 : s.g,
                                               stats, error))
                    << error;
                const CheckResult c = checkProof(sink.bytes.data(), sink.bytes.size());
                EXPECT_EQ(c.verdict, Verdict::valid) << c.rule << ": " << c.detail;
                EXPECT_EQ(c.nodesChecked, stats.nodes);
            }
        }
    }
}

// Every shape the engine is built for runs the same search on 7x7 when the lines fit:
// wider line sets and more tally classes change how the sets are held, never a result.
template <int W, int KT>
std::string reportOfShape(const Start& s) {
    engine::Search<W, KT> search(board::standard7x7());
    const engine::RunArgs args{s.f, 300.0, s.g};
    const engine::State<1> narrow =
        engine::startState(engine::LineTables<1>(board::standard7x7()), args);
    engine::State<W> start;
    start.free = narrow.free;
    start.maker = narrow.maker;
    start.breakerToMove = narrow.breakerToMove;
    start.live = search.tables.linesAvoiding(s.g >= 0 ? std::uint64_t{1} << s.g : 0);
    if (s.f == s.g) start.live &= ~search.tables.CELL_LBITS[static_cast<std::size_t>(s.g)];
    const engine::Res root =
        start.breakerToMove ? search.breakerSearch(start) : search.makerSearch(start);
    return test_support::maskSeconds(
        report::format(engine::reportValues(engine::runFacts(search, s.f, s.g, root, 0))) + "\n");
}

TEST(Engine, EveryShapeGivesTheSameSearch) {
    const std::function<std::string(const Start&)> shapes[] = {
        reportOfShape<1, 5>, reportOfShape<2, 5>, reportOfShape<3, 5>,  reportOfShape<4, 5>,
        reportOfShape<1, 8>, reportOfShape<2, 8>, reportOfShape<1, 64>,
    };
    for (const Start& s : {STARTS[4], STARTS[5]}) {
        for (std::size_t i = 0; i < std::size(shapes); ++i) {
            SCOPED_TRACE("shape " + std::to_string(i) + ", start " + std::to_string(s.f) + " " +
                         std::to_string(s.g));
            EXPECT_EQ(shapes[i](s), expected(s));
        }
    }
}

// Two provers in two threads at once, sharing a memory budget, give the reports they give
// one after the other; the budget holds what they hold and is empty once they are gone.
TEST(Engine, TwoSearchesInTwoThreadsGiveTheSequentialResults) {
    const Start* a = &STARTS[0];
    const Start* b = &STARTS[1];
    engine::MemoryBudget budget(std::uint64_t{1} << 34);
    {
        const auto pa = Prover::create(board::standard7x7());
        const auto pb = Prover::create(board::standard7x7());
        Limits limits;
        limits.memory = &budget;
        Outcome oa, ob;
        std::thread ta([&] { oa = runOk(*pa, startPosition(a->f, a->g), limits); });
        std::thread tb([&] { ob = runOk(*pb, startPosition(b->f, b->g), limits); });
        ta.join();
        tb.join();
        EXPECT_EQ(masked(a->f, a->g, oa), expected(*a));
        EXPECT_EQ(masked(b->f, b->g, ob), expected(*b));
        EXPECT_GT(budget.held(), 0u);
        // And one after the other on the same two provers.
        EXPECT_EQ(masked(b->f, b->g, runOk(*pa, startPosition(b->f, b->g), limits)), expected(*b));
        EXPECT_EQ(masked(a->f, a->g, runOk(*pb, startPosition(a->f, a->g), limits)), expected(*a));
    }
    EXPECT_EQ(budget.held(), 0u);
}

// Each limit stops the run and says which it was; a stopped run proves nothing here.
TEST(Engine, LimitsStopTheRunAndNameTheLimit) {
    const auto prover = Prover::create(board::standard7x7());
    const board::Position centre = startPosition(24, -1);
    engine::MemoryBudget none(0);
    std::atomic<bool> stop{true};
    struct Case {
        const char* what;
        Limits limits;
        Stop stopped;
        std::int64_t calls;
    };
    Limits deadline, memory, calls, flag;
    deadline.deadline = std::numeric_limits<std::int64_t>::min();
    memory.memory = &none;
    calls.callBudget = 100;
    flag.stop = &stop;
    const Case cases[] = {
        {"deadline", deadline, Stop::deadline, 0},
        {"memory", memory, Stop::memory, 1},  // nothing is held before the root call
        {"calls", calls, Stop::calls, 100},
        {"stop flag", flag, Stop::flag, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Outcome o = runOk(*prover, centre, c.limits);
        EXPECT_EQ(o.stopped, c.stopped);
        EXPECT_FALSE(o.finished());
        EXPECT_FALSE(o.breakerWins);
        EXPECT_EQ(o.counters.calls, c.calls);
        ProofStats stats;
        std::string error;
        VectorSink sink;
        EXPECT_FALSE(prover->writeProof(sink, 24, -1, stats, error));
        EXPECT_EQ(error, "the last run proved no Breaker win");
    }
    EXPECT_EQ(none.held(), 0u);  // the prover took its bytes back to its own budget
}

// Reuse keeps what stays valid: after a finished run the whole table (the root is a hit),
// after a stopped one the proved entries, from which a larger budget finishes with fewer
// calls and the same verdict.
TEST(Engine, ReuseKeepsTheEntriesWhoseVerdictHolds) {
    const auto prover = Prover::create(board::standard7x7());
    const board::Position pos = startPosition(24, 31);
    const Outcome full = runOk(*prover, pos);
    ASSERT_TRUE(full.breakerWins);
    const Outcome again = runOk(*prover, pos, {}, Reuse::validEntries);
    EXPECT_TRUE(again.breakerWins);
    EXPECT_TRUE(again.finished());
    EXPECT_EQ(again.counters.calls, 1);
    EXPECT_EQ(again.counters.ttHits, 1);
    EXPECT_EQ(again.tt, full.tt);

    Limits small;
    small.callBudget = 700;
    const Outcome cut = runOk(*prover, pos, small);
    EXPECT_EQ(cut.stopped, Stop::calls);
    const Outcome resumed = runOk(*prover, pos, {}, Reuse::validEntries);
    EXPECT_TRUE(resumed.finished());
    EXPECT_TRUE(resumed.breakerWins);
    EXPECT_LT(resumed.counters.calls, full.counters.calls);
    EXPECT_GT(resumed.counters.ttHits, 0);
    VectorSink sink;
    ProofStats stats;
    std::string error;
    EXPECT_TRUE(prover->writeProof(sink, 24, 31, stats, error)) << error;
}

TEST(Engine, RefusesPositionsItCannotSearchAndBoardsTooWide) {
    const auto prover = Prover::create(geometry(4, 4, 3));
    ASSERT_NE(prover, nullptr);
    Outcome o;
    std::string error;
    board::Position off;
    off.maker = std::uint64_t{1} << 16;
    EXPECT_FALSE(prover->run(off, {}, Reuse::none, o, error));
    EXPECT_EQ(error, "the position has a cell off the 4x4 board");
    board::Position both;
    both.maker = both.breaker = 1;
    EXPECT_FALSE(prover->run(both, {}, Reuse::none, o, error));
    EXPECT_EQ(error, "the position gives a cell to both sides");
    // A search of a shape too small for the board refuses to be made.
    EXPECT_THROW(engine::Search7x7{geometry(8, 8, 6)}, std::invalid_argument);  // k > 5
    EXPECT_THROW(engine::Search7x7{geometry(8, 8, 5)}, std::invalid_argument);  // 96 lines
    // Every board of up to 64 cells gets a prover.
    for (int rows = 1; rows <= 64; ++rows) {
        for (int cols = 1; rows * cols <= 64; ++cols) {
            for (int k = 2; k <= std::max(rows, cols); ++k) {
                ASSERT_NE(Prover::create(geometry(rows, cols, k)), nullptr)
                    << rows << "x" << cols << " k=" << k;
            }
        }
    }
}

// A v2 proof file read back by its layout: the header names the board and the root
// position, every record has lineWords words of live lines, and the records and their
// entries fill the file up to the checksum, which holds.
struct Layout {
    int rows = 0, cols = 0, k = 0;
    std::uint64_t maker = 0, breaker = 0;
    int flags = -1;
    std::uint32_t nodes = 0, root = 0;
    std::size_t end = 0;  // where the records ended
    bool checksum = false;
};

Layout readLayout(const std::vector<std::uint8_t>& b, int lineWords) {
    namespace pf = proof_format;
    auto u32 = [&](std::size_t at) {
        std::uint32_t v = 0;
        for (int i = 3; i >= 0; --i) v = v << 8 | b[at + static_cast<std::size_t>(i)];
        return v;
    };
    auto u64 = [&](std::size_t at) {
        std::uint64_t v = 0;
        for (int i = 7; i >= 0; --i) v = v << 8 | b[at + static_cast<std::size_t>(i)];
        return v;
    };
    Layout l;
    if (b.size() < pf::HEADER2_BYTES + pf::CHECKSUM_BYTES) return l;
    if (std::memcmp(b.data(), pf::MAGIC, 8) != 0 || u32(pf::HEADER_VERSION) != 2) return l;
    l.nodes = u32(pf::HEADER_COUNT);
    l.root = u32(pf::HEADER_ROOT);
    l.rows = b[pf::HEADER2_ROWS];
    l.cols = b[pf::HEADER2_COLS];
    l.k = b[pf::HEADER2_K];
    l.maker = u64(pf::HEADER2_MAKER);
    l.breaker = u64(pf::HEADER2_BREAKER);
    l.flags = b[pf::HEADER2_FLAGS];
    std::size_t at = pf::HEADER2_BYTES;
    for (std::uint32_t i = 0; i < l.nodes && at + pf::nodeBytes(lineWords) <= b.size(); ++i) {
        const std::uint8_t kind = b[at + pf::NODE_KIND], count = b[at + pf::NODE_COUNT];
        at += pf::nodeBytes(lineWords);
        at += count * (kind == pf::KIND_PAIRING ? pf::BLOCK_BYTES : pf::CHILD_BYTES);
    }
    l.end = at;
    l.checksum =
        at + pf::CHECKSUM_BYTES == b.size() && pf::fnv1a(pf::FNV_OFFSET, b.data(), at) == u64(at);
    return l;
}

// Boards whose lines take 2, 3 and 4 words: positions of 8x8 with few free cells where
// Breaker wins, proved and written as version 2 with the right widths; the checker accepts
// the proofs of the positions a game reaches (the last two are none: the search takes any
// position, the checker only those).
TEST(Engine, WideBoardsWriteVersionTwoProofs) {
    struct Case {
        int k, words;
        std::uint64_t maker, breaker;
        bool breakerToMove;
        std::uint32_t nodes;  // the proof's
        bool reached;         // by a game
    };
    const Case cases[] = {
        {5, 2, 0x5503a639ef852080, 0x225c59041060c777, true, 10, true},
        {4, 3, 0x2badc3481084031c, 0xc45018a1a82294a3, true, 10, true},
        {3, 3, 0x808808020010009, 0x27f77f5f8f72ad52, true, 14, false},
        // Only a1 to e1 free: Breaker takes c1 and answers each Maker move.
        {2, 4, 0, ~std::uint64_t{0x1f}, true, 2, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("8x8 k=" + std::to_string(c.k));
        const board::Geometry g = geometry(8, 8, c.k);
        ASSERT_EQ(g.lineWords(), c.words);
        const auto prover = Prover::create(g);
        ASSERT_NE(prover, nullptr);
        EXPECT_EQ(prover->nodeBytes(), 40u + 8u * static_cast<unsigned>(c.words));
        board::Position p;
        p.maker = c.maker;
        p.breaker = c.breaker;
        p.breakerToMove = c.breakerToMove;
        const Outcome o = runOk(*prover, p);
        ASSERT_TRUE(o.finished());
        ASSERT_TRUE(o.breakerWins);
        VectorSink sink;
        ProofStats stats;
        std::string error;
        ASSERT_TRUE(prover->writeProof(sink, -1, -1, stats, error)) << error;
        EXPECT_EQ(stats.nodes, c.nodes);
        const Layout l = readLayout(sink.bytes, c.words);
        EXPECT_EQ(l.rows, 8);
        EXPECT_EQ(l.cols, 8);
        EXPECT_EQ(l.k, c.k);
        EXPECT_EQ(l.maker, p.maker);
        EXPECT_EQ(l.breaker, p.breaker);
        EXPECT_EQ(l.flags, c.breakerToMove ? 1 : 0);
        EXPECT_EQ(l.nodes, stats.nodes);
        EXPECT_EQ(l.root, stats.nodes - 1);
        EXPECT_TRUE(l.checksum);
        EXPECT_EQ(sink.bytes.size(), stats.bytes);
        if (c.reached) {
            const CheckResult check = checkProof(sink.bytes.data(), sink.bytes.size());
            EXPECT_EQ(check.verdict, Verdict::valid) << check.rule << ": " << check.detail;
            EXPECT_EQ(check.k, c.k);
            EXPECT_EQ(check.nodesChecked, stats.nodes);
        }
    }
}

}  // namespace
