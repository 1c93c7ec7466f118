/*
 * Submits planned runs to a split::JobRunner and turns each reported end into settled files in the
 * output folder. Runs are bundled into groups; a filling step submits what the group and slot
 * limits allow, then a loop takes one end at a time, judges it stopped, failed, worth retrying or
 * finished, closes its group if nothing is left to do, and fills again. Besides the reported
 * status, a run is judged by the files its job left, so the base names and the .won-GROUP mark
 * built here must match those in race_job.cpp.
 */
#include "run_driver.h"

#include <sys/stat.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>

namespace theorem_runs {

namespace {

using Clock = std::chrono::steady_clock;

bool exists(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0;
}

// Gives -1 for a file that cannot be examined, so a test for <= 0 covers a missing report and an
// empty one alike.
std::int64_t sizeOf(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 ? static_cast<std::int64_t>(st.st_size) : -1;
}

// The path without extension that a run's files share: cell 3 with answer 17 gives DIR/cell-03-17,
// and cell 3 with a negative answer gives DIR/cell-03. The job builds the same name from its
// position words.
std::string baseOf(const std::string& dir, const PlannedRun& r) {
    char name[48];
    if (r.answer < 0) {
        std::snprintf(name, sizeof name, "/cell-%02d", r.cell);
    } else {
        std::snprintf(name, sizeof name, "/cell-%02d-%02d", r.cell, r.answer);
    }
    return dir + name;
}

// Writes `text` to `path` whole (a temporary name, then renamed).
bool writeWhole(const std::string& path, const std::string& text) {
    const std::string part = path + ".part";
    std::ofstream out(part, std::ios::trunc);
    out << text;
    // Closing flushes the buffer, so the test of the stream below also sees a write that fails
    // only at that point.
    out.close();
    if (!out || std::rename(part.c_str(), path.c_str()) != 0) {
        std::remove(part.c_str());
        return false;
    }
    return true;
}

// The progress of one group. A run being retried still counts in inFlight and is not counted again
// in started, so both speak of runs, not of tries.
struct Group {
    int id = 0;
    std::vector<int> runs;  // indices into the run list, in order
    std::size_t next = 0;   // the next run to start
    int inFlight = 0;
    int started = 0;
    bool active = false, won = false, done = false;
    std::string winner;  // the winning run's base
    Clock::time_point began;
};

std::string seconds(double v) {
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", v);
    return text;
}

}  // namespace

// Reads statuses 129 to 192 as 128 plus a signal number: 137 becomes "killed by signal 9
// (SIGKILL)". The abbreviation is left out when the library knows none for the number.
std::string failureOf(int status) {
    if (status > 128 && status < 128 + 65) {
        const int sig = status - 128;
        const char* name = sigabbrev_np(sig);
        return "killed by signal " + std::to_string(sig) +
               (name != nullptr ? std::string(" (SIG") + name + ")" : std::string());
    }
    switch (status) {
        case 0:
        case 1:
            return "";
        case 2:
            return "refused its arguments (status 2)";
        case 3:
            return "ran out of memory (status 3)";
        case 4:
            return "could not write its report (status 4)";
        case 5:
            return "could not write its proof (status 5)";
        default:
            return "ended with status " + std::to_string(status) + ", which a prover does not give";
    }
}

bool runAll(const DriverSettings& s, const std::vector<PlannedRun>& runs, DriverResult& result,
            std::string& error, const volatile std::sig_atomic_t* stop) {
    std::vector<Group> groups;
    std::map<int, std::size_t> groupIndex;
    for (std::size_t i = 0; i < runs.size(); ++i) {
        // A group's place is fixed by the first run that names it; later runs of the same group
        // find that entry and join it, so both groups and their runs keep the order of the list.
        auto [it, fresh] = groupIndex.emplace(runs[i].group, groups.size());
        if (fresh) {
            groups.emplace_back();
            groups.back().id = runs[i].group;
        }
        groups[it->second].runs.push_back(static_cast<int>(i));
    }
    if (groups.empty()) return true;

    split::RunnerSettings settings = s.runner;
    settings.dir = s.dir;
    // The runner appends --id and --position to this command for each job, which is how one
    // command serves all the runs.
    settings.command = {s.job, "--run", s.dir, "--"};
    settings.command.insert(settings.command.end(), s.program.begin(), s.program.end());
    settings.quiet = true;  // GNU parallel's own messages go to DIR/parallel.err
    std::unique_ptr<split::JobRunner> runner = split::makeRunner(s.scheduler);
    if (!runner) {
        error = "unknown scheduler '" + s.scheduler + "'";
        return false;
    }
    if (!runner->start(settings, error)) return false;

    // The job id packs run and try as run * attempts + try. With 2 retries attempts is 3, so the
    // second try of run 4 has id 13, and 13 / 3 = 4 and 13 % 3 = 1 give both back.
    const int attempts = s.retries + 1;
    std::vector<int> attempt(runs.size(), 0);
    std::vector<Clock::time_point> submitted(runs.size());
    std::vector<char> inFlight(runs.size(), 0), stopped(runs.size(), 0);
    int running = 0, active = 0, groupsDone = 0, runsDone = 0, proved = 0;
    const int total = static_cast<int>(runs.size());

    auto flagOf = [&](int group) { return s.dir + "/.won-" + std::to_string(group); };
    auto submit = [&](int r) {
        const std::string base = baseOf(s.dir, runs[static_cast<std::size_t>(r)]);
        // Files of an earlier try must go before the job starts: a leftover .stopped or report
        // would be taken for the outcome of this try.
        for (const char* ext : {"", ".err", ".stopped", ".proof", ".failed", ".json"}) {
            std::remove((base + ext).c_str());
        }
        const PlannedRun& planned = runs[static_cast<std::size_t>(r)];
        const std::string id = std::to_string(r * attempts + attempt[static_cast<std::size_t>(r)]);
        runner->submit(id, std::to_string(planned.group) + " " + std::to_string(planned.cell) +
                               " " + (planned.answer < 0 ? "-" : std::to_string(planned.answer)));
        submitted[static_cast<std::size_t>(r)] = Clock::now();
        inFlight[static_cast<std::size_t>(r)] = 1;
        ++running;
    };
    // Starts what the limits allow: groups in their order, each up to its slots.
    auto fill = [&]() {
        for (Group& g : groups) {
            if (g.done || g.active) continue;
            // Groups hold their place from activation until closeGroup, so a limit of 0 activates
            // all at once and a limit of 2 lets a third in only after one closes.
            if (s.groups > 0 && active >= s.groups) break;
            g.active = true;
            g.began = Clock::now();
            ++active;
        }
        for (Group& g : groups) {
            if (!g.active || g.done) continue;
            // A run that proved marks its group before the runner reports its end: no
            // more of the group's runs are started once the mark is there.
            if (s.race && !g.won && g.next < g.runs.size() && exists(flagOf(g.id))) continue;
            // Without a race a proof does not end this loop, and the group's remaining runs are
            // still started.
            while (!(s.race && g.won) && g.next < g.runs.size() && g.inFlight < s.slots) {
                submit(g.runs[g.next++]);
                ++g.inFlight;
                ++g.started;
            }
        }
    };
    auto tellGroup = [&](const Group& g) {
        if (s.quiet || !s.race) return;
        std::string verdict = "not proved";
        if (g.won) {
            // The numbers are recovered from the winner's base: DIR/cell-03-17 leaves "03-17",
            // where stoi stops at the dash and yields 3, and the part after the dash yields 17.
            const std::string name = g.winner.substr(g.winner.rfind("/cell-") + 6);
            verdict = "proved";
            if (s.what == "class") verdict += " by cell " + std::to_string(std::stoi(name));
            if (name.find('-') != std::string::npos) {
                verdict += ", answer " +
                           std::to_string(std::stoi(name.substr(name.find('-') + 1))) + " first";
            }
        }
        std::fprintf(stderr,
                     "mbtheorem: %s %d %s (%d of %zu runs started) in %ss; %d of %zu %s done\n",
                     s.what.c_str(), g.id, verdict.c_str(), g.started, g.runs.size(),
                     seconds(std::chrono::duration<double>(Clock::now() - g.began).count()).c_str(),
                     groupsDone, groups.size(), s.what == "class" ? "classes" : "cells");
    };
    auto tellRun = [&](const PlannedRun& planned, const std::string& verdict, double secs,
                       const std::string& where) {
        if (s.quiet || s.race) return;
        std::fprintf(
            stderr, "mbtheorem: cell %d %s in %ss (%s); %d of %d runs done, %d proved, %d left\n",
            planned.cell, verdict.c_str(), seconds(secs).c_str(),
            where.empty() ? "here" : where.c_str(), runsDone, total, proved, total - runsDone);
    };
    auto closeGroup = [&](Group& g) {
        // A group closes once, and only with nothing in flight: either its race is won or its last
        // run has been started. Runs still being stopped after a win therefore hold it open.
        if (g.done || g.inFlight > 0 || !((s.race && g.won) || g.next >= g.runs.size())) return;
        g.done = true;
        --active;
        ++groupsDone;
        if (g.won) result.winners.push_back(std::to_string(g.id) + " " + g.winner);
        tellGroup(g);
    };

    // Marks left in the folder by an earlier attempt would make the new jobs stop at once, so they
    // are cleared before the first submission.
    for (const Group& g : groups) std::remove(flagOf(g.id).c_str());
    fill();
    bool ok = true;
    while (groupsDone < static_cast<int>(groups.size())) {
        if (running == 0) {
            // Nothing under way and groups left: a mark with no proof behind it held them
            // back; without it they go on.
            for (const Group& g : groups) {
                if (!g.done && !g.won) std::remove(flagOf(g.id).c_str());
            }
            fill();
            if (running == 0) break;
        }
        split::JobEnd end;
        if (!runner->next(end, error, stop)) {
            ok = false;
            break;
        }
        const long long id = std::atoll(end.id.c_str());
        const int r = static_cast<int>(id / attempts);
        // The range is tested before r is used as an index. A run already settled fails the
        // inFlight test, and an older try fails the remainder test, so neither can be counted
        // twice.
        if (r < 0 || r >= total || !inFlight[static_cast<std::size_t>(r)] ||
            id % attempts != attempt[static_cast<std::size_t>(r)]) {
            continue;  // not a run under way (an earlier attempt's late word)
        }
        const PlannedRun& planned = runs[static_cast<std::size_t>(r)];
        Group& g = groups[groupIndex[planned.group]];
        inFlight[static_cast<std::size_t>(r)] = 0;
        --running;
        const std::string base = baseOf(s.dir, planned);
        // When the runner reports no positive time, the time since submission stands in, which
        // includes any wait before the job began.
        const double secs = end.seconds > 0
                                ? end.seconds
                                : std::chrono::duration<double>(
                                      Clock::now() - submitted[static_cast<std::size_t>(r)])
                                      .count();
        std::string story;
        bool again = false;
        if (!end.lost.empty()) {
            story = "lost by the runner: " + end.lost;
            again = true;
        } else if (exists(base + ".stopped") && end.status == 0) {
            stopped[static_cast<std::size_t>(r)] = 1;
        } else {
            story = failureOf(end.status);
            if (story.empty() && sizeOf(base) <= 0) {
                story =
                    "ended with status " + std::to_string(end.status) + " and printed no report";
            }
            // A run that left nothing of a prover's (a login that failed or ran nothing, a
            // process killed from outside) is run again; a prover's own failure is not.
            again = !story.empty() && (end.status < 2 || end.status > 5);
            // A run that ended 0 without a report marked its group won: the mark is false.
            if (end.status == 0 && !story.empty() && !g.won) std::remove(flagOf(g.id).c_str());
        }
        if (!end.where.empty() && !story.empty()) story += " (on " + end.where + ")";
        // With 2 retries the tries are numbered 0, 1 and 2, and a failure of try 2 is final. Once
        // a race is won, a repeat could add nothing, so the failure is settled right away.
        if (again && !(s.race && g.won) && attempt[static_cast<std::size_t>(r)] + 1 < attempts) {
            ++attempt[static_cast<std::size_t>(r)];
            if (!s.quiet) {
                std::fprintf(
                    stderr, "mbtheorem: cell %d%s: %s; running it again (%d of %d)\n", planned.cell,
                    planned.answer < 0 ? ""
                                       : (", answer " + std::to_string(planned.answer)).c_str(),
                    story.c_str(), attempt[static_cast<std::size_t>(r)], s.retries);
            }
            // The group's inFlight is left as it is, so the retry keeps the slot of the failed
            // try, while submit restores the overall running count.
            submit(r);
            continue;
        }
        --g.inFlight;
        ++runsDone;
        if (stopped[static_cast<std::size_t>(r)]) {
            // The .stopped file stays as the only trace of the run; a partial report or proof must
            // not look like a result.
            for (const char* ext : {"", ".err", ".proof"}) std::remove((base + ext).c_str());
        } else if (!story.empty()) {
            // The .err file is kept beside the .failed line, so the program's own messages remain
            // at hand.
            writeWhole(base + ".failed", story + "\n");
            for (const char* ext : {"", ".proof"}) std::remove((base + ext).c_str());
            tellRun(planned, "failed: " + story, secs, end.where);
        } else {
            // The report gets its .json name only here, after the run has ended with status 0 or 1
            // and a report that is not empty.
            std::rename(base.c_str(), (base + ".json").c_str());
            if (end.status == 0) {
                ++proved;
                // The first proof reported names the winner; later proofs in the group raise the
                // count but leave it unchanged.
                if (!g.won) {
                    g.won = true;
                    g.winner = base;
                }
            }
            tellRun(planned, end.status == 0 ? "proved" : "not proved", secs, end.where);
        }
        // Closing comes before filling, so the place of a finished group can go to the next
        // waiting group in the same round.
        closeGroup(g);
        fill();
    }
    const bool stopping = !ok;
    runner->finish(stopping);
    if (!ok) {
        // What the runner did not report is lost: each such run a failure, never a result.
        for (int r = 0; r < total; ++r) {
            // Runs never submitted or already settled are passed over; they get no .failed file
            // from this loop.
            if (!inFlight[static_cast<std::size_t>(r)]) continue;
            const std::string base = baseOf(s.dir, runs[static_cast<std::size_t>(r)]);
            if (exists(base + ".stopped")) continue;
            writeWhole(base + ".failed", "lost: " + error + "\n");
            for (const char* ext : {"", ".proof"}) std::remove((base + ext).c_str());
        }
        result.failure = error;
    }
    // True even when the runner broke off midway: the caller has to look at result.failure to
    // learn of that, since false is kept for a runner that could not be made or started.
    return true;
}

}  // namespace theorem_runs
