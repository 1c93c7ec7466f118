#include "summary.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>

namespace {

std::string format(const char* fmt, ...) __attribute__((format(printf, 1, 2)));

std::string format(const char* fmt, ...) {
    char buf[512];
    va_list args;
    va_start(args, fmt);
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
        case ClassVerdict::Inconsistent:
            return "INCONSISTENT";
    }
    return "?";
}

// One row of run figures: cell, verdict, timed out, calls, nodes, seconds; dashes where
// there is no report.
std::string runColumns(const TheoremRuns& runs, int cell) {
    const auto& r = runs.runs[cell];
    if (!r) {
        return format("%4d  %-10s  %-9s  %9s  %9s  %9s", cell, cellVerdict(runs, cell).c_str(), "-",
                      "-", "-", "-");
    }
    return format("%4d  %-10s  %-9s  %9lld  %9lld  %9.3f", cell, cellVerdict(runs, cell).c_str(),
                  yesNo(r->timedout), static_cast<long long>(r->calls),
                  static_cast<long long>(r->nodes), r->seconds);
}

const char* RUN_HEADER = "cell  verdict     timed out      calls      nodes    seconds";

}  // namespace

std::vector<int> cellsToRun(Mode mode, const std::vector<int>& classes) {
    std::vector<int> cells;
    for (int k : classes) {
        const CellClass& c = cellClasses().at(k);
        if (mode == Mode::Representatives) {
            cells.push_back(c.representative);
        } else {
            cells.insert(cells.end(), c.members.begin(), c.members.end());
        }
    }
    return cells;
}

ClassOutcome judgeClass(const TheoremRuns& runs, int classIndex) {
    ClassOutcome o;
    o.classIndex = classIndex;
    o.expected = cellsToRun(runs.mode, {classIndex});
    bool refuted = false;
    for (int cell : o.expected) {
        const auto& r = runs.runs[cell];
        if (!r) continue;
        o.reported.push_back(cell);
        if (r->breaker) {
            o.proved.push_back(cell);
        } else if (!r->timedout) {
            refuted = true;
        }
    }
    if (!o.proved.empty()) {
        auto byCalls = [&](int a, int b) {
            const RunReport &x = *runs.runs[a], &y = *runs.runs[b];
            if (x.calls != y.calls) return x.calls < y.calls;
            if (x.seconds != y.seconds) return x.seconds < y.seconds;
            return a < b;
        };
        auto bySeconds = [&](int a, int b) {
            const RunReport &x = *runs.runs[a], &y = *runs.runs[b];
            if (x.seconds != y.seconds) return x.seconds < y.seconds;
            return a < b;
        };
        o.fastest = *std::min_element(o.proved.begin(), o.proved.end(), byCalls);
        o.slowest = *std::max_element(o.proved.begin(), o.proved.end(), byCalls);
        o.first = *std::min_element(o.proved.begin(), o.proved.end(), bySeconds);
        o.verdict = refuted ? ClassVerdict::Inconsistent : ClassVerdict::Proved;
    } else {
        o.verdict = refuted ? ClassVerdict::Refuted : ClassVerdict::NotProved;
    }
    return o;
}

bool allProved(const TheoremRuns& runs) {
    for (int k : runs.classes) {
        if (judgeClass(runs, k).verdict != ClassVerdict::Proved) return false;
    }
    return true;
}

std::string cellVerdict(const TheoremRuns& runs, int cell) {
    const auto& r = runs.runs[cell];
    if (!r) return runs.mode == Mode::Race ? "stopped" : "no report";
    if (r->breaker) return "proved";
    return r->timedout ? "not proved" : "refuted";
}

std::string formatTable(const TheoremRuns& runs) {
    std::string out;
    std::vector<ClassOutcome> outcomes;
    for (int k : runs.classes) outcomes.push_back(judgeClass(runs, k));

    if (runs.mode == Mode::Representatives) {
        out += std::string("class  size  ") + RUN_HEADER + "\n";
        for (const auto& o : outcomes) {
            const CellClass& c = cellClasses()[o.classIndex];
            out += format("%5d  %4zu  ", c.representative, c.members.size()) +
                   runColumns(runs, c.representative) + "\n";
        }
    } else if (runs.mode == Mode::AllCells) {
        out += std::string("class  ") + RUN_HEADER + "\n";
        for (const auto& o : outcomes) {
            for (int cell : o.expected) {
                out += format("%5d  ", cellClasses()[o.classIndex].representative) +
                       runColumns(runs, cell) + "\n";
            }
        }
        out += "\nper class, by calls (fastest: fewest calls):\n";
        out +=
            "class  size  proved  verdict     fastest      calls    seconds  slowest      calls  "
            "  seconds  slowest/fastest\n";
        for (const auto& o : outcomes) {
            const CellClass& c = cellClasses()[o.classIndex];
            std::string row = format("%5d  %4zu  %6s  %-10s", c.representative, c.members.size(),
                                     format("%zu/%zu", o.proved.size(), o.expected.size()).c_str(),
                                     classVerdictText(o.verdict));
            if (o.fastest >= 0) {
                const RunReport &f = *runs.runs[o.fastest], &s = *runs.runs[o.slowest];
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
        out += std::string("class  size  ") + RUN_HEADER + "  stopped\n";
        for (const auto& o : outcomes) {
            const CellClass& c = cellClasses()[o.classIndex];
            // The proof that ended the race; without one, the representative's run.
            const int shown = o.first >= 0 ? o.first : c.representative;
            const std::size_t stopped = o.expected.size() - o.reported.size();
            out += format("%5d  %4zu  ", c.representative, c.members.size()) +
                   runColumns(runs, shown) + format("  %7zu", stopped) + "\n";
        }
    }

    std::size_t proved = 0;
    std::vector<std::string> problems;
    for (const auto& o : outcomes) {
        const int rep = cellClasses()[o.classIndex].representative;
        if (o.verdict == ClassVerdict::Proved) {
            ++proved;
        } else {
            problems.push_back(format("class %d %s", rep, classVerdictText(o.verdict)));
        }
    }
    std::size_t reports = 0;
    double seconds = 0;
    for (const auto& r : runs.runs) {
        if (r) {
            ++reports;
            seconds += r->seconds;
        }
    }

    out += "\n";
    const std::size_t total = cellClasses().size();
    if (outcomes.size() == total) {
        out += format("%zu of %zu classes proved", proved, total);
    } else {
        out += format("%zu of %zu chosen classes proved (%zu of the %zu classes chosen)", proved,
                      outcomes.size(), outcomes.size(), total);
    }
    if (proved == total) {
        out += ": Breaker wins five in a row on 7x7 whatever cell Maker takes first.\n";
    } else {
        out += ".\n";
    }
    for (const auto& p : problems) out += p + "\n";
    out += format("runs reported: %zu; search seconds, summed: %.3f\n", reports, seconds);
    return out;
}
