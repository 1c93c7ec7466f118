// Judging classes from their members' runs, and the shading the picture takes from it.
#include "summary.h"

#include <gtest/gtest.h>

#include <vector>

#include "board_svg.h"

namespace {

RunReport proof(int cell, std::int64_t calls, double seconds) {
    RunReport r;
    r.f = cell;
    r.breaker = true;
    r.calls = calls;
    r.nodes = calls;
    r.seconds = seconds;
    return r;
}

RunReport timeout(int cell) {
    RunReport r;
    r.f = cell;
    r.timedout = true;
    r.calls = 5;
    return r;
}

RunReport refutation(int cell) {
    RunReport r;
    r.f = cell;
    r.calls = 7;
    return r;
}

const int NINE = classIndexOf(9);  // 9 11 15 19 29 33 37 39
const int CENTRE = classIndexOf(24);

TEST(Summary, FastestSlowestAndFirstProofOfAClass) {
    TheoremRuns runs;
    runs.mode = Mode::AllCells;
    runs.classes = {NINE};
    const std::vector<int> members = {9, 11, 15, 19, 29, 33, 37, 39};
    const std::int64_t calls[] = {6412, 6932, 5181, 1154, 1688, 1400, 1025, 1025};
    const double seconds[] = {0.29, 0.31, 0.20, 0.05, 0.07, 0.06, 0.06, 0.04};
    for (std::size_t i = 0; i < members.size(); ++i) {
        runs.runs[members[i]] = proof(members[i], calls[i], seconds[i]);
    }
    ClassOutcome o = judgeClass(runs, NINE);
    EXPECT_EQ(o.verdict, ClassVerdict::Proved);
    EXPECT_EQ(o.expected, members);
    EXPECT_EQ(o.proved, members);
    EXPECT_EQ(o.fastest, 39);  // 37 and 39 tie on calls; 39 took less time
    EXPECT_EQ(o.slowest, 11);
    EXPECT_EQ(o.first, 39);
    EXPECT_TRUE(allProved(runs));

    // A member that timed out leaves the class proved by the others.
    runs.runs[11] = timeout(11);
    o = judgeClass(runs, NINE);
    EXPECT_EQ(o.verdict, ClassVerdict::Proved);
    EXPECT_EQ(o.slowest, 9);
    EXPECT_EQ(cellVerdict(runs, 11), "not proved");

    // A complete search that finds no Breaker win contradicts the proofs of its mirror
    // images: the class is not taken as proved.
    runs.runs[15] = refutation(15);
    EXPECT_EQ(judgeClass(runs, NINE).verdict, ClassVerdict::Inconsistent);
    EXPECT_EQ(cellVerdict(runs, 15), "refuted");
    EXPECT_FALSE(allProved(runs));
}

TEST(Summary, VerdictsWithoutAProof) {
    TheoremRuns runs;
    runs.mode = Mode::Representatives;
    runs.classes = {NINE, CENTRE};
    runs.runs[24] = proof(24, 4160, 0.1);
    EXPECT_EQ(judgeClass(runs, NINE).verdict, ClassVerdict::NotProved);
    EXPECT_EQ(cellVerdict(runs, 9), "no report");
    EXPECT_FALSE(allProved(runs));
    runs.runs[9] = timeout(9);
    EXPECT_EQ(judgeClass(runs, NINE).verdict, ClassVerdict::NotProved);
    runs.runs[9] = refutation(9);
    EXPECT_EQ(judgeClass(runs, NINE).verdict, ClassVerdict::Refuted);
    // Only the representative counts in this mode: a stray member's proof is not read.
    runs.runs[11] = proof(11, 100, 0.01);
    EXPECT_EQ(judgeClass(runs, NINE).verdict, ClassVerdict::Refuted);
    runs.runs[9] = proof(9, 6412, 0.3);
    EXPECT_TRUE(allProved(runs));
}

TEST(Summary, ShadesOwnProofsClassProofsAndTheRest) {
    TheoremRuns runs;
    runs.mode = Mode::Race;
    runs.classes = {NINE, CENTRE, classIndexOf(0)};
    runs.runs[37] = proof(37, 1025, 0.05);
    runs.runs[19] = proof(19, 1154, 0.05);
    runs.runs[24] = proof(24, 4160, 0.1);
    for (int corner : {0, 6, 42, 48}) runs.runs[corner] = timeout(corner);
    EXPECT_EQ(cellVerdict(runs, 9), "stopped");
    EXPECT_EQ(judgeClass(runs, NINE).verdict, ClassVerdict::Proved);
    EXPECT_EQ(cellsToRun(Mode::Race, runs.classes).size(), 13u);

    const auto shades = shadeCells(runs);
    EXPECT_EQ(shades[37].kind, ShadeKind::OwnProof);
    EXPECT_EQ(shades[19].kind, ShadeKind::OwnProof);
    EXPECT_EQ(shades[19].calls, 1154);
    for (int stopped : {9, 11, 15, 29, 33, 39}) {
        EXPECT_EQ(shades[stopped].kind, ShadeKind::BySymmetry) << stopped;
        EXPECT_EQ(shades[stopped].source, 37);
        EXPECT_EQ(shades[stopped].calls, 1025);
    }
    EXPECT_EQ(shades[24].kind, ShadeKind::OwnProof);
    EXPECT_EQ(shades[0].kind, ShadeKind::NotProved);
    EXPECT_EQ(shades[48].kind, ShadeKind::NotProved);
    EXPECT_EQ(shades[2].kind, ShadeKind::NotRun);
    EXPECT_FALSE(allProved(runs));
}

}  // namespace
