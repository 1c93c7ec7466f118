// The progress a run hands out while it searches: a sink changes nothing of the search
// (counters, tree, verdict), and what it is handed sums to the run's calls and proof
// nodes, for every search (fixed order, by cost, streamed, the threat search) and for the
// portfolio's provers on several threads (run under ThreadSanitizer as well).
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "engine.h"
#include "geometry.h"
#include "maker_search.h"
#include "portfolio.h"
#include "stream_prover.h"

namespace {

// Sums what it is handed, from any number of threads.
struct SumSink final : engine::ProgressSink, threat::ProgressSink {
    std::atomic<std::int64_t> calls{0}, nodes{0}, reports{0};
    void add(std::int64_t c, std::int64_t n) override {
        calls += c;
        nodes += n;
        ++reports;
    }
};

board::Position firstCell(int f, int g = -1) {
    board::Position p;
    p.maker = board::Cells{1} << f;
    if (g >= 0) p.breaker = board::Cells{1} << g;
    p.breakerToMove = g < 0;
    return p;
}

std::unique_ptr<engine::Prover> makeProver(const board::Geometry& g, bool stream,
                                           engine::AnswerOrder order) {
    if (!stream) return engine::Prover::create(g, engine::ZoneRule::withDominators, order);
    engine::StreamSettings settings;
    settings.spillDir = testing::TempDir();
    std::string error;
    engine::StreamRefusal why;
    std::unique_ptr<engine::StreamProver> p = engine::createStreamProver(g, settings, error, why);
    EXPECT_NE(p, nullptr) << error;
    return p;
}

// Two runs of each search on one prover (a fresh one, then one that keeps the table and
// the tree, then a fresh one again, whose cleared tree the sink sees shrink): with a sink
// the outcomes are those without one, and the sink's sums follow the held nodes and the
// runs' calls.
TEST(Progress, ASinkChangesNothingAndIsHandedEveryCall) {
    const board::Geometry& g = board::standard7x7();
    struct Case {
        const char* name;
        bool stream;
        engine::AnswerOrder order;
    };
    for (const Case c : {Case{"fixed", false, engine::AnswerOrder::fixed},
                         Case{"cost", false, engine::AnswerOrder::byCost},
                         Case{"stream", true, engine::AnswerOrder::byCost}}) {
        SCOPED_TRACE(c.name);
        const auto plain = makeProver(g, c.stream, c.order);
        const auto watched = makeProver(g, c.stream, c.order);
        ASSERT_TRUE(plain && watched);
        SumSink sink;
        engine::Limits with;
        with.progress = &sink;
        std::int64_t calls = 0;
        const struct {
            board::Position p;
            engine::Reuse reuse;
        } runs[] = {{firstCell(24), engine::Reuse::none},
                    {firstCell(24, 25), engine::Reuse::validEntries},
                    {firstCell(17), engine::Reuse::none}};
        for (const auto& r : runs) {
            engine::Outcome a, b;
            std::string error;
            ASSERT_TRUE(plain->run(r.p, engine::Limits{}, r.reuse, a, error)) << error;
            ASSERT_TRUE(watched->run(r.p, with, r.reuse, b, error)) << error;
            EXPECT_EQ(a.breakerWins, b.breakerWins);
            EXPECT_EQ(a.counters.calls, b.counters.calls);
            EXPECT_EQ(a.counters.ttHits, b.counters.ttHits);
            EXPECT_EQ(a.counters.pairCalls, b.counters.pairCalls);
            EXPECT_EQ(a.counters.domPrunes, b.counters.domPrunes);
            EXPECT_EQ(a.tt, b.tt);
            EXPECT_EQ(a.nodes, b.nodes);
            EXPECT_EQ(a.rootNode, b.rootNode);
            calls += b.counters.calls;
            EXPECT_EQ(sink.calls.load(), calls);
            EXPECT_EQ(sink.nodes.load(), b.nodes);
        }
    }
}

TEST(Progress, TheThreatSearchHandsItsCallsAndNodes) {
    board::Geometry g;
    std::string error;
    ASSERT_TRUE(board::makeGeometry(7, 7, 4, g, error)) << error;
    const auto plain = threat::MakerSearch::create(g, 1 << 20);
    const auto watched = threat::MakerSearch::create(g, 1 << 20);
    ASSERT_TRUE(plain && watched);
    SumSink sink;
    threat::Limits with;
    with.progress = &sink;
    std::int64_t calls = 0;
    for (const board::Position& p : {board::Position{}, firstCell(24)}) {
        threat::Outcome a, b;
        ASSERT_TRUE(plain->run(p, threat::Limits{}, a, error)) << error;
        ASSERT_TRUE(watched->run(p, with, b, error)) << error;
        EXPECT_EQ(a.makerWins, b.makerWins);
        EXPECT_EQ(a.calls, b.calls);
        EXPECT_EQ(a.ttHits, b.ttHits);
        EXPECT_EQ(a.nodes, b.nodes);
        EXPECT_EQ(a.depth, b.depth);
        calls += b.calls;
        EXPECT_EQ(sink.calls.load(), calls);
        EXPECT_EQ(sink.nodes.load(), b.nodes);
    }
}

// The portfolio's provers share the sink from their threads; their calls sum to the race's.
TEST(Progress, ThePortfolioHandsTheSumOfItsProvers) {
    const board::Geometry& g = board::standard7x7();
    const board::Position start = firstCell(3);
    for (const int threads : {1, 4}) {
        SCOPED_TRACE(threads);
        SumSink sink;
        prove::PortfolioSettings settings;
        settings.threads = threads;
        settings.progress = &sink;
        const prove::PortfolioResult r =
            prove::racePortfolio(g, start, prove::breakerAnswers(g, start), settings);
        ASSERT_TRUE(r.breakerWins);
        EXPECT_EQ(sink.calls.load(), r.calls);
        EXPECT_GE(sink.reports.load(), r.runs);
    }
}

}  // namespace
