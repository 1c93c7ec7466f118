#include "driver.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <set>

#include "jobs.h"
#include "plan.h"
#include "provenance.h"
#include "runner.h"
#include "stitch.h"
#include "store_job.h"
#include "symmetry.h"
#include "version.h"

extern char** environ;

namespace split {

namespace {

using Clock = std::chrono::steady_clock;

struct Totals {
    int jobs = 0;  // distinct jobs whose result was used
    int ran = 0;   // of them run by this invocation
    int proved = 0, cut = 0, refuted = 0;
    int failed = 0;     // jobs that left no result however often they were run
    int stored = 0;     // jobs the store answered (of `jobs`)
    int partsKept = 0;  // parts the cut jobs kept in the store
    int partHits = 0;   // jobs the store answered that were parts a cut job kept (of `stored`)
    std::int64_t calls = 0;
    double cpu = 0, seconds = 0;
    std::int64_t peakKB = 0;
};

// Runs `program args...`, its standard output into `out` (a file path); the exit status
// (127 when it could not be started or `out` not opened). When `*stop` becomes set it is
// ended (SIGTERM) and its status is that of its end.
int runTo(const std::string& program, const std::vector<std::string>& args, const std::string& out,
          const volatile std::sig_atomic_t* stop) {
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
    std::vector<std::string> all = {program};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid;
    const ChildSignals sig;
    const int rc = ::posix_spawn(&pid, program.c_str(), &fa, &sig.attr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&fa);
    if (rc != 0) return 127;
    int status = 0;
    bool ended = false;
    for (;;) {
        const pid_t w = ::waitpid(pid, &status, WNOHANG);
        if (w == pid || (w < 0 && errno != EINTR)) break;
        if (*stop && !ended) {
            ::kill(pid, SIGTERM);
            ended = true;
        }
        ::usleep(20000);
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// The last line of a job's standard error, for the reason it failed.
std::string lastLine(const std::string& path) {
    std::ifstream in(path);
    std::string line, last;
    while (std::getline(in, line) && last.size() < 100000) {
        if (!line.empty()) last = line;
    }
    return last.size() > 300 ? last.substr(0, 300) + "..." : last;
}

// Seconds to the hundredth, the precision the summary has always given them (printed
// shortest, so 5.80 s reads 5.8).
double hundredths(double s) {
    return std::round(s * 100) / 100;
}

std::string seconds(double s) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.2f", s);
    return buf;
}

// Set by SIGINT, SIGTERM and SIGHUP: the run stops its jobs and ends, keeping what is
// done for the next run. The one piece of process-wide state, as signals require.
volatile std::sig_atomic_t stopSignal = 0;
extern "C" void onStopSignal(int sig) {
    stopSignal = sig;
}

}  // namespace

int runSplit(const Options& o, const std::string& self, const std::string& command) {
    const auto started = Clock::now();
    const std::string bin = self.substr(0, self.rfind('/'));
    // The checker beside this program (an installed layout) or in the build tree's proof/.
    const std::string besideSelf = bin + "/mbcheck";
    const std::string mbcheck = !o.mbcheck.empty() ? o.mbcheck
                                : ::access(besideSelf.c_str(), X_OK) == 0
                                    ? besideSelf
                                    : bin + "/../proof/mbcheck";
    for (const std::string& p : {o.mbprove, mbcheck}) {
        if (!p.empty() && ::access(p.c_str(), X_OK) != 0) {
            std::fprintf(stderr, "mbsplit: %s is not an executable program\n", p.c_str());
            return 2;
        }
    }
    JobStore store(o.out, o.board);
    std::string error;
    if (!store.open(error)) {
        std::fprintf(stderr, "mbsplit: %s\n", error.c_str());
        return 2;
    }
    PlanSettings ps;
    ps.depth = o.depth;
    ps.maxDepth = o.maxDepth;
    ps.maxAnswers = o.answersPerNode;
    ps.firstAnswer = o.answer;
    ps.eagerMoves = o.eagerMoves;
    ps.everyReply = o.everyReply;
    Plan plan(o.board, o.start, ps);

    RunnerSettings rs;
    // Absolute: the jobs run there, on every machine.
    char* real = ::realpath(o.out.c_str(), nullptr);
    rs.dir = real != nullptr ? real : o.out;
    std::free(real);
    rs.self = self;
    if (!o.mbprove.empty()) {
        char* cwd = ::get_current_dir_name();
        rs.mbprove = o.mbprove[0] == '/' ? o.mbprove : std::string(cwd) + "/" + o.mbprove;
        std::free(cwd);
    }
    rs.board = o.board.name();
    rs.k = o.board.k;
    rs.limit = o.limit;
    rs.calls = o.calls;
    rs.search = o.search;
    rs.jobs = o.jobs;
    rs.slurmArgs = o.slurmArgs;
    rs.slurmBatch = o.slurmBatch;
    rs.jobTimeout = o.jobTimeout;
    rs.sshlogins = o.sshlogins;
    // GNU parallel reads the login file from its own working folder, the output folder:
    // a relative name is made absolute against this program's.
    rs.sshloginfile = o.sshloginfile;
    if (!rs.sshloginfile.empty() && rs.sshloginfile[0] != '/') {
        char* cwd = ::get_current_dir_name();
        rs.sshloginfile = std::string(cwd) + "/" + rs.sshloginfile;
        std::free(cwd);
    }
    rs.quiet = o.quiet;
    rs.returnFiles = o.returnFiles;
    // The store and the pool by absolute paths: the jobs run in the output folder.
    auto absolute = [](const std::string& path) {
        if (path.empty() || path[0] == '/') return path;
        char* cwd = ::get_current_dir_name();
        const std::string a = std::string(cwd) + "/" + path;
        std::free(cwd);
        return a;
    };
    // LMDB's locks hold on one machine only: jobs over ssh logins or Slurm use a store only
    // when --store names one (on a filesystem every machine sees, one machine at a time).
    const bool local = o.sshlogins.empty() && o.sshloginfile.empty() && o.scheduler != "slurm";
    if (!o.noStore && (local || !o.store.empty())) {
        if (!storeBuiltIn()) {
            if (!o.store.empty()) {
                std::fprintf(stderr, "mbsplit: --store: this build has no store (LMDB, zstd)\n");
                return 2;
            }
        } else {
            rs.store = o.store.empty() ? rs.dir + "/store" : absolute(o.store);
            rs.storeMB = o.storeMB;
            rs.partRecords = o.partRecords;
            if (!usableStore(StoreLink{rs.store, rs.storeMB}, error)) {
                std::fprintf(stderr, "mbsplit: %s\n", error.c_str());
                return 2;
            }
        }
    }
    if (!o.pool.empty()) {
        rs.pool = absolute(o.pool);
        const int n = o.jobs > 0 ? o.jobs : static_cast<int>(::sysconf(_SC_NPROCESSORS_ONLN));
        if (::access(rs.pool.c_str(), F_OK) != 0 && !makePool(rs.pool, n, error)) {
            std::fprintf(stderr, "mbsplit: --pool: %s\n", error.c_str());
            return 2;
        }
    }
    const int slots = o.jobs > 0 ? o.jobs : static_cast<int>(::sysconf(_SC_NPROCESSORS_ONLN));
    // Half the machine's memory shared by the jobs at once, unless --memory says.
    const std::uint64_t physical = static_cast<std::uint64_t>(::sysconf(_SC_PHYS_PAGES)) *
                                   static_cast<std::uint64_t>(::sysconf(_SC_PAGE_SIZE));
    rs.memoryMB =
        o.memoryMB > 0
            ? o.memoryMB
            : std::max<std::uint64_t>(64, (physical / 2 >> 20) / static_cast<std::uint64_t>(slots));
    JobLimits limits;
    limits.seconds = o.limit;
    limits.calls = o.calls;
    limits.memoryMB = rs.memoryMB;
    limits.search = o.search;
    std::unique_ptr<JobRunner> runner = makeRunner(o.scheduler);
    bool runnerStarted = false;
    struct sigaction sa {};
    sa.sa_handler = onStopSignal;
    sigemptyset(&sa.sa_mask);
    for (const int sig : {SIGINT, SIGTERM, SIGHUP}) ::sigaction(sig, &sa, nullptr);
    // A runner that dies leaves its pipe without a reader: that is an error to report,
    // not a signal to end by.
    ::signal(SIGPIPE, SIG_IGN);
    // Ends the runner and every process it started, and gives the folder back.
    auto stopRunner = [&](bool stopRunning) {
        if (runnerStarted) runner->finish(stopRunning);
        runnerStarted = false;
    };

    Totals t;
    std::map<int, board::Position> running;
    double jobSeconds = 0;  // wall of the jobs run here, for the estimate
    // Each job once: a position reached again by another order of moves after its job
    // ended takes the kept result, whose figures are already counted.
    std::set<int> counted;
    auto account = [&](int id, const board::Position& p, const JobResult& r, const JobFigures& f) {
        if (!counted.insert(id).second) return;
        ++t.jobs;
        t.partsKept += r.partsKept;
        if (f.stored && plan.isPart(p)) ++t.partHits;
        t.calls += f.calls;
        t.cpu += f.cpu;
        t.seconds += f.seconds;
        t.peakKB = std::max(t.peakKB, f.peakKB);
        if (f.stored) ++t.stored;
        (r.kind == JobResult::Kind::proved    ? t.proved
         : r.kind == JobResult::Kind::refuted ? t.refuted
                                              : t.cut)++;
    };
    const char* kindName[] = {"proved", "cut at the limit", "refuted (Maker wins)"};

    // Jobs wait here until a core is free (on this machine; over ssh logins they all go to
    // GNU parallel at once), the deepest first, then the oldest: a subtree that was split
    // again is finished before new ones start, so its node is settled early.
    // The canonical form of each position (its key among its images), and those of the
    // running jobs, each with its count.
    const Symmetry symmetry(o.board);
    const auto canonicalText = [&](const board::Position& p) {
        return board::positionText(o.board, symmetry.canonical(p).position);
    };
    std::map<std::string, int> runningForms;
    const auto settled = [&](const board::Position& p) {
        const auto f = runningForms.find(canonicalText(p));
        if (f != runningForms.end() && --f->second == 0) runningForms.erase(f);
    };
    struct Queued {
        int depth, id;
        board::Position pos;
        std::string form;
    };
    std::vector<Queued> queue;
    const std::size_t cap = o.sshlogins.empty() && o.sshloginfile.empty() && o.scheduler != "slurm"
                                ? static_cast<std::size_t>(slots)
                                : 0;
    // A job that left no result is run again, up to --retries times, then counts as
    // failed: it is neither cut nor split, and the run cannot prove its node.
    std::map<int, int> attempts;
    std::string lastFailure;
    // Past --wall no job starts; the running ones finish and the run ends open.
    const auto wallStart = std::chrono::steady_clock::now();
    const auto pastWall = [&] {
        return o.wall > 0 &&
               std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart)
                       .count() >= o.wall;
    };
    while (plan.status() == Status::open) {
        // Hand out every new job: a kept result goes to the plan at once (which may make
        // more jobs), the others to the queue.
        bool more = true;
        while (more) {
            more = false;
            for (const Plan::NewJob& j : plan.takeNewJobs()) {
                int id = 0;
                if (!store.idOf(j.pos, id, error)) {
                    std::fprintf(stderr, "mbsplit: %s\n", error.c_str());
                    stopRunner(true);
                    return 2;
                }
                if (running.count(id)) continue;
                JobResult r;
                JobFigures f;
                std::string why;
                if (store.kept(id, j.pos, limits, r, f, why)) {
                    account(id, j.pos, r, f);
                    plan.result(j.pos, r);
                    more = true;
                    continue;
                }
                queue.push_back(Queued{j.depth, id, j.pos, canonicalText(j.pos)});
            }
        }
        if (plan.status() != Status::open) break;
        while (!queue.empty() && (cap == 0 || running.size() < cap) && !pastWall()) {
            // With a store, a job whose position is an image of a running job's waits for
            // it: then the store answers it instead of a second search.
            auto best = queue.end();
            for (auto q = queue.begin(); q != queue.end(); ++q) {
                if (!rs.store.empty() && runningForms.count(q->form)) continue;
                if (best == queue.end() || q->depth > best->depth ||
                    (q->depth == best->depth && q->id < best->id)) {
                    best = q;
                }
            }
            if (best == queue.end()) break;
            const Queued q = *best;
            queue.erase(best);
            if (running.count(q.id) || !plan.wanted(q.pos)) continue;
            if (!runnerStarted) {
                if (!runner->start(rs, error)) {
                    std::fprintf(stderr, "mbsplit: %s\n", error.c_str());
                    runner->finish(true);
                    return 2;
                }
                runnerStarted = true;
            }
            runner->submit(store.name(q.id), board::positionText(o.board, q.pos));
            running[q.id] = q.pos;
            ++runningForms[q.form];
        }
        if (running.empty()) break;
        JobEnd end;
        if (!runner->next(end, error, &stopSignal)) {
            std::fprintf(stderr, "mbsplit: %s\n", error.c_str());
            break;
        }
        const std::string& name = end.id;
        const int id = std::atoi(name.c_str());
        const auto it = running.find(id);
        if (it == running.end()) continue;
        const board::Position p = it->second;
        running.erase(it);
        settled(p);
        JobResult r;
        JobFigures f;
        std::string why;
        if (!end.lost.empty() || !store.kept(id, p, limits, r, f, why)) {
            // The job left no result: the reason, as far as the runner and its files tell.
            const std::string on = end.where.empty() ? "" : " on " + end.where;
            std::string reason;
            if (!end.lost.empty()) {
                reason = end.lost;
            } else if (end.status == 255 && !end.where.empty()) {
                reason = "the login " + end.where + " failed (ssh ended with status 255)";
            } else if (end.status == 0) {
                reason = "it ran" + on + " and " + why;
            } else if (end.status == 2) {
                reason = "run-job could not start it" + on;
            } else if (end.status == 3) {
                reason = "its files could not be written" + on +
                         " (a full disk, or a folder it "
                         "cannot write)";
            } else if (end.status > 128 && o.jobTimeout > 0 && end.seconds >= o.jobTimeout - 0.5) {
                reason = "it ran" + on + " past the job timeout of " + seconds(o.jobTimeout) +
                         "s (a login or a machine that hangs?) and was ended";
            } else if (end.status > 128) {
                reason = "it was killed" + on + " by signal " + std::to_string(end.status - 128);
            } else {
                reason = "it ended" + on + " with status " + std::to_string(end.status);
            }
            if (end.lost.empty() && end.status == 0 && why.rfind("its prover ended", 0) == 0) {
                const std::string err = lastLine(store.path(id, ".err"));
                if (!err.empty()) reason += ": " + err;
            }
            lastFailure = "job " + name + ": " + reason;
            const int attempt = ++attempts[id];
            if (attempt <= o.retries) {
                std::fprintf(stderr, "mbsplit: job %s failed (%s); running it again (%d of %d)\n",
                             name.c_str(), reason.c_str(), attempt, o.retries);
                queue.push_back(Queued{0, id, p, canonicalText(p)});
            } else {
                ++t.failed;
                std::fprintf(stderr, "mbsplit: job %s failed (%s); given up after %d run%s\n",
                             name.c_str(), reason.c_str(), attempt, attempt == 1 ? "" : "s");
            }
            continue;
        }
        ++t.ran;
        account(id, p, r, f);
        jobSeconds += f.seconds;
        plan.result(p, r);
        if (!o.quiet) {
            const int open = plan.openJobs();
            const double each = jobSeconds / std::max(1, t.ran);
            std::fprintf(stderr,
                         "mbsplit: job %s %s in %ss, %lld calls; %d done (%d proved, %d cut, "
                         "%d refuted), %d open; about %ss left at this rate\n",
                         name.c_str(),
                         f.stored ? "proved by the store"
                         : r.kind == JobResult::Kind::refuted && !r.proof.empty()
                             ? "refuted (Maker wins, certified)"
                             : kindName[static_cast<int>(r.kind)],
                         seconds(f.seconds).c_str(), static_cast<long long>(f.calls), t.jobs,
                         t.proved, t.cut, t.refuted, open,
                         seconds(each * open / std::max(1, std::min(slots, open))).c_str());
        }
    }
    // Stopped even when none of the jobs runs: the runner may still be running heartbeats,
    // which on a login that hangs would hold the run until their timeout.
    stopRunner(true);
    // Maker's win with a certificate for every refutation it rests on is proved too.
    const bool makerProved = plan.makerCertified();
    // The positions left, each once, where the start is not proved; a proved start has
    // none (a list an earlier run left is removed).
    std::size_t frontierCount = 0;
    if (plan.status() != Status::proved && !makerProved) {
        std::ofstream fr(o.out + "/frontier.txt");
        std::set<std::string> listed;
        for (const board::Position& p : plan.frontier()) {
            const std::string text = board::positionText(o.board, p);
            if (listed.insert(text).second) fr << text << '\n';
        }
        frontierCount = listed.size();
    } else {
        std::remove((o.out + "/frontier.txt").c_str());
    }
    if (stopSignal) {
        std::fprintf(stderr,
                     "mbsplit: stopped; %d jobs done are kept in %s/jobs, run again to "
                     "resume\n",
                     t.jobs, o.out.c_str());
        return 128 + stopSignal;
    }

    // A run that could go no further for want of a job that failed every time is failed.
    const Status verdict = makerProved ? Status::proved
                           : plan.status() == Status::open && t.failed > 0 && !pastWall()
                               ? Status::failed
                               : plan.status();
    if (t.failed > 0) {
        std::fprintf(stderr, "mbsplit: %d job%s left no result after %d run%s each (last: %s)\n",
                     t.failed, t.failed == 1 ? "" : "s", o.retries + 1, o.retries == 0 ? "" : "s",
                     lastFailure.c_str());
    }
    // The summary's members in their documented order: the start and the verdict first,
    // what the run took next, and last the version and the command line that made it.
    nlohmann::ordered_json line;
    line["board"] = o.board.name();
    line["k"] = o.board.k;
    line["start"] = board::positionText(o.board, o.start);
    line["status"] = verdict == Status::proved    ? "proved"
                     : verdict == Status::refuted ? "refuted"
                     : verdict == Status::failed  ? "failed"
                                                  : "open";
    if (makerProved) line["winner"] = "maker";
    int status = 1;
    if (verdict == Status::proved) {
        StitchStats st;
        const std::string proof = o.out + "/split.proof";
        const TopTree tree = plan.topTree(o.f, -1);
        if (!stitch(tree, proof, st, error, command)) {
            std::fprintf(stderr, "mbsplit: the stitch failed: %s\n", error.c_str());
            return 3;
        }
        const auto checkStart = Clock::now();
        const std::string checkPath = o.out + "/split.check";
        const int check = runTo(mbcheck, {proof}, checkPath, &stopSignal);
        const double checkSeconds =
            std::chrono::duration<double>(Clock::now() - checkStart).count();
        // The checker's verdict is 0 (accepted), 1 (refused) or 2 (unreadable); anything
        // else (it was stopped, killed or could not write its line) is no verdict: the
        // proof is not checked, not refused.
        std::string unchecked;
        if (stopSignal) {
            unchecked = "the check was stopped by signal " + std::to_string(stopSignal);
        } else if (check == 4) {
            unchecked = "mbcheck could not write its line to " + checkPath;
        } else if (check == 127) {
            unchecked = "mbcheck could not be started, or " + checkPath + " not opened";
        } else if (check > 128) {
            unchecked = "mbcheck was killed by signal " + std::to_string(check - 128);
        } else if (check > 2) {
            unchecked = "mbcheck ended with status " + std::to_string(check);
        }
        // An accepted proof must be of the side that won here: the checker's line names
        // Maker when the proof is of Maker's win (a line that names no winner is of a
        // proof of Breaker's, as checkers wrote before Maker's proofs).
        bool wrongSide = false;
        if (check == 0 && unchecked.empty()) {
            std::ifstream in(checkPath);
            std::string said((std::istreambuf_iterator<char>(in)),
                             std::istreambuf_iterator<char>());
            wrongSide = (said.find("\"winner\":\"maker\"") != std::string::npos) != makerProved;
        }
        line["checked"] = check == 0 && unchecked.empty() && !wrongSide;
        if (!unchecked.empty()) line["unchecked"] = unchecked;
        line["proofNodes"] = st.nodes;
        line["proofBytes"] = st.bytes;
        line["checkSeconds"] = hundredths(checkSeconds);
        // Breaker's move at the root, where the top tree chose it (a start proved by one
        // job alone leaves the choice inside that job's proof).
        const TopNode& root = tree.nodes[static_cast<std::size_t>(tree.root)];
        if (root.kind == TopNode::Kind::answer && root.edges.size() == 1) {
            line["answer"] = board::cellName(o.board, root.edges[0].move);
        }
        if (!unchecked.empty()) {
            std::remove(checkPath.c_str());
            std::fprintf(stderr, "mbsplit: %s: %s is not checked (run again to check it)\n",
                         unchecked.c_str(), proof.c_str());
            status = stopSignal ? 128 + stopSignal : 1;
        } else if (wrongSide) {
            status = 3;
            std::fprintf(
                stderr,
                "mbsplit: mbcheck accepted %s as a proof for the other side (see %s/split.check)\n",
                proof.c_str(), o.out.c_str());
        } else {
            status = check == 0 ? 0 : 3;
            if (check != 0) {
                std::fprintf(stderr, "mbsplit: mbcheck refused %s (see %s/split.check)\n",
                             proof.c_str(), o.out.c_str());
            }
        }
    } else {
        line["frontier"] = frontierCount;
    }
    const double wall = std::chrono::duration<double>(Clock::now() - started).count();
    line["depth"] = plan.depthReached();
    line["jobs"] = t.jobs;
    line["ran"] = t.ran;
    line["provedJobs"] = t.proved;
    line["cut"] = t.cut;
    line["refuted"] = t.refuted;
    line["failedJobs"] = t.failed;
    line["storeHits"] = t.stored;
    line["partsKept"] = t.partsKept;
    line["partHits"] = t.partHits;
    line["calls"] = t.calls;
    line["jobSeconds"] = hundredths(t.seconds);
    line["cpu"] = hundredths(t.cpu);
    line["peakKB"] = t.peakKB;
    line["wall"] = hundredths(wall);
    line["version"] = toolset::VERSION_LONG;
    // As a proof's provenance carries it: bytes that are not UTF-8 as '?', at most 64 KiB.
    line["command"] = cert::provenanceText(command);
    // Bytes of other text that are not UTF-8 (the output folder's name in "unchecked")
    // become U+FFFD: the line stays JSON that every reader takes.
    const std::string text =
        line.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace) + "\n";
    // The folder keeps the line too (DIR/summary.json, written whole under a temporary name
    // and renamed), so that it says on its own what the last run ended with.
    {
        const std::string summary = o.out + "/summary.json", temp = summary + ".part";
        std::FILE* f = std::fopen(temp.c_str(), "w");
        const bool written = f != nullptr && std::fputs(text.c_str(), f) >= 0;
        if (f != nullptr && std::fclose(f) == 0 && written) {
            std::rename(temp.c_str(), summary.c_str());
        } else {
            std::remove(temp.c_str());
            std::fprintf(stderr, "mbsplit: cannot write %s\n", summary.c_str());
        }
    }
    std::fputs(text.c_str(), stdout);
    if (std::fflush(stdout) != 0) return 4;
    return status;
}

}  // namespace split
