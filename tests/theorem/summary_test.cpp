// Judging cells from their runs and classes from their cells, the table and the shading
// the picture takes from it.
#include "summary.h"

#include <gtest/gtest.h>

#include <vector>

#include "answers.h"
#include "board_svg.h"

namespace {

RunReport report(int cell, int answer, bool breaker, bool timedout, std::int64_t calls,
                 double seconds) {
    RunReport r;
    r.f = cell;
    r.g = answer;
    r.breaker = breaker;
    r.timedout = timedout;
    r.calls = calls;
    r.nodes = calls - 1;
    r.seconds = seconds;
    return r;
}

AnswerRun finished(const RunReport& r) {
    AnswerRun a;
    a.answer = r.g;
    a.report = r;
    return a;
}

AnswerRun stopped(int answer) {
    AnswerRun a;
    a.answer = answer;
    a.end = AnswerRun::End::Stopped;
    return a;
}

AnswerRun failed(int answer, const std::string& why) {
    AnswerRun a;
    a.answer = answer;
    a.end = AnswerRun::End::Failed;
    a.failure = why;
    return a;
}

// A search of the cell alone: proved with `calls`, or cut by its limit.
void searched(TheoremRuns& runs, int cell, bool proved, std::int64_t calls, double seconds) {
    runs.cells[cell].runs = {finished(report(cell, -1, proved, !proved, calls, seconds))};
}

const Symmetry& SYM = standardSymmetry();
const int NINE = SYM.classOf(9);  // 9 11 15 19 29 33 37 39
const int CENTRE = SYM.classOf(24);

TheoremRuns make(Mode mode, Strategy strategy, std::vector<int> classes) {
    TheoremRuns runs(board::standard7x7());
    runs.mode = mode;
    runs.strategy = strategy;
    runs.classes = classes;
    return runs;
}

TEST(Summary, FastestSlowestAndFirstProofOfAClass) {
    TheoremRuns runs = make(Mode::AllCells, Strategy::Search, {NINE});
    const std::vector<int> members = {9, 11, 15, 19, 29, 33, 37, 39};
    const std::int64_t calls[] = {6412, 6932, 5181, 1154, 1688, 1400, 1025, 1025};
    const double seconds[] = {0.29, 0.31, 0.20, 0.05, 0.07, 0.06, 0.06, 0.04};
    for (std::size_t i = 0; i < members.size(); ++i) {
        searched(runs, members[i], true, calls[i], seconds[i]);
    }
    ClassOutcome o = judgeClass(runs, NINE);
    EXPECT_EQ(o.verdict, ClassVerdict::Proved);
    EXPECT_EQ(o.expected, members);
    EXPECT_EQ(o.proved, members);
    EXPECT_EQ(o.fastest, 39);  // 37 and 39 tie on calls; 39 took less time
    EXPECT_EQ(o.slowest, 11);
    EXPECT_EQ(o.first, 39);
    EXPECT_EQ(o.smallest, 37);  // equal nodes: the lower cell
    EXPECT_EQ(theoremStatus(runs), 0);

    // A member that timed out leaves the class proved by the others.
    searched(runs, 11, false, 5, 1.0);
    o = judgeClass(runs, NINE);
    EXPECT_EQ(o.verdict, ClassVerdict::Proved);
    EXPECT_EQ(o.slowest, 9);
    EXPECT_EQ(judgeCell(runs, 11).verdict, CellVerdict::NotProved);

    // A complete search that finds no Breaker win contradicts the proofs of its mirror
    // images: the class is not taken as proved.
    runs.cells[15].runs = {finished(report(15, -1, false, false, 7, 0.1))};
    EXPECT_EQ(judgeClass(runs, NINE).verdict, ClassVerdict::Inconsistent);
    EXPECT_EQ(judgeCell(runs, 15).verdict, CellVerdict::Refuted);
    EXPECT_EQ(theoremStatus(runs), 1);
}

TEST(Summary, VerdictsWithoutAProof) {
    TheoremRuns runs = make(Mode::Representatives, Strategy::Search, {NINE, CENTRE});
    searched(runs, 24, true, 4160, 0.1);
    EXPECT_EQ(judgeClass(runs, NINE).verdict, ClassVerdict::NotProved);
    EXPECT_EQ(judgeCell(runs, 9).verdict, CellVerdict::NoReport);
    EXPECT_EQ(theoremStatus(runs), 1);
    searched(runs, 9, false, 5, 1.0);
    EXPECT_EQ(judgeClass(runs, NINE).verdict, ClassVerdict::NotProved);
    // A crashed run is told apart from one cut by its limit: status 3.
    runs.cells[9].runs = {failed(-1, "killed by signal 9 (SIGKILL)")};
    EXPECT_EQ(judgeCell(runs, 9).verdict, CellVerdict::Failed);
    EXPECT_EQ(judgeClass(runs, NINE).verdict, ClassVerdict::Failed);
    EXPECT_EQ(theoremStatus(runs), 3);
    runs.cells[9].runs = {finished(report(9, -1, false, false, 7, 0.1))};
    EXPECT_EQ(judgeClass(runs, NINE).verdict, ClassVerdict::Refuted);
    // Only the representative counts in this mode: a stray member's proof is not read.
    searched(runs, 11, true, 100, 0.01);
    EXPECT_EQ(judgeClass(runs, NINE).verdict, ClassVerdict::Refuted);
    searched(runs, 9, true, 6412, 0.3);
    EXPECT_EQ(theoremStatus(runs), 0);
}

// In a race of answers the first proof to end wins; stopped runs count as started;
// the cell is refuted only when every answer the search would try is refuted; a crash
// of one answer does not hide another's proof.
TEST(Summary, RacedAnswers) {
    TheoremRuns runs = make(Mode::Representatives, Strategy::Race, {NINE, CENTRE});
    runs.cells[24].runs = {stopped(16), finished(report(24, 17, true, false, 2731, 0.07)),
                           finished(report(24, 18, true, false, 900, 0.09)),
                           failed(23, "ran out of memory (status 3)")};
    CellOutcome c = judgeCell(runs, 24);
    EXPECT_EQ(c.verdict, CellVerdict::Proved);
    ASSERT_NE(c.proof, nullptr);
    EXPECT_EQ(c.proof->g, 17);
    EXPECT_EQ(c.started, 4);
    EXPECT_EQ(c.stopped, 1);
    EXPECT_EQ(c.listed, 48);

    const std::vector<int> answers = rootAnswers(SYM.geometry(), 9);
    for (std::size_t i = 0; i + 1 < answers.size(); ++i) {
        runs.cells[9].runs.push_back(finished(report(9, answers[i], false, false, 10, 0.01)));
    }
    EXPECT_EQ(judgeCell(runs, 9).verdict, CellVerdict::NotProved);  // one answer not run
    runs.cells[9].runs.push_back(finished(report(9, answers.back(), false, true, 10, 0.01)));
    EXPECT_EQ(judgeCell(runs, 9).verdict, CellVerdict::NotProved);  // and one cut short
    runs.cells[9].runs.back().report.timedout = false;
    c = judgeCell(runs, 9);
    EXPECT_EQ(c.verdict, CellVerdict::Refuted);
    EXPECT_EQ(c.callsSpent, 10 * static_cast<std::int64_t>(answers.size()));
    EXPECT_EQ(theoremStatus(runs), 1);

    EXPECT_EQ(formatTable(runs),
              "class  size  cell  answer    verdict     timed out      calls      nodes    seconds"
              "  answers\n"
              "    9     8     9  -         refuted     no               480          -          -"
              "    48/48\n"
              "   24     1    24  17 (d3)   proved      no              2731       2730      0.070"
              "     4/48\n"
              "\n"
              "1 of 2 chosen classes proved (2 of the 10 classes chosen).\n"
              "class 9 refuted\n"
              "failed: cell 24, answer 23 (c4): ran out of memory (status 3)\n"
              "runs reported: 50 of 52 started (1 stopped by the race); search seconds, summed: "
              "0.640\n");
}

// Certified, a proof counts only when the checker accepted a proof of that very start.
TEST(Summary, CertificatesNameTheirStart) {
    TheoremRuns runs = make(Mode::Representatives, Strategy::Race, {CENTRE});
    runs.certify = true;
    runs.cells[24].runs = {finished(report(24, 17, true, false, 2731, 0.07))};
    EXPECT_EQ(judgeCell(runs, 24).verdict, CellVerdict::Uncertified);  // no check at all
    CheckLine check;
    check.valid = true;
    check.f = 24;
    check.g = 16;  // a proof of another answer, left from an earlier run
    runs.cells[24].check = check;
    const CellOutcome o = judgeCell(runs, 24);
    EXPECT_EQ(o.verdict, CellVerdict::Uncertified);
    EXPECT_NE(o.certificate.find("f = 24, g = 16, not f = 24, g = 17"), std::string::npos)
        << o.certificate;
    EXPECT_EQ(theoremStatus(runs), 1);
    runs.cells[24].check->f = 17;  // swapped start
    runs.cells[24].check->g = 24;
    EXPECT_EQ(judgeCell(runs, 24).verdict, CellVerdict::Uncertified);
    runs.cells[24].check->f = 24;
    runs.cells[24].check->g = 17;
    runs.cells[24].check->valid = false;
    EXPECT_EQ(judgeCell(runs, 24).verdict, CellVerdict::Uncertified);
    runs.cells[24].check->valid = true;
    EXPECT_EQ(judgeCell(runs, 24).verdict, CellVerdict::Proved);
    // Two answers proved at once and the driver kept the proof of the slower one: that
    // run is the cell's proof.
    runs.cells[24].runs.push_back(finished(report(24, 16, true, false, 4159, 0.01)));
    EXPECT_EQ(judgeCell(runs, 24).proof->g, 17);
    runs.cells[24].check->g = 16;
    EXPECT_EQ(judgeCell(runs, 24).proof->g, 16);
    EXPECT_EQ(judgeCell(runs, 24).verdict, CellVerdict::Proved);
    EXPECT_EQ(theoremStatus(runs), 0);
    EXPECT_NE(formatTable(runs).find("certificates: 1 of 1 proofs valid (mbcheck)\n"),
              std::string::npos);
}

// Maker's win is certified by the checker's acceptance of a proof that Maker wins from
// the cell with Breaker to move, and by nothing less: each condition loosened by one
// leaves the class undecided; a proof of Maker's win never certifies Breaker's.
TEST(Summary, MakerWinsAreCertifiedByAProofOfMakersWin) {
    TheoremRuns runs = make(Mode::Representatives, Strategy::Race, {CENTRE});
    runs.certify = true;
    runs.cells[24].runs = {finished(report(24, 16, false, false, 500, 0.01)),
                           finished(report(24, 17, false, true, 900, 0.02))};
    // Without a certificate the runs alone decide nothing under --certify (an answer cut).
    EXPECT_EQ(judgeCell(runs, 24).verdict, CellVerdict::NotProved);
    EXPECT_EQ(theoremStatus(runs), 1);
    CheckLine check;
    check.valid = true;
    check.makerWins = true;
    check.f = 24;
    check.g = -1;
    runs.cells[24].check = check;
    CellOutcome o = judgeCell(runs, 24);
    EXPECT_EQ(o.verdict, CellVerdict::Refuted);
    EXPECT_TRUE(o.makerCertified);
    EXPECT_TRUE(judgeClass(runs, CENTRE).makerCertified);
    EXPECT_EQ(theoremStatus(runs), 0);
    const std::string table = formatTable(runs);
    EXPECT_NE(table.find("class 24 Maker wins, certified\n"), std::string::npos) << table;
    EXPECT_NE(table.find("certificates: 1 of 1 proofs valid (mbcheck)\n"), std::string::npos)
        << table;
    EXPECT_EQ(shadeCells(runs)[24].kind, ShadeKind::MakerWins);
    EXPECT_TRUE(shadeCells(runs)[24].certified);

    const struct {
        const char* what;
        void (*loosen)(CheckLine&);
    } loosened[] = {
        {"refused", [](CheckLine& c) { c.valid = false; }},
        {"a proof of Breaker's win", [](CheckLine& c) { c.makerWins = false; }},
        {"after an answer", [](CheckLine& c) { c.g = 16; }},
        {"of another cell", [](CheckLine& c) { c.f = 17; }},
    };
    for (const auto& l : loosened) {
        SCOPED_TRACE(l.what);
        CheckLine bad = check;
        l.loosen(bad);
        runs.cells[24].check = bad;
        o = judgeCell(runs, 24);
        EXPECT_FALSE(o.makerCertified);
        EXPECT_NE(o.verdict, CellVerdict::Proved);
        EXPECT_EQ(theoremStatus(runs), 1);
    }
    runs.cells[24].check = check;
    runs.cells[24].checkError = "cell-24.proof: changed since the checker accepted it";
    EXPECT_FALSE(judgeCell(runs, 24).makerCertified);
    runs.cells[24].checkError.clear();
    runs.cells[24].unchecked = "stopped";
    EXPECT_FALSE(judgeCell(runs, 24).makerCertified);
    runs.cells[24].unchecked.clear();

    // A search refuted whose proof of Maker's win is refused is listed as such.
    runs.strategy = Strategy::Search;
    runs.cells[24].runs = {finished(report(24, -1, false, false, 500, 0.01))};
    CheckLine refused = check;
    refused.valid = false;
    runs.cells[24].check = refused;
    EXPECT_NE(formatTable(runs).find("certificates: 0 of 1 proofs valid (mbcheck); refused: 24"),
              std::string::npos)
        << formatTable(runs);

    // A Breaker win whose checked proof is of Maker's win is not certified.
    runs.strategy = Strategy::Race;
    runs.cells[24].runs = {finished(report(24, 17, true, false, 2731, 0.07))};
    CheckLine makers = check;
    makers.g = 17;
    runs.cells[24].check = makers;
    o = judgeCell(runs, 24);
    EXPECT_EQ(o.verdict, CellVerdict::Uncertified);
    EXPECT_NE(o.certificate.find("Maker wins"), std::string::npos) << o.certificate;
    EXPECT_EQ(theoremStatus(runs), 1);
}

TEST(Summary, ShadesOwnProofsClassProofsAndTheRest) {
    TheoremRuns runs = make(Mode::Race, Strategy::Search, {NINE, CENTRE, SYM.classOf(0)});
    searched(runs, 37, true, 1025, 0.05);
    searched(runs, 19, true, 1154, 0.05);
    runs.cells[19].runs[0].report.nodes = 900;  // fewer nodes than 37's proof
    searched(runs, 24, true, 4160, 0.1);
    for (int corner : {0, 6, 42, 48}) searched(runs, corner, false, 5, 1.0);
    EXPECT_EQ(judgeCell(runs, 9).verdict, CellVerdict::Stopped);
    EXPECT_EQ(judgeClass(runs, NINE).verdict, ClassVerdict::Proved);
    EXPECT_EQ(cellsToRun(SYM, Mode::Race, runs.classes).size(), 13u);

    const auto shades = shadeCells(runs);
    EXPECT_EQ(shades[37].kind, ShadeKind::OwnProof);
    EXPECT_EQ(shades[19].kind, ShadeKind::OwnProof);
    EXPECT_EQ(shades[19].nodes, 900);
    EXPECT_EQ(shades[19].calls, 1154);
    for (int other : {9, 11, 15, 29, 33, 39}) {
        EXPECT_EQ(shades[other].kind, ShadeKind::BySymmetry) << other;
        EXPECT_EQ(shades[other].source, 19);  // the class's smallest proof
        EXPECT_EQ(shades[other].nodes, 900);
    }
    EXPECT_EQ(shades[24].kind, ShadeKind::OwnProof);
    EXPECT_EQ(shades[0].kind, ShadeKind::NotProved);
    EXPECT_EQ(shades[0].calls, 5);  // what the unproved cell spent
    EXPECT_EQ(shades[2].kind, ShadeKind::NotRun);
    EXPECT_EQ(theoremStatus(runs), 1);
}

}  // namespace
