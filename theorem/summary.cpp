/*
 * Turns the recorded runs of a theorem attempt into verdicts, an exit status and a printed table.
 * Data flows upward: the runs of one first cell are judged together with the checker's line, the
 * cell outcomes are combined into a class outcome, and the status and the table are built from
 * those. The judging functions read the shared TheoremRuns and change nothing in it, so a cell can
 * be judged again wherever its details are needed. Outcomes hold pointers into that same
 * TheoremRuns, which must therefore outlive them and keep its runs in place. With certification
 * on, a proof counts only when the checker's line accepts the same start.
 */
#include "summary.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>

#include "answers.h"
#include "cells.h"

namespace {

// The attribute lets the compiler check the arguments from the second on against the format string
// in the first. Hence the casts to long long at the calls: they make the types match %lld whatever
// integer width the fields have.
std::string format(const char* fmt, ...) __attribute__((format(printf, 1, 2)));

std::string format(const char* fmt, ...) {
    char buf[512];
    va_list args;
    va_start(args, fmt);
    // The size bound cuts the text of one call at 511 characters plus the terminator. Longer rows
    // are put together from several calls, and free text of unknown length is better appended with
    // + than passed through here.
    std::vsnprintf(buf, sizeof buf, fmt, args);
    va_end(args);
    return buf;
}

const char* yesNo(bool b) {
    return b ? "yes" : "no";
}

const char* classVerdictText(ClassVerdict v) {
    switch (v) {
        case ClassVerdict::Proved:
            return "proved";
        case ClassVerdict::NotProved:
            return "not proved";
        case ClassVerdict::Refuted:
            return "refuted";
        case ClassVerdict::Failed:
            return "failed";
        case ClassVerdict::Inconsistent:
            return "INCONSISTENT";
    }
    // Reached only by a value outside the enumerators. The switch has no default, so a compiler
    // that warns about unhandled enumerators can point here when one is added.
    return "?";
}

// Decides which cells count as proofs for their class. Uncertified does not, so with certification
// on a proof whose check failed leaves the class without that member.
bool counts(CellVerdict v) {
    return v == CellVerdict::Proved;
}

// The certificate of a proved cell: the checker accepted a proof of exactly this start.
std::string certificateProblem(const TheoremRuns& runs, int cell, const RunReport& proof) {
    // Returns the first problem found, or an empty string when the certificate holds; judgeCell
    // tests for that emptiness. The order matters: an interrupted check or an unreadable file
    // explains a missing line better than "no checker's line" would, and `check` may be
    // dereferenced only after the test that it is present.
    const auto& check = runs.cells[cell].check;
    if (!runs.cells[cell].unchecked.empty()) return "not checked: " + runs.cells[cell].unchecked;
    if (!runs.cells[cell].checkError.empty()) return runs.cells[cell].checkError;
    if (!check) return "no checker's line";
    if (!check->valid) return "the checker refused the proof";
    if (check->makerWins) return "the checker's line is of a proof that Maker wins";
    // A valid line for another start proves nothing about this one. If the run proved f = 40, g =
    // 41 and the line names f = 40, g = 50, the cell is reported with both starts.
    if (check->f != proof.f || check->g != proof.g) {
        return "the checker's line is of the start f = " + std::to_string(check->f) +
               ", g = " + std::to_string(check->g) + ", not f = " + std::to_string(proof.f) +
               ", g = " + std::to_string(proof.g);
    }
    return "";
}

// The certificate of Maker's win after first cell `cell`: the checker accepted a proof
// that Maker wins from that cell with Breaker to move (which covers every answer).
std::string makerCertificateProblem(const TheoremRuns& runs, int cell) {
    // Same order of tests as in certificateProblem, but with the opposite demand on makerWins, so
    // one checker's line can never satisfy both functions.
    const CellRuns& c = runs.cells[cell];
    if (!c.unchecked.empty()) return "not checked: " + c.unchecked;
    if (!c.checkError.empty()) return c.checkError;
    if (!c.check) return "no proof of Maker's win";
    if (!c.check->valid) return "the checker refused the proof of Maker's win";
    if (!c.check->makerWins) return "the checker's line is not of a proof that Maker wins";
    // Here g must be -1, the mark for a start with no answer placed yet. A line with g = 41 would
    // show Maker's win against that single answer and leave the others open.
    if (c.check->f != cell || c.check->g != -1) {
        return "the checker's line is of the start f = " + std::to_string(c.check->f) +
               ", g = " + std::to_string(c.check->g) + ", not f = " + std::to_string(cell) +
               " with Breaker to move";
    }
    return "";
}

// Right-aligns the dash so that it sits under the last digit of a number column: dash(6) is five
// spaces and "-".
std::string dash(int width) {
    return format("%*s", width, "-");
}

// The columns of a split cell: its status (mbsplit's word, "maker" for a proof of Maker's
// win; "error" for a split that
// crashed or whose stitched proof was refused, "unchecked" for a proof without its
// certificate or whose check gave no verdict), the jobs whose results it used and those run by this
// command, the calls and the CPU time of the jobs, the stitched proof's records and size, the
// largest job's peak memory, the split's wall time, and the positions left at its frontier.
std::string splitColumns(const TheoremRuns& runs, int cell) {
    const CellOutcome o = judgeCell(runs, cell);
    std::string row = format("%4d  ", cell);
    // The first matching case wins. A failed or uncertified verdict hides the split's own status,
    // and a note that the check gave no verdict comes before Maker's win. Without a summary the
    // cell verdict is shown instead.
    const char* status = o.verdict == CellVerdict::Failed         ? "error"
                         : o.verdict == CellVerdict::Uncertified  ? "unchecked"
                         : o.split && !o.split->unchecked.empty() ? "unchecked"
                         : o.split && o.split->makerWins          ? "maker"
                         : o.split                                ? splitStatusName(o.split->status)
                                                                  : cellVerdictText(o.verdict);
    row += format("%-10s", status);
    const SplitSummary* s = o.split;
    // The widths repeat those of the numeric formats below, so a cell without a summary still
    // lines up with the header.
    if (!s)
        return row + format("  %6s  %6s  %11s  %9s  %11s  %8s  %7s  %9s  %6s", "-", "-", "-", "-",
                            "-", "-", "-", "-", "-");
    const bool proved = s->status == SplitSummary::Status::Proved;
    row += format("  %6lld  %6lld  %11lld  %9.2f", static_cast<long long>(s->jobs),
                  static_cast<long long>(s->ran), static_cast<long long>(s->calls), s->cpu);
    // The size of the stitched proof is printed only for a proved split; otherwise the frontier
    // count in the last column takes its place as the telling figure. Proof size is in decimal
    // megabytes (2500000 bytes print as 2.5), while peak memory divides kilobytes by 1024 (524288
    // print as 512.0).
    if (proved) {
        row += format("  %11lld  %8.1f", static_cast<long long>(s->proofNodes),
                      static_cast<double>(s->proofBytes) / 1e6);
    } else {
        row += format("  %11s  %8s", "-", "-");
    }
    row += format("  %7.1f  %9.2f", static_cast<double>(s->peakKB) / 1024.0, s->wall);
    row += proved ? format("  %6s", "-") : format("  %6lld", static_cast<long long>(s->frontier));
    return row;
}

// The run columns of one cell. Search: verdict, timed out, calls, nodes, seconds. Race
// and Portfolio put the answer first, and the figures are those of the run that proved
// (without a proof: the calls spent); Race ends with the answers started of those the
// search would try, Portfolio with its rounds and the calls of all its runs.
std::string runColumns(const TheoremRuns& runs, int cell) {
    // A split has its own set of columns, so it leaves before the common layout begins; runHeader
    // branches in the same way.
    if (runs.strategy == Strategy::Split) return splitColumns(runs, cell);
    const CellOutcome o = judgeCell(runs, cell);
    const board::Geometry& g = runs.symmetry.geometry();
    std::string row = format("%4d  ", cell);
    if (runs.strategy != Strategy::Search) {
        row += format("%-8s  ", answerText(g, o.proof ? o.proof->g : -1).c_str());
    }
    row += format("%-10s  ", cellVerdictText(o.verdict));
    // True when at least one run left a report: with 5 started, 3 stopped and 1 failed, one
    // remains. It also guarantees that the run list is not empty, which the call to front() below
    // relies on.
    const bool reported = o.proof || o.started > o.stopped + o.failed;
    if (o.proof) {
        row += format("%-9s  %9lld  %9lld  %9.3f", yesNo(o.proof->timedout),
                      static_cast<long long>(o.proof->calls),
                      static_cast<long long>(o.proof->nodes), o.proof->seconds);
    } else if (reported && runs.strategy == Strategy::Search) {
        const RunReport& r = runs.cells[cell].runs.front().report;
        row += format("%-9s  %9lld  %9lld  %9.3f", yesNo(r.timedout),
                      static_cast<long long>(r.calls), static_cast<long long>(r.nodes), r.seconds);
    } else if (reported) {
        // Without a proof, several runs may have contributed and there is no single run whose
        // nodes and seconds could stand here, so only the summed calls are shown.
        row += format("%-9s  %9lld  %9s  %9s", yesNo(o.timedout),
                      static_cast<long long>(o.callsSpent), "-", "-");
    } else {
        row += format("%-9s  %9s  %9s  %9s", "-", "-", "-", "-");
    }
    if (runs.strategy == Strategy::Race) {
        // Started runs over the answers listed for the cell, such as "12/35". The temporary string
        // behind c_str() lives until the end of the full expression, long enough for the outer
        // format call.
        row += format("  %7s", o.started ? format("%d/%d", o.started, o.listed).c_str() : "-");
    } else if (runs.strategy == Strategy::Portfolio) {
        if (runs.cells[cell].portfolio) {
            row += format("  %6lld  %9lld", static_cast<long long>(o.rounds),
                          static_cast<long long>(o.callsSpent));
        } else {
            row += "  " + dash(6) + "  " + dash(9);
        }
    }
    return row;
}

// The header is fixed text whose spacing has to agree with the field widths in runColumns and
// splitColumns. A change of width or order in one of them must be made in the others too.
std::string runHeader(Strategy s) {
    if (s == Strategy::Split) {
        return "cell  status        jobs     ran        calls      cpu s  proof nodes  proof MB"
               "  peak MB     wall s    left";
    }
    std::string h = "cell  ";
    if (s != Strategy::Search) h += "answer    ";
    h += "verdict     timed out      calls      nodes    seconds";
    if (s == Strategy::Race) h += "  answers";
    if (s == Strategy::Portfolio) h += "  rounds  all calls";
    return h;
}

}  // namespace

std::string inARow(int k) {
    static const char* WORDS[] = {"",     "one", "two",   "three", "four",
                                  "five", "six", "seven", "eight", "nine"};
    // The range test keeps the index within the ten entries of WORDS; other values are written in
    // digits, so 10 gives "10 in a row".
    return (k >= 0 && k <= 9 ? WORDS[k] : std::to_string(k)) + " in a row";
}

std::string answerText(const board::Geometry& g, int answer) {
    // Covers the -1 that a run of the cell alone carries, and the -1 that runColumns passes when
    // there is no proof, before cellName is asked about a cell.
    if (answer < 0) return "-";
    return std::to_string(answer) + " (" + board::cellName(g, answer) + ")";
}

const char* cellVerdictText(CellVerdict v) {
    switch (v) {
        case CellVerdict::Proved:
            return "proved";
        case CellVerdict::Uncertified:
            // The same word stands for a proof the checker refused and for one it gave no verdict
            // on. The exact reason is in CellOutcome::certificate.
            return "unchecked";
        case CellVerdict::NotProved:
            return "not proved";
        case CellVerdict::Refuted:
            return "refuted";
        case CellVerdict::Failed:
            return "failed";
        case CellVerdict::Stopped:
            return "stopped";
        case CellVerdict::NoReport:
            return "no report";
    }
    return "?";
}

std::vector<int> cellsToRun(const Symmetry& s, Mode mode, const std::vector<int>& classes) {
    std::vector<int> cells;
    for (int k : classes) {
        const CellClass& c = s.classes().at(k);
        // Representatives yields one cell per class. AllCells and Race yield the same members; the
        // two modes differ in how the runs end, not in which cells belong to them. judgeClass
        // calls this with a single class to learn which members to expect.
        if (mode == Mode::Representatives) {
            cells.push_back(c.representative);
        } else {
            cells.insert(cells.end(), c.members.begin(), c.members.end());
        }
    }
    return cells;
}

// Works in two passes: it first tallies the runs by how they ended, then picks one verdict from a
// chain in which earlier cases outrank later ones. A proof comes first, then Maker's certified
// win, refutation, failure, stopped, and last an open result.
CellOutcome judgeCell(const TheoremRuns& runs, int cell) {
    CellOutcome o;
    const CellRuns& c = runs.cells.at(cell);
    if (c.split) o.split = &*c.split;
    for (const AnswerRun& run : c.runs) {
        ++o.started;
        // A stopped run left no report, so it adds nothing to the calls or the timeout flag, and
        // it cannot count as a refutation.
        if (run.end == AnswerRun::End::Stopped) {
            ++o.stopped;
            continue;
        }
        if (run.end == AnswerRun::End::Failed) {
            // The post-increment makes this true for the first failure only; later ones are
            // counted, but their text is not kept here. formatTable lists each failure from the
            // runs themselves.
            if (o.failed++ == 0) {
                o.failure = run.answer >= 0
                                ? "answer " + std::to_string(run.answer) + ": " + run.failure
                                : run.failure;
            }
            continue;
        }
        const RunReport& r = run.report;
        o.callsSpent += r.calls;
        o.timedout = o.timedout || r.timedout;
        // A report falls into one of three groups: Breaker's win is a proof, a finished search
        // without one is a refutation, and a search cut by its limit says nothing either way.
        if (r.breaker) {
            // The race ends at the first proof to finish: the shortest run time.
            if (!o.proof || r.seconds < o.proof->seconds) o.proof = &r;
        } else if (!r.timedout) {
            ++o.refuted;
        }
    }
    bool refuted = false;
    if (runs.strategy == Strategy::Race) {
        o.listed = static_cast<int>(rootAnswers(runs.symmetry.geometry(), cell).size());
        // Maker needs a win against every answer, so each listed one must be refuted: with 35
        // listed, 34 refuted and one timed out, the cell stays open. The test on `started` keeps a
        // cell without runs from passing as refuted when nothing is listed.
        refuted = o.started > 0 && o.refuted == o.listed;
    } else if (c.portfolio) {
        // The portfolio's own totals replace the sums gathered from the runs, and its result has
        // the last word: if it reports no win for Breaker, a proof picked up in the loop is
        // dropped.
        o.callsSpent = c.portfolio->calls;
        o.rounds = c.portfolio->rounds;
        o.timedout = c.portfolio->timedout;
        if (!c.portfolio->breaker) o.proof = nullptr;
        refuted = !c.portfolio->breaker && !c.portfolio->timedout;
    } else {
        // Here one run searches the cell as a whole, so a single finished search without a Breaker
        // win is enough.
        refuted = o.refuted > 0;
    }

    if (o.proof) {
        o.verdict = CellVerdict::Proved;
        if (runs.certify) {
            // The certified proof is the one of the start the checker's line names, when
            // that run proved too (two answers can prove in the same instant; the driver
            // keeps the proof of the first to end in its log).
            const auto& check = c.check;
            // Suppose answers 12 and 13 both proved, 12 in less time, and the checker's line names
            // g = 13. The proof then moves to 13, so the figures shown are those of the checked
            // proof. If no run matches, the quickest proof stays and certificateProblem reports
            // the mismatch.
            for (const AnswerRun& run : c.runs) {
                if (check && run.end == AnswerRun::End::Report && run.report.breaker &&
                    run.report.f == check->f && run.report.g == check->g) {
                    o.proof = &run.report;
                }
            }
            o.certificate = certificateProblem(runs, cell, *o.proof);
            if (!o.certificate.empty()) o.verdict = CellVerdict::Uncertified;
        }
    } else if (runs.certify && makerCertificateProblem(runs, cell).empty()) {
        // The checker's word on Maker's win settles the cell, whatever the runs' limits
        // left open.
        o.verdict = CellVerdict::Refuted;
        o.makerCertified = true;
    } else if (refuted) {
        o.verdict = CellVerdict::Refuted;
        // The searches refute the cell, but no accepted certificate backs it. The verdict stays
        // Refuted, and the text records what the certificate lacks; theoremStatus does not count
        // such a class as decided.
        if (runs.certify) o.certificate = makerCertificateProblem(runs, cell);
    } else if (o.failed > 0) {
        o.verdict = CellVerdict::Failed;
    } else if (o.stopped > 0 && o.stopped == o.started) {
        // Requires every started run to have been stopped. If even one reported before its limit
        // ended it, the cell is NotProved instead.
        o.verdict = CellVerdict::Stopped;
    } else if (o.started > 0) {
        o.verdict = CellVerdict::NotProved;
    } else {
        // No run was started. This looks at the mode, not the strategy: in a race between the
        // cells of a class, another member can settle it before this cell gets its turn.
        o.verdict = runs.mode == Mode::Race ? CellVerdict::Stopped : CellVerdict::NoReport;
    }
    return o;
}

ClassOutcome judgeClass(const TheoremRuns& runs, int classIndex) {
    ClassOutcome o;
    o.classIndex = classIndex;
    o.expected = cellsToRun(runs.symmetry, runs.mode, {classIndex});
    bool refuted = false, failed = false;
    // Sized for the whole board so that a cell number is its own index. Only the expected members
    // are filled in; the others keep their defaults and are not read.
    std::vector<CellOutcome> cells(runs.cells.size());
    bool makerCertified = false;
    for (int cell : o.expected) {
        cells[cell] = judgeCell(runs, cell);
        const CellVerdict v = cells[cell].verdict;
        if (counts(v)) o.proved.push_back(cell);
        refuted = refuted || v == CellVerdict::Refuted;
        makerCertified = makerCertified || cells[cell].makerCertified;
        failed = failed || v == CellVerdict::Failed;
    }
    if (!o.proved.empty()) {
        // Dereferences without a test because it is used on members of o.proved alone, and
        // judgeCell gives the verdict Proved only with a proof set.
        auto proof = [&](int c) -> const RunReport& { return *cells[c].proof; };
        // The cell number as the last key makes this a total order, so the result does not depend
        // on the order of the list. With cells 3 and 8 at 500 calls each, taking 1.2 and 0.9
        // seconds, 8 is the fastest and 3 the slowest: for the maximum, ties go to more seconds
        // and then to the higher cell.
        auto byCalls = [&](int a, int b) {
            const RunReport &x = proof(a), &y = proof(b);
            if (x.calls != y.calls) return x.calls < y.calls;
            if (x.seconds != y.seconds) return x.seconds < y.seconds;
            return a < b;
        };
        auto bySeconds = [&](int a, int b) {
            const RunReport &x = proof(a), &y = proof(b);
            if (x.seconds != y.seconds) return x.seconds < y.seconds;
            return a < b;
        };
        auto byNodes = [&](int a, int b) {
            const RunReport &x = proof(a), &y = proof(b);
            if (x.nodes != y.nodes) return x.nodes < y.nodes;
            return a < b;
        };
        o.fastest = *std::min_element(o.proved.begin(), o.proved.end(), byCalls);
        o.slowest = *std::max_element(o.proved.begin(), o.proved.end(), byCalls);
        o.first = *std::min_element(o.proved.begin(), o.proved.end(), bySeconds);
        o.smallest = *std::min_element(o.proved.begin(), o.proved.end(), byNodes);
        // Members of a class are symmetric positions and must have the same winner, so a proof
        // beside a refutation is a contradiction and not a success. The four chosen cells are
        // still set, and the table can show them.
        o.verdict = refuted ? ClassVerdict::Inconsistent : ClassVerdict::Proved;
    } else if (refuted) {
        o.verdict = ClassVerdict::Refuted;
        o.makerCertified = makerCertified;
    } else {
        // A failure is named only when nothing was proved or refuted. A class whose only proofs
        // are uncertified ends as NotProved.
        o.verdict = failed ? ClassVerdict::Failed : ClassVerdict::NotProved;
    }
    return o;
}

int theoremStatus(const TheoremRuns& runs) {
    int status = 0;
    for (int k : runs.classes) {
        const ClassOutcome o = judgeClass(runs, k);
        const ClassVerdict v = o.verdict;
        // Returns at once because 3 outranks the 1 an undecided class may already have set. The
        // loop goes on after an undecided class, since a later one may have failed.
        if (v == ClassVerdict::Failed) return 3;
        const bool decided = v == ClassVerdict::Proved ||
                             (runs.certify && v == ClassVerdict::Refuted && o.makerCertified);
        if (!decided) status = 1;
    }
    return status;
}

std::string formatTable(const TheoremRuns& runs) {
    const Symmetry& sym = runs.symmetry;
    const board::Geometry& g = sym.geometry();
    std::string out;
    std::vector<ClassOutcome> outcomes;
    // Judged once and kept in the order of runs.classes; the rows, the problem list and the
    // certificate counts below are all drawn from this list.
    for (int k : runs.classes) outcomes.push_back(judgeClass(runs, k));
    const std::string header = runHeader(runs.strategy);

    if (runs.mode == Mode::Representatives) {
        out += "class  size  " + header + "\n";
        for (const auto& o : outcomes) {
            const CellClass& c = sym.classes()[o.classIndex];
            out += format("%5d  %4zu  ", c.representative, c.members.size()) +
                   runColumns(runs, c.representative) + "\n";
        }
    } else if (runs.mode == Mode::AllCells) {
        out += "class  " + header + "\n";
        for (const auto& o : outcomes) {
            for (int cell : o.expected) {
                out += format("%5d  ", sym.classes()[o.classIndex].representative) +
                       runColumns(runs, cell) + "\n";
            }
        }
        out += "\nper class, by calls (fastest: fewest calls):\n";
        out +=
            "class  size  proved  verdict     fastest      calls    seconds  slowest      calls  "
            "  seconds  slowest/fastest\n";
        for (const auto& o : outcomes) {
            const CellClass& c = sym.classes()[o.classIndex];
            std::string row = format("%5d  %4zu  %6s  %-10s", c.representative, c.members.size(),
                                     format("%zu/%zu", o.proved.size(), o.expected.size()).c_str(),
                                     classVerdictText(o.verdict));
            // The value -1 means that no member proved, and then there is no report to
            // dereference.
            if (o.fastest >= 0) {
                // The CellOutcome is a temporary, but its pointer leads into `runs`, so the
                // reference stays valid after the statement.
                const RunReport& f = *judgeCell(runs, o.fastest).proof;
                const RunReport& s = *judgeCell(runs, o.slowest).proof;
                // The last column is the spread within the class: 12000 calls against 4000 give
                // 3.0. When the fastest proof reports zero calls, 1.0 is printed and the division
                // is avoided.
                row += format("  %7d  %9lld  %9.3f  %7d  %9lld  %9.3f  %15.1f", o.fastest,
                              static_cast<long long>(f.calls), f.seconds, o.slowest,
                              static_cast<long long>(s.calls), s.seconds,
                              f.calls > 0 ? static_cast<double>(s.calls) / f.calls : 1.0);
            } else {
                row += format("  %7s  %9s  %9s  %7s  %9s  %9s  %15s", "-", "-", "-", "-", "-", "-",
                              "-");
            }
            out += row + "\n";
        }
    } else {
        out += "class  size  " + header + "  stopped\n";
        for (const auto& o : outcomes) {
            const CellClass& c = sym.classes()[o.classIndex];
            // The proof that ended the race; without one, the representative's run.
            const int shown = o.first >= 0 ? o.first : c.representative;
            // Counts cells, not runs: a member is included when its verdict is Stopped, which also
            // covers one that was never started in this mode.
            std::size_t stopped = 0;
            for (int cell : o.expected) {
                if (judgeCell(runs, cell).verdict == CellVerdict::Stopped) ++stopped;
            }
            out += format("%5d  %4zu  ", c.representative, c.members.size()) +
                   runColumns(runs, shown) + format("  %7zu", stopped) + "\n";
        }
    }

    std::size_t proved = 0, makerWins = 0;
    std::vector<std::string> problems;
    for (const auto& o : outcomes) {
        const int rep = sym.classes()[o.classIndex].representative;
        if (o.verdict == ClassVerdict::Proved) {
            ++proved;
        } else if (o.makerCertified) {
            ++makerWins;
            problems.push_back(format("class %d Maker wins, certified", rep));
        } else {
            std::string problem = format("class %d %s", rep, classVerdictText(o.verdict));
            // Maker's certified win was handled in the branch above, so a refuted class arriving
            // here under certification has no accepted certificate, and the representative's
            // reason is quoted.
            if (runs.certify && o.verdict == ClassVerdict::Refuted) {
                problem += " (Maker's win not certified: " + judgeCell(runs, rep).certificate + ")";
            }
            const auto& split = runs.cells[rep].split;
            if (runs.strategy == Strategy::Split && split &&
                split->status != SplitSummary::Status::Proved) {
                const char* what = split->status == SplitSummary::Status::Refuted
                                       ? "split refuted: Maker wins"
                                   : split->status == SplitSummary::Status::Failed
                                       ? "split failed: a position was given up"
                                       : "split open";
                problem += format(" (%s, %lld positions left)", what,
                                  static_cast<long long>(split->frontier));
            } else if (runs.strategy == Strategy::Split && split && !split->unchecked.empty()) {
                // The split itself finished, but its proof got no verdict from the checker, so the
                // line says what is left to do and does not call the split open.
                problem += " (proved, not checked: " + split->unchecked + "; run again to check)";
            }
            problems.push_back(problem);
        }
    }
    std::size_t reports = 0, started = 0, stopped = 0;
    double seconds = 0;
    std::vector<std::string> failures;
    std::vector<int> checked, refused, notChecked;
    // Goes over the whole board and not just the chosen classes; cells that were not run have
    // empty lists and add nothing. The seconds come from reports alone, so stopped and failed runs
    // are missing from the sum.
    for (int cell = 0; cell < g.cells(); ++cell) {
        for (const AnswerRun& run : runs.cells[cell].runs) {
            ++started;
            if (run.end == AnswerRun::End::Stopped) ++stopped;
            if (run.end == AnswerRun::End::Failed) {
                failures.push_back(
                    run.answer >= 0 ? format("cell %d, answer %s: %s", cell,
                                             answerText(g, run.answer).c_str(), run.failure.c_str())
                                    : format("cell %d: %s", cell, run.failure.c_str()));
            }
            if (run.end != AnswerRun::End::Report) continue;
            ++reports;
            seconds += run.report.seconds;
        }
    }
    // Every certified proof, and the proofs without a certificate in the classes that
    // have none (in a race of the class's cells only the winner's proof is kept).
    if (runs.certify) {
        // Each cell put in `refused` or `notChecked` is also put in `checked`. The count of valid
        // certificates further down is a subtraction that depends on this.
        for (const auto& o : outcomes) {
            for (int cell : o.expected) {
                const CellVerdict v = judgeCell(runs, cell).verdict;
                if (v == CellVerdict::Proved) checked.push_back(cell);
                // Maker's certificates: those accepted, and those refused where a proof
                // of Maker's win was checked.
                const CellOutcome co = judgeCell(runs, cell);
                if (co.makerCertified) checked.push_back(cell);
                if (v == CellVerdict::Refuted && !co.makerCertified && runs.cells[cell].check) {
                    checked.push_back(cell);
                    refused.push_back(cell);
                }
                // An uncertified cell is listed only if its class has no counted proof. An entry
                // in `unchecked` sends it to `notChecked`; any other problem counts as refused.
                if (v == CellVerdict::Uncertified && o.proved.empty()) {
                    checked.push_back(cell);
                    (runs.cells[cell].unchecked.empty() ? refused : notChecked).push_back(cell);
                }
            }
        }
    }

    out += "\n";
    const std::size_t total = sym.classes().size();
    // When only some classes were chosen, the line gives both counts, for example "2 of 3 chosen
    // classes proved (3 of the 10 classes chosen)".
    if (outcomes.size() == total) {
        out += format("%zu of %zu classes proved", proved, total);
    } else {
        out += format("%zu of %zu chosen classes proved (%zu of the %zu classes chosen)", proved,
                      outcomes.size(), outcomes.size(), total);
    }
    // Compared with the number of classes on the board, not of those chosen, because the statement
    // about every first cell needs a proof for each class.
    if (proved == total) {
        out += ": Breaker wins " + inARow(g.k) + " on " + g.name() +
               " whatever cell Maker takes first.\n";
    } else if (makerWins == total) {
        out += "; Maker wins " + inARow(g.k) + " on " + g.name() +
               " whatever cell Maker takes first, certified.\n";
    } else if (makerWins > 0 && proved + makerWins == outcomes.size()) {
        // Every chosen class is decided, some or all of them for Maker. With 3 chosen, 2 proved
        // and 1 certified for Maker, the line ends in "Maker wins after the other 1, certified."
        out += proved == 0 ? std::string("; Maker wins after each, certified.\n")
                           : format("; Maker wins after the other %zu, certified.\n", makerWins);
    } else {
        out += ".\n";
    }
    for (const auto& p : problems) out += p + "\n";
    for (const auto& f : failures) out += "failed: " + f + "\n";
    if (runs.strategy == Strategy::Split) {
        long long jobs = 0, ran = 0, calls = 0;
        double cpu = 0, wall = 0;
        for (int cell = 0; cell < g.cells(); ++cell) {
            // Binds the optional and tests it in one step, so cells without a split summary are
            // passed over.
            if (const auto& s = runs.cells[cell].split) {
                jobs += s->jobs;
                ran += s->ran;
                calls += s->calls;
                cpu += s->cpu;
                wall += s->wall;
            }
        }
        out += format(
            "splits reported: %zu; jobs used: %lld (%lld run now); calls: %lld; job CPU seconds: "
            "%.2f; wall seconds, summed: %.2f\n",
            reports, jobs, ran, calls, cpu, wall);
    } else if (runs.strategy == Strategy::Race) {
        out += format(
            "runs reported: %zu of %zu started (%zu stopped by the race); search "
            "seconds, summed: %.3f\n",
            reports, started, stopped, seconds);
    } else {
        out += format("runs reported: %zu; search seconds, summed: %.3f\n", reports, seconds);
    }
    if (runs.certify) {
        std::string line =
            format("certificates: %zu of %zu proofs valid (mbcheck)",
                   checked.size() - refused.size() - notChecked.size(), checked.size());
        if (!refused.empty()) {
            line += "; refused:";
            for (int c : refused) line += " " + std::to_string(c);
        }
        if (!notChecked.empty()) {
            line += "; not checked:";
            for (int c : notChecked) line += " " + std::to_string(c);
        }
        out += line + "\n";
        // Going through pointers visits both lists in turn without copying them. Each listed cell
        // is either uncertified or refuted without an accepted certificate, and in both cases
        // judgeCell has filled in the reason printed here.
        for (const std::vector<int>* list : {&refused, &notChecked}) {
            for (int c : *list) {
                out += format("cell %d: %s\n", c, judgeCell(runs, c).certificate.c_str());
            }
        }
    }
    return out;
}
