// The portfolio of Breaker's answers in process: it finds a cheap answer where the
// search's first answer is expensive, it decides a start where Maker wins, it stops at
// the deadline, and on several threads it proves what it proves on one (run under
// ThreadSanitizer as well). Every proof it returns passes the checker.
#include "portfolio.h"

#include <gtest/gtest.h>

#include <string>

#include "cells.h"
#include "check.h"
#include "geometry.h"

namespace {

board::Position firstCell(int f) {
    board::Position p;
    p.maker = board::Cells{1} << f;
    p.breakerToMove = true;
    return p;
}

// The winner's proof goes through the checker and names the start with its answer.
void expectCheckedProof(const prove::PortfolioResult& r, int f) {
    ASSERT_NE(r.winner, nullptr);
    VectorSink sink;
    ProofStats stats;
    std::string error;
    ASSERT_TRUE(r.winner->writeProof(sink, f, r.answer, stats, error)) << error;
    const CheckResult check = checkProof(sink.bytes.data(), sink.bytes.size());
    EXPECT_EQ(check.verdict, Verdict::valid) << resultJson(check);
    EXPECT_EQ(check.f, f);
    EXPECT_EQ(check.g, r.answer);
}

// On 7x7 after Maker's corner-adjacent 3, the search answers 24 first, which proves only
// after 315,327 calls; answer 25 proves in 764. The race must not pay for 24.
TEST(Portfolio, FindsACheapAnswerWhereTheFirstIsExpensive) {
    const board::Geometry& g = board::standard7x7();
    const board::Position start = firstCell(3);
    const std::vector<int> answers = prove::breakerAnswers(g, start);
    ASSERT_FALSE(answers.empty());
    EXPECT_EQ(answers.front(), 24);
    for (const int threads : {1, 4}) {
        SCOPED_TRACE(threads);
        prove::PortfolioSettings settings;
        settings.threads = threads;
        const prove::PortfolioResult r = prove::racePortfolio(g, start, answers, settings);
        ASSERT_TRUE(r.breakerWins);
        EXPECT_FALSE(r.timedout);
        EXPECT_NE(r.answer, 24);
        EXPECT_LT(r.calls, 100000);
        EXPECT_EQ(r.answers, static_cast<int>(answers.size()));
        EXPECT_GE(r.rounds, 1);
        EXPECT_GE(r.runs, 2);
        EXPECT_TRUE(r.winning.breakerWins);
        expectCheckedProof(r, 3);
    }
}

// 4x4 with lines of three is Maker's from every first cell: every answer is refuted, and
// that is a verdict (Maker wins), not a time-out.
TEST(Portfolio, EveryAnswerRefutedMeansMakerWins) {
    board::Geometry g;
    std::string error;
    ASSERT_TRUE(board::makeGeometry(4, 4, 3, g, error)) << error;
    const board::Position start = firstCell(5);
    const std::vector<int> answers = prove::breakerAnswers(g, start);
    ASSERT_FALSE(answers.empty());
    for (const int threads : {1, 3}) {
        prove::PortfolioSettings settings;
        settings.threads = threads;
        settings.budget = 1;
        const prove::PortfolioResult r = prove::racePortfolio(g, start, answers, settings);
        EXPECT_FALSE(r.breakerWins);
        EXPECT_FALSE(r.timedout);
        EXPECT_EQ(r.answer, -1);
        EXPECT_EQ(r.refuted, r.answers);
        EXPECT_EQ(r.winner, nullptr);
    }
}

TEST(Portfolio, StopsAtTheDeadline) {
    const board::Geometry& g = board::standard7x7();
    const board::Position start = firstCell(3);
    prove::PortfolioSettings settings;
    settings.deadline = 0;  // long past
    const prove::PortfolioResult r =
        prove::racePortfolio(g, start, prove::breakerAnswers(g, start), settings);
    EXPECT_FALSE(r.breakerWins);
    EXPECT_TRUE(r.timedout);
    EXPECT_EQ(r.answer, -1);
}

}  // namespace
