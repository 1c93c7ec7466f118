// The memory bound: a search that would run on for minutes stops as soon as the proof
// tree and the table outgrow MEMORY_BOUND, exactly as it stops at the deadline, and the
// program reports it and fails.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "cli.h"
#include "nodes.h"
#include "report_fields.h"
#include "search.h"
#include "search_7x7.h"
#include "tt.h"

namespace {

constexpr std::uint64_t MiB = std::uint64_t{1} << 20;

// Sets MEMORY_BOUND for one test and puts the machine's bound and a clean run back after.
class MemoryBound : public ::testing::Test {
  protected:
    void SetUp() override {
        saved_ = MEMORY_BOUND;
        buildTables();
        resetRun();
    }
    void TearDown() override {
        MEMORY_BOUND = saved_;
        resetRun();
    }

  private:
    std::uint64_t saved_ = 0;
};

// Maker on the centre, Breaker on a corner: unproved after minutes, with gigabytes of tree.
State centreAndNeighbour() {
    RunArgs args;
    args.g = 0;
    return startState(args);
}

bool isCut(const Res& r) {
    return !r.breakerWins && r.zone == 0 && r.node == NODE_CUT;
}

// Every proved node rests on proved children only: an AND node on all of its children, an
// OR node on the child of its winning move; a cut call is never among them.
void expectNoWinOnCutCalls() {
    for (std::size_t i = 0; i < NODES.size(); ++i) {
        const Node& n = NODES[i];
        if (!(n.flags & NODE_PROVED) || n.kind < Kind::breaker_or) continue;
        const ChildEntry* children = childrenOf(n);
        bool winningMoveSeen = false;
        for (int j = 0; j < n.count; ++j) {
            const std::int32_t child = childNode(children[j]);
            ASSERT_GE(child, 0) << "proved node " << i << " has a cut child";
            const bool childProved =
                (NODES[static_cast<std::size_t>(child)].flags & NODE_PROVED) != 0;
            if (n.kind == Kind::maker_and) {
                EXPECT_TRUE(childProved) << "proved AND node " << i << ", child " << j;
            } else if (childMove(children[j]) == n.move) {
                winningMoveSeen = true;
                EXPECT_TRUE(childProved) << "proved OR node " << i << ", winning child";
            }
        }
        if (n.kind == Kind::breaker_or) {
            EXPECT_TRUE(winningMoveSeen) << "OR node " << i;
        }
    }
}

TEST_F(MemoryBound, SearchStopsAtTheBoundAndStaysStopped) {
    MEMORY_BOUND = 24 * MiB;
    DEADLINE = monotonicNanos() + std::int64_t{60} * 1000000000;
    const State start = centreAndNeighbour();

    const auto t0 = std::chrono::steady_clock::now();
    const Res root = makerSearch(start);
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();

    EXPECT_TRUE(memoryBoundReached);
    EXPECT_TRUE(timedout);
    EXPECT_FALSE(root.breakerWins);
    EXPECT_LT(seconds, 50.0) << "the bound, not the deadline, must have stopped it";
    EXPECT_GT(calls, 1000);

    // Over the bound by at most one growth step: a table that doubles (counted three
    // times, so its step is at most the bound) or one chunk of each array.
    const std::uint64_t used = searchMemoryBytes();
    EXPECT_GT(used, MEMORY_BOUND);
    EXPECT_LE(used, 2 * MEMORY_BOUND + 4 * MiB) << used / MiB << " MiB";

    expectNoWinOnCutCalls();

    // Later calls are cut before touching anything, the start position included (which
    // the table would otherwise answer).
    const std::int64_t callsBefore = calls;
    const std::size_t nodesBefore = NODES.size(), ttBefore = TT.size();
    const State breakerStart = startState(RunArgs{});
    EXPECT_TRUE(isCut(makerSearch(start)));
    EXPECT_TRUE(isCut(breakerSearch(breakerStart)));
    State afterBreakerMove = breakerStart;
    afterBreakerMove.free &= ~cellBit(31);
    afterBreakerMove.live &= ~CELL_LBITS[31];
    afterBreakerMove.breakerToMove = false;
    EXPECT_TRUE(isCut(makerSearch(afterBreakerMove)));
    EXPECT_EQ(calls, callsBefore);
    EXPECT_EQ(NODES.size(), nodesBefore);
    EXPECT_EQ(TT.size(), ttBefore);
    EXPECT_EQ(searchMemoryBytes(), used);
}

// Output of one in-process run of the program.
struct Captured {
    int status = -1;
    std::string out, err;
};

std::string readAll(std::FILE* f) {
    std::string text;
    std::rewind(f);
    char buf[4096];
    for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;) text.append(buf, n);
    return text;
}

Captured runInProcess(std::vector<const char*> argv) {
    std::FILE* out = std::tmpfile();
    std::FILE* err = std::tmpfile();
    EXPECT_TRUE(out && err);
    std::fflush(stdout);
    std::fflush(stderr);
    const int savedOut = dup(1), savedErr = dup(2);
    dup2(fileno(out), 1);
    dup2(fileno(err), 2);
    Captured c;
    c.status = runMain(static_cast<int>(argv.size()), argv.data());
    std::fflush(stdout);
    std::fflush(stderr);
    dup2(savedOut, 1);
    dup2(savedErr, 2);
    close(savedOut);
    close(savedErr);
    c.out = readAll(out);
    c.err = readAll(err);
    std::fclose(out);
    std::fclose(err);
    return c;
}

// The value of member `key` of a report line; empty when it has none.
std::string member(const std::string& report, const std::string& key) {
    const std::string tag = "\"" + key + "\":";
    const std::size_t at = report.find(tag);
    if (at == std::string::npos) return "";
    const std::size_t from = at + tag.size();
    return report.substr(from, report.find_first_of(",}", from) - from);
}

// The report with the values of `keys` replaced by "#" where they are numbers.
std::string masked(std::string report, const std::vector<std::string>& keys) {
    for (const std::string& key : keys) {
        const std::string value = member(report, key);
        if (value.empty() || value.find_first_not_of("0123456789.e+-") != std::string::npos) {
            continue;
        }
        const std::string tag = "\"" + key + "\":";
        report.replace(report.find(tag) + tag.size(), value.size(), "#");
    }
    return report;
}

TEST_F(MemoryBound, ProgramReportsTheBoundAndFails) {
    // The members after "calls", whose values depend on where the search stopped.
    std::vector<std::string> counters;
    std::string rest;
    for (std::size_t i = report::indexOf("calls") + 1; i < report::FIELD_COUNT; ++i) {
        counters.push_back(report::FIELDS[i].name);
        rest += std::string(rest.empty() ? "" : ",") + "\"" + report::FIELDS[i].name + "\":#";
    }
    rest += "}\n";
    struct Case {
        std::uint64_t bound;
        std::string bytes;  // the bound as the message gives it
        std::string calls;  // "many": more than a thousand
    };
    const Case cases[] = {
        // No room at all: nothing is held before the root call, so it alone runs, and every
        // call it makes is cut.
        {0, "0", "1"},
        // Stopped in the middle of the search.
        {16 * MiB, "16", "many"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bound);
        resetRun();
        MEMORY_BOUND = c.bound;
        const Captured run = runInProcess({"mbsearch", "24", "60", "0"});
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.err, "lines=60\nmbsearch: memory bound of " + c.bytes +
                               " MiB reached; the search stopped there as at the deadline\n");
        std::vector<std::string> keys = counters;
        if (c.calls == "many") {
            EXPECT_GT(std::stoll(member(run.out, "calls")), 1000) << run.out;
            keys.push_back("calls");
        }
        const std::string calls = c.calls == "many" ? "#" : c.calls;
        EXPECT_EQ(masked(run.out, keys),
                  R"({"f":24,"g":0,"breaker":false,"timedout":true,"calls":)" + calls + "," + rest);
        EXPECT_TRUE(memoryBoundReached);
    }
}

TEST_F(MemoryBound, RunsThatFitSayNothingAboutIt) {
    // A proof well inside a small bound: no message, the usual verdict.
    MEMORY_BOUND = 16 * MiB;
    const Captured run = runInProcess({"mbsearch", "24", "60", "31"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err, "lines=60\n");
    EXPECT_EQ(run.out.rfind(R"({"f":24,"g":31,"breaker":true,"timedout":false,)", 0), 0u)
        << run.out;
    EXPECT_FALSE(memoryBoundReached);
}

}  // namespace
