/*
 * Tells how far a split has got from the files in its folder alone. statusCommand parses the
 * arguments, then either readTheorem recognises a folder of class splits, which theoremStatus
 * reads one by one and sums, or readSplit examines a single folder. readSplit goes in a set order
 * because each step needs the ones before: board, positions, start, outcomes, parent links,
 * given-up subtrees, state, open positions, totals, estimate. It fills one SplitStatus, which the
 * text and JSON printers then read. The estimate rests on subtreeCosts, fed with the figures of
 * finished jobs depth by depth.
 */
#include "status.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <nlohmann/json.hpp>
#include <random>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "cells.h"
#include "geometry.h"
#include "prover_report.h"

namespace split {

namespace {

using json = nlohmann::ordered_json;

constexpr std::size_t SMALL_FILE = 1 << 16;  // a report, a figures file, a check line
constexpr std::size_t SUMMARY_FILE = 1 << 20;
constexpr std::size_t MAX_LINE = 1 << 16;  // a line of the index, the job log, the frontier
// With 200 draws the ends of the range are the sorted totals at places 20 and 179, about the 10th
// and the 90th percentile.
constexpr int RESAMPLES = 200;

// ---- reading hostile files ----

enum class Read { ok, missing, tooLarge, error };

// At most `limit` bytes of a regular file; never blocks on a fifo.
Read readBounded(const std::string& path, std::size_t limit, std::string& out) {
    // Cleared first, so a file that cannot be opened leaves an empty text; readSplit tells an
    // empty split.check from a malformed one that way. After a read error the text may hold a part
    // of the file, so callers go by the returned value.
    out.clear();
    // Opening a fifo for reading waits for a writer unless O_NONBLOCK is given; with it the call
    // returns and the file type test below turns the fifo away.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return errno == ENOENT ? Read::missing : Read::error;
    struct stat st;
    // The test is made on the open descriptor, not on the path, so it speaks of the very file that
    // is read even if the name is replaced meanwhile.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return Read::error;
    }
    char buf[8192];
    for (;;) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            ::close(fd);
            return Read::error;
        }
        if (n == 0) break;
        out.append(buf, static_cast<std::size_t>(n));
        // Tested after the append, so the text can pass the limit by at most one buffer (8192
        // bytes) before it is dropped. A file of exactly `limit` bytes is still accepted.
        if (out.size() > limit) {
            ::close(fd);
            out.clear();
            return Read::tooLarge;
        }
    }
    ::close(fd);
    return Read::ok;
}

// What forLines saw besides the lines it handed on. `lines` counts every line that ended in a
// newline, the overlong ones included, so good lines are lines - tooLong; `error` may be set after
// some lines were already delivered.
struct LineCount {
    bool missing = false, error = false;
    std::size_t lines = 0, tooLong = 0;
    bool cutShort = false;  // the last line had no newline (being written): skipped
};

// Calls each(line, number) for every line of the file that ends in a newline and is at
// most MAX_LINE bytes long; a longer line is counted and skipped, a last line without
// its newline is taken as one being written and skipped.
template <typename Each>
LineCount forLines(const std::string& path, Each each) {
    LineCount c;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        (errno == ENOENT ? c.missing : c.error) = true;
        return c;
    }
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        c.error = true;
        return c;
    }
    // The line and its overlong mark live outside the read loop, so a line that straddles two
    // reads is put together again. Memory stays bounded however long a line is, since bytes past
    // MAX_LINE are not stored.
    std::string line;
    bool overlong = false;
    char buf[1 << 16];
    for (;;) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            c.error = true;
            break;
        }
        if (n == 0) break;
        for (ssize_t i = 0; i < n; ++i) {
            const char ch = buf[i];
            if (ch != '\n') {
                // A line of exactly MAX_LINE bytes is still delivered; it takes one byte more to
                // mark it overlong.
                if (line.size() < MAX_LINE) {
                    line.push_back(ch);
                } else {
                    overlong = true;
                }
                continue;
            }
            // Counted before the length is looked at, so the number passed to `each` is the line's
            // true place in the file even after skipped lines.
            ++c.lines;
            if (overlong) {
                ++c.tooLong;
            } else {
                each(line, c.lines);
            }
            line.clear();
            overlong = false;
        }
    }
    ::close(fd);
    // Whatever is left in the buffer here had no newline after it. An empty file, or one that ends
    // in a newline, leaves nothing and is not cut short.
    c.cutShort = !line.empty() || overlong;
    return c;
}

// Follows symbolic links, as stat does, so a link to a regular file counts. `out` is written on
// success alone.
bool isFile(const std::string& path, struct stat* out = nullptr) {
    struct stat st;
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
    if (out) *out = st;
    return true;
}

bool isDir(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// A double keeps about a quarter of a microsecond at today's times, so two stamps closer than that
// can compare equal. The freshness test of frontier.txt takes equal as fresh.
double mtime(const struct stat& st) {
    return static_cast<double>(st.st_mtim.tv_sec) + 1e-9 * static_cast<double>(st.st_mtim.tv_nsec);
}

// Whether some process holds a lock on the file (the running split holds DIR/lock), as
// /proc/locks tells: looked at, never taken, so a split starting now is not disturbed.
bool lockHeld(const std::string& path) {
    struct stat st;
    if (::stat(path.c_str(), &st) != 0) return false;
    char want[96];
    // Written the way the kernel prints a lock's file: device major and minor in hex of at least
    // two digits, inode in decimal. Inode 1234 on device 8:1 gives 08:01:1234. The comparison
    // below is of text, so the format must match to the character.
    std::snprintf(want, sizeof want, "%02x:%02x:%llu", major(st.st_dev), minor(st.st_dev),
                  static_cast<unsigned long long>(st.st_ino));
    bool held = false;
    forLines("/proc/locks", [&](const std::string& line, std::size_t) {
        if (line.find(" ->") != std::string::npos) return;  // a waiter, not a holder
        std::size_t pos = 0;
        // Five hops from the start of the line lead to its sixth field, the file. In "1: FLOCK
        // ADVISORY WRITE 900 08:01:1234 0 EOF" they pass the number, the kind, the mode, the
        // access and the process. A line with too few fields turns pos into npos, which ends the
        // loop.
        for (int field = 0; field < 5 && pos != std::string::npos; ++field) {
            pos = line.find_first_not_of(' ', line.find(' ', pos));
        }
        if (pos == std::string::npos) return;
        const std::string id = line.substr(pos, line.find(' ', pos) - pos);
        held |= id == want;
    });
    return held;
}

// A JSON object from hostile text; null when it is none.
json parseObject(const std::string& text) {
    // The `false` turns exceptions off: malformed text comes back as a discarded value, which the
    // next line turns into null along with arrays, numbers and strings.
    json j = json::parse(text, nullptr, false);
    if (j.is_discarded() || !j.is_object()) return json();
    return j;
}

// Works on a null json as well, because find on a value that is no object returns end(). So a
// summary or a check that was not there needs no test before its members are asked for. A member
// of another type counts as absent.
double numberOr(const json& j, const char* key, double fallback) {
    const auto it = j.find(key);
    return it != j.end() && it->is_number() ? it->get<double>() : fallback;
}

std::string textOr(const json& j, const char* key) {
    const auto it = j.find(key);
    return it != j.end() && it->is_string() ? it->get<std::string>() : "";
}

std::string seconds(double s) {
    char buf[48];
    std::snprintf(buf, sizeof buf, "%.2f", s);
    return buf;
}

// Keeps the JSON figures to the cent: 1.006 becomes 1.01. Unlike seconds() it gives a number, not
// text.
double hundredths(double s) {
    return std::round(s * 100) / 100;
}

// ---- one split folder ----

// `dropped`: a job without a result in a subtree the plan gave up (a later answer was
// tried above it), no longer needed.
enum class Outcome { proved, cut, refuted, failed, noResult, open, dropped };
// Must equal the number of values in Outcome: it sizes the count arrays, which are indexed by the
// enum's value. OUTCOME_NAMES follows the same order, and printSplit reads counts[0] to counts[6]
// by place, so a new outcome or another order has to be carried to all of them.
constexpr int OUTCOMES = 7;
// The outcome's member in --json ("pending": not run yet, or running).
const char* const OUTCOME_NAMES[OUTCOMES] = {"proved",   "cut",     "refuted", "failed",
                                             "noResult", "pending", "dropped"};

using Key = std::tuple<board::Cells, board::Cells, bool>;
// Two positions are the same job when both stone sets and the side to move agree. The tuple brings
// its own ordering, so the key serves std::map and std::set without a comparator.
Key keyOf(const board::Position& p) {
    return Key{p.maker, p.breaker, p.breakerToMove};
}

// One job as its files tell it. The defaults describe a job with no report yet: open, CPU unknown,
// no children. `depth` stays -1 for a position that does not lie below the start, and such a job
// is left out of everything counted by depth.
struct Job {
    board::Position pos;
    int depth = -1;
    Outcome outcome = Outcome::open;
    double cpu = -1;  // the job's own .usage; -1: unknown
    std::int64_t calls = 0;
    int children = 0;  // a cut job: its child jobs in the index
    int branch = 0;    // a cut job: its children, or what a split makes (1, or the free cells)
};

struct LogEntry {
    std::string position;
    double runtime = 0;
    int exitval = 0;
};

// The figures of finished jobs at one depth, as the estimator takes them.
struct Sample {
    double cpu;
    bool cut;
    int branch;
};

// `branch` is averaged over the cut jobs alone, so cutShare * branch is the mean number of
// children per finished job. Four jobs with 1, 2, 3 and 6 CPU seconds, two of them cut into 3 and
// 5, give meanCpu 3, cutShare 0.5 and branch 4, so 2 children per job.
std::vector<DepthFigures> levelsOf(const std::vector<std::vector<Sample>>& byDepth) {
    std::vector<DepthFigures> out(byDepth.size());
    for (std::size_t d = 0; d < byDepth.size(); ++d) {
        DepthFigures& l = out[d];
        int cuts = 0;
        double cpu = 0, branch = 0;
        for (const Sample& s : byDepth[d]) {
            cpu += s.cpu;
            if (s.cut) {
                ++cuts;
                branch += s.branch;
            }
        }
        l.n = static_cast<int>(byDepth[d].size());
        // A depth without samples keeps n = 0, the mark by which subtreeCosts knows to borrow
        // another depth's figures. Leaving here also avoids a division by zero.
        if (l.n == 0) continue;
        l.meanCpu = cpu / l.n;
        l.cutShare = static_cast<double>(cuts) / l.n;
        l.branch = cuts > 0 ? branch / cuts : 0;
    }
    return out;
}

// What the rest needs: each open job's expected subtree at its depth.
struct Need {
    std::vector<int> openAt;  // open positions per depth
};

// Multiplies the open positions of each depth by the cost of a subtree rooted there. Two open at
// depth 1 with a cost of 10 and one at depth 2 with a cost of 4 make 24. `last` must be no less
// than the deepest index of openAt, since s is indexed by it; `total` is left alone when the
// answer is false.
bool restOf(const std::vector<std::vector<Sample>>& byDepth, const Need& need, int last,
            double& total) {
    std::vector<double> s;
    if (!subtreeCosts(levelsOf(byDepth), last, s)) return false;
    total = 0;
    for (std::size_t d = 0; d < need.openAt.size(); ++d) total += need.openAt[d] * s[d];
    return true;
}

struct Quantiles {
    double p50 = 0, p90 = 0, p99 = 0, max = 0;
};
// Takes its values by copy because it sorts them. No values give zeros throughout.
Quantiles quantilesOf(std::vector<double> v) {
    Quantiles q;
    if (v.empty()) return q;
    std::sort(v.begin(), v.end());
    // The nearest rank: the smallest value that at least the share p of the values does not
    // exceed. Of four values p50 takes ceil(2.0), the second, and p90 takes ceil(3.6), the fourth.
    // The clamp keeps the rank between 1 and the size against rounding.
    auto at = [&](double p) {
        const std::size_t r =
            static_cast<std::size_t>(std::ceil(p * static_cast<double>(v.size())));
        return v[std::min(v.size(), std::max<std::size_t>(r, 1)) - 1];
    };
    q.p50 = at(0.5);
    q.p90 = at(0.9);
    q.p99 = at(0.99);
    q.max = v.back();
    return q;
}

// One ply's figures, filled in one of two ways. With jobs/index.txt the outcomes, CPU, calls and
// `q` are set; without it only `wall` and `logRuns` are, from the job log. The printers choose
// their columns by haveJobs to match.
struct DepthRow {
    int depth = 0;
    int counts[OUTCOMES] = {};
    double cpu = 0, cutCpu = 0;
    std::int64_t calls = 0;
    Quantiles q;      // CPU seconds of the finished jobs with figures
    Quantiles wall;   // without jobs/: the job log's run times
    int logRuns = 0;  // without jobs/: runs in the job log
};

// All that is known of one split folder, gathered by readSplit and then only printed or summed.
// While `ok` is false only `error` is meant to be read. `estimate`, `low` and `high` count when
// both haveEstimate and finite hold, and `high` may then still be infinite.
struct SplitStatus {
    bool ok = false;
    std::string error;
    board::Geometry g;
    bool haveStart = false;
    board::Position start;
    std::string startFrom;
    // Besides these, readSplit sets "not proved" or "unknown" when the files settle nothing, and a
    // status taken from the summary is passed on as the text it is.
    std::string state;  // proved, refuted, failed, open, running, refused
    bool checked = false;
    std::string stateWhy;
    bool haveJobs = false;  // DIR/jobs/index.txt was there
    int jobs = 0;
    int counts[OUTCOMES] = {};
    std::int64_t calls = 0;
    double cpu = 0;
    int noFigures = 0;  // finished jobs whose .usage could not be read
    std::vector<DepthRow> depths;
    int open = 0, openDistinct = 0;
    std::string openFrom;
    bool haveEstimate = false, finite = false;
    double estimate = 0, low = 0, high = 0;
    // The deepest ply with a finished job whose CPU is known; -1 means that there is nothing to
    // estimate from.
    int deepestFinished = -1;
    int lastDepth = 0;
    std::string limit, search, memory;  // the last job command's settings
    json summary;                       // the split's summary line, where it was kept
    std::vector<std::string> notes;
};

int stones(const board::Position& p) {
    return bits::memberCount(p.maker) + bits::memberCount(p.breaker);
}

// Plies from the start; -1 when p does not lie below it.
int depthBelow(const board::Position& start, const board::Position& p) {
    // A stone of the start that p lacks shows up as a bit in one of these masks, so a position
    // from another line of play is refused before its stones are counted.
    if ((start.maker & ~p.maker) || (start.breaker & ~p.breaker)) return -1;
    const int d = stones(p) - stones(start);
    // The side to move alternates ply by ply.
    if (((d % 2) != 0) != (p.breakerToMove != start.breakerToMove)) return -1;
    return d;
}

// The value of `--name` in a job command as GNU parallel logs it (a word, or a word in
// single quotes as the runner quotes it).
std::string commandValue(const std::string& command, const std::string& name) {
    // The spaces on both sides keep one option from matching inside another that begins alike.
    // They also mean that the command must be handed in with a space before and after it, as
    // readSplit does, or an option at the very start is not found.
    const std::string key = " --" + name + " ";
    const std::size_t at = command.find(key);
    if (at == std::string::npos) return "";
    std::size_t pos = at + key.size();
    if (pos < command.size() && command[pos] == '\'') {
        const std::size_t end = command.find('\'', pos + 1);
        return end == std::string::npos ? "" : command.substr(pos + 1, end - pos - 1);
    }
    // Ends at the next space, or at the end of the text when there is none, since npos - pos is
    // then longer than what is left.
    return command.substr(pos, command.find(' ', pos) - pos);
}

bool geometryFrom(const std::string& board, const std::string& k, board::Geometry& g) {
    int rows = 0, cols = 0;
    std::string why;
    // At most three digits, so std::stoi cannot overflow or throw; whether the number suits the
    // board is left to makeGeometry. On false, g is not to be relied on, and readSplit tries its
    // next source.
    if (k.empty() || k.size() > 3 || k.find_first_not_of("0123456789") != std::string::npos) {
        return false;
    }
    return board::parseBoardName(board, rows, cols, why) &&
           board::makeGeometry(rows, cols, std::stoi(k), g, why);
}

// A job's figures file, read strictly: every line a known key and its value; false for a
// file that is damaged, cut short or of another kind.
bool readUsage(const std::string& text, int& status, double& cpu, std::string& position) {
    // Status and CPU must both be there for the file to count; the position is optional, and the
    // caller then has nothing to compare. Lines with other keys are passed over, among them
    // `board` and `k`, which readSplit looks for itself. When a key comes twice the later value
    // stands.
    bool haveStatus = false, haveCpu = false;
    std::size_t pos = 0;
    while (pos < text.size()) {
        const std::size_t nl = text.find('\n', pos);
        if (nl == std::string::npos) return false;  // cut short
        const std::string line = text.substr(pos, nl - pos);
        pos = nl + 1;
        const std::size_t sp = line.find(' ');
        const std::string key = line.substr(0, sp);
        const std::string value = sp == std::string::npos ? "" : line.substr(sp + 1);
        char* end = nullptr;
        if (key == "status") {
            // strtol reports overflow through errno alone and does not reset it, so it is cleared
            // first. Together with the tests for empty text and for trailing characters, only a
            // whole number from 0 to 255 passes, the range of an exit status.
            errno = 0;
            const long v = std::strtol(value.c_str(), &end, 10);
            if (value.empty() || *end != '\0' || errno != 0 || v < 0 || v > 255) return false;
            status = static_cast<int>(v);
            haveStatus = true;
        } else if (key == "cpu") {
            errno = 0;
            const double v = std::strtod(value.c_str(), &end);
            // strtod also takes words such as inf and nan, so finiteness is tested too. One such
            // value let in would spoil every sum and mean of its depth.
            if (value.empty() || *end != '\0' || errno != 0 || !std::isfinite(v) || v < 0) {
                return false;
            }
            cpu = v;
            haveCpu = true;
        } else if (key == "position") {
            position = value;
        }
    }
    return haveStatus && haveCpu;
}

// The start of the split: asked for, from the summary or the check, or the stones every
// job holds.
void findStart(SplitStatus& s, const std::string& cell, const std::string& position,
               const json& check, const std::vector<board::Position>& positions) {
    // Goes from the most explicit source to the least and stops at the first that serves. A bad
    // --position or --cell sets s.error and ends the search, while a summary or check that does
    // not serve just passes on to the next. s.g must be set before, as every parse here depends on
    // the board.
    std::string why;
    if (!position.empty()) {
        if (!board::parsePosition(s.g, position, s.start, why)) {
            s.error = "--position: " + why;
            return;
        }
        s.haveStart = true;
        s.startFrom = "--position";
        return;
    }
    // A start given as a cell is one Maker stone there with Breaker to move. Cell 5 sets bit 5 of
    // the Maker set, and the Breaker set is empty.
    auto fromCell = [&](int f, const std::string& from) {
        s.start = board::Position{};
        s.start.maker = board::Cells{1} << f;
        s.start.breakerToMove = true;
        s.haveStart = true;
        s.startFrom = from;
    };
    if (!cell.empty()) {
        const int f = board::parseCell(s.g, cell, why);
        if (f < 0) {
            s.error = "--cell: " + why;
            return;
        }
        fromCell(f, "--cell");
        return;
    }
    const std::string text = textOr(s.summary, "start");
    if (!text.empty() && board::parsePosition(s.g, text, s.start, why)) {
        s.haveStart = true;
        s.startFrom = "the summary";
        return;
    }
    // A member that is absent reads as -1, so a check without `g` passes the same as one with g
    // equal to -1. The bounds on f come first because it becomes a shift count in fromCell.
    const double f = numberOr(check, "f", -1), g = numberOr(check, "g", -1);
    if (f >= 0 && f < s.g.cells() && g == -1) {
        fromCell(static_cast<int>(f), "split.check");
        return;
    }
    if (positions.empty()) return;
    // Intersecting all jobs' stones leaves those that none of them lacks. Jobs with Maker on cells
    // {3, 8} and {3, 11} leave {3}. With a single job the intersection is that job's whole
    // position, which then becomes the start unless the case below applies.
    board::Position common;
    common.maker = positions.front().maker;
    common.breaker = positions.front().breaker;
    for (const board::Position& p : positions) {
        common.maker &= p.maker;
        common.breaker &= p.breaker;
    }
    // A split of a first cell answers it once at the root: the one Breaker cell every job
    // holds is that answer, and the start is the cell alone.
    if (bits::memberCount(common.maker) == 1 && bits::memberCount(common.breaker) == 1) {
        fromCell(bits::lowestMember(common.maker),
                 "inferred: the one Maker cell every job holds (--cell or --position to say)");
        return;
    }
    s.start = common;
    // The side to move cannot be intersected, so it is worked out from the counts: one Maker stone
    // more means that Breaker is to answer, equal counts mean that Maker moves.
    s.start.breakerToMove = bits::memberCount(common.maker) > bits::memberCount(common.breaker);
    s.haveStart = true;
    s.startFrom = "inferred: the cells every job holds (--cell or --position to say)";
}

// Reads one folder as it stands, which may be in the middle of a run. Empty `cell` and `position`
// mean that none was given, and `summary` may be null. Every early return before the end leaves
// `ok` false with a reason in `error`; lesser troubles, such as a damaged line, go to `notes` and
// the reading carries on.
SplitStatus readSplit(const std::string& dir, const std::string& cell, const std::string& position,
                      const json& summary) {
    SplitStatus s;
    s.summary = summary;
    const std::string index = dir + "/jobs/index.txt";
    const bool hasIndex = isFile(index), hasLog = isFile(dir + "/joblog");
    const bool hasCheck = isFile(dir + "/split.check"), hasFrontier = isFile(dir + "/frontier.txt");
    if (!isDir(dir)) {
        s.error = dir + " is not a folder";
        return s;
    }
    // Any one of the four files is enough to go on, since each can be what is left of a split
    // whose other files were removed. The more specific reasons to stop come later, when no board
    // or no start can be found.
    if (!hasIndex && !hasLog && !hasCheck && !hasFrontier) {
        s.error = dir +
                  " is not a split's folder (none of jobs/index.txt, joblog, split.check, "
                  "frontier.txt is there)";
        return s;
    }
    s.haveJobs = hasIndex;
    if (!hasIndex) {
        s.notes.push_back(isDir(dir + "/jobs")
                              ? "jobs/index.txt is missing: the jobs' outcomes and CPU are unknown"
                              : "jobs/ is missing (removed?): the jobs' outcomes and CPU are "
                                "unknown; the job log tells their runs and run times");
    }

    // The job log: each job's last run, and the settings the jobs ran with.
    std::map<int, LogEntry> log;
    std::string board, k;
    int logLines = 0, logBad = 0;
    const LineCount lc = forLines(dir + "/joblog", [&](const std::string& line, std::size_t) {
        if (line.rfind("Seq\t", 0) == 0) return;
        std::vector<std::string> f;
        std::size_t pos = 0;
        // GNU parallel's log has eight columns before the command, parted by tabs. Taking exactly
        // eight and leaving the rest whole keeps tabs inside the command. Of the columns, f[3] is
        // the run time and f[6] the exit value.
        for (int i = 0; i < 8; ++i) {
            const std::size_t tab = line.find('\t', pos);
            if (tab == std::string::npos) break;
            f.push_back(line.substr(pos, tab - pos));
            pos = tab + 1;
        }
        const std::string command = pos <= line.size() ? " " + line.substr(pos) + " " : "";
        const std::string id = commandValue(command, "id");
        // Nine digits at most keep std::stoi below the limit of an int. A line still being written
        // fails one of these tests or has no newline yet, so it does not reach the map.
        if (f.size() != 8 || id.empty() || id.size() > 9 ||
            id.find_first_not_of("0123456789") != std::string::npos) {
            ++logBad;
            return;
        }
        ++logLines;
        LogEntry e;
        e.position = commandValue(command, "position");
        char* end = nullptr;
        e.runtime = std::strtod(f[3].c_str(), &end);
        if (!std::isfinite(e.runtime) || e.runtime < 0) e.runtime = 0;
        e.exitval = std::atoi(f[6].c_str());
        // A later line for the same job replaces the earlier one, so a job that was run again
        // shows its last run. The settings below are overwritten by each good line in the same way
        // and end up as those of the last job logged.
        log[std::stoi(id)] = e;
        board = commandValue(command, "board");
        k = commandValue(command, "k");
        s.limit = commandValue(command, "limit");
        s.search = commandValue(command, "search");
        s.memory = commandValue(command, "memory");
    });
    if (lc.error) s.notes.push_back("joblog could not be read");
    if (logBad > 0) {
        s.notes.push_back("joblog: " + std::to_string(logBad) + " lines are not a job's, skipped");
    }

    std::string text;
    json check;
    if (hasCheck) {
        if (readBounded(dir + "/split.check", SMALL_FILE, text) == Read::ok)
            check = parseObject(text);
        // A null check stands for every way of having no verdict, and the code below asks for its
        // members without caring which it was. Only the note tells an empty text from one that is
        // no JSON object.
        if (check.is_null()) {
            s.notes.push_back(text.empty() ? "split.check is empty: the check is running, or it "
                                             "gave no verdict"
                                           : "split.check is not a checker's line: ignored");
        }
    }
    // The board: the job log's commands, else the summary, else the check.
    if (!geometryFrom(board, k, s.g)) {
        // The summary's k wins over the check's, and 0 from neither fails the range test below.
        // That test comes before the cast, so an enormous number from the file is not forced into
        // an int.
        const double sk = numberOr(summary, "k", numberOr(check, "k", 0));
        const std::string sb =
            !textOr(summary, "board").empty() ? textOr(summary, "board") : textOr(check, "board");
        if (sk < 1 || sk > 256 || !geometryFrom(sb, std::to_string(static_cast<int>(sk)), s.g)) {
            // Last, the first job's figures name it.
            std::string usage, bb, kk;
            if (readBounded(dir + "/jobs/0000.usage", SMALL_FILE, usage) == Read::ok) {
                for (std::size_t p = 0; p < usage.size();) {
                    const std::size_t nl = usage.find('\n', p);
                    const std::string line = usage.substr(p, nl - p);
                    if (line.rfind("board ", 0) == 0) bb = line.substr(6);
                    if (line.rfind("k ", 0) == 0) kk = line.substr(2);
                    // Must come before p moves on: npos + 1 wraps to 0, and a last line without
                    // its newline would start the scan over without end.
                    if (nl == std::string::npos) break;
                    p = nl + 1;
                }
            }
            if (!geometryFrom(bb, kk, s.g)) {
                s.error = dir +
                          ": neither its job log, a summary, split.check nor its jobs name "
                          "the board";
                return s;
            }
        }
    }

    // The index: one job per line.
    std::vector<int> ids;
    std::vector<board::Position> positions;
    int indexBad = 0;
    if (hasIndex) {
        const LineCount ic = forLines(index, [&](const std::string& line, std::size_t) {
            const std::size_t tab = line.find('\t');
            board::Position p;
            std::string why;
            // The number must be one to nine digits reaching right up to the tab: the first
            // character that is no digit has to be the tab itself. "0012", a tab and a position
            // passes with tab = 4, while "12a" or a line beginning with a tab does not.
            if (tab == std::string::npos || tab == 0 || tab > 9 ||
                line.find_first_not_of("0123456789") != tab ||
                !board::parsePosition(s.g, line.substr(tab + 1), p, why)) {
                ++indexBad;
                return;
            }
            // ids and positions grow together, and jobs is later built in the same order, so one
            // index i means the same job in all three. The order of the file is kept too, because
            // the search for given-up subtrees depends on it.
            ids.push_back(std::stoi(line.substr(0, tab)));
            positions.push_back(p);
        });
        if (ic.error) s.notes.push_back("jobs/index.txt could not be read");
        if (ic.cutShort)
            s.notes.push_back("jobs/index.txt: its last line is being written: skipped");
        indexBad += static_cast<int>(ic.tooLong);
    } else {
        // Without the index the positions come from the logged commands, one per job number in
        // rising order. They serve to find the start and to place the run times by depth; outcomes
        // are not looked for.
        for (const auto& [id, e] : log) {
            board::Position p;
            std::string why;
            if (board::parsePosition(s.g, e.position, p, why)) {
                ids.push_back(id);
                positions.push_back(p);
            }
        }
    }
    if (indexBad > 0) {
        s.notes.push_back("jobs/index.txt: " + std::to_string(indexBad) +
                          " lines are not jobs (number, tab, position): skipped");
    }
    findStart(s, cell, position, check, positions);
    // An error here is a bad --cell or --position, told apart from the case below, where no source
    // named a start at all.
    if (!s.error.empty()) return s;
    if (!s.haveStart) {
        s.error = dir + ": no job, summary or check names the start (--cell or --position)";
        return s;
    }

    // Each job's outcome, from its files as they stand.
    std::vector<Job> jobs(ids.size());
    std::map<Key, int> byPosition;
    int outside = 0, badReports = 0, badUsage = 0, stale = 0;
    for (std::size_t i = 0; i < ids.size(); ++i) {
        Job& j = jobs[i];
        j.pos = positions[i];
        j.depth = depthBelow(s.start, j.pos);
        if (j.depth < 0) ++outside;
        // emplace keeps the first entry, so if a position occurs twice in the index, children are
        // linked to the earlier job.
        byPosition.emplace(keyOf(j.pos), static_cast<int>(i));
        // From here on the loop reads files under jobs/ by the numbers of the index. Without the
        // index the depth is all the later passes need.
        if (!hasIndex) continue;
        char name[16];
        std::snprintf(name, sizeof name, "%04d", ids[i]);
        const std::string base = dir + "/jobs/" + name;
        // The job log tells two kinds of missing report apart: a job that is logged ran and left
        // nothing, one that is not logged is still waiting or running.
        const bool ended = log.count(ids[i]) > 0;
        std::string report;
        const Read rr = readBounded(base + ".json", SMALL_FILE, report);
        if (rr == Read::missing) {
            j.outcome = ended ? Outcome::noResult : Outcome::open;
            continue;
        }
        std::string usage, usedOn;
        int status = -1;
        double cpu = -1;
        const bool figures = readBounded(base + ".usage", SMALL_FILE, usage) == Read::ok &&
                             readUsage(usage, status, cpu, usedOn);
        if (figures && !usedOn.empty() && usedOn != board::positionText(s.g, j.pos)) {
            ++stale;  // figures of another job under this number: no result of this one
            j.outcome = ended ? Outcome::noResult : Outcome::open;
            continue;
        }
        Report rep;
        std::string why;
        // A report that is there but unreadable or too large counts as failed, not as absent:
        // something was written, yet it proves nothing.
        if (rr != Read::ok || !readReport(report, rep, why)) {
            ++badReports;
            j.outcome = Outcome::failed;
            continue;
        }
        if (!figures) ++badUsage;
        // Exit statuses other than 0 and 1 void the report even when it parses. The CPU of such a
        // job stays at -1, so it enters neither the totals nor the samples.
        if (figures && status != 0 && status != 1) {
            j.outcome = Outcome::failed;
            continue;
        }
        // The order of the tests matters: a Breaker win counts as proved whatever the time-out
        // flag says, and only a report without one is split into refuted (it ran to its end) and
        // cut (it ran out).
        j.outcome = rep.breaker ? Outcome::proved : !rep.timedout ? Outcome::refuted : Outcome::cut;
        j.cpu = figures ? cpu : -1;
        j.calls = rep.calls;
    }
    if (outside > 0) {
        s.notes.push_back(std::to_string(outside) + " jobs do not lie below the start (" +
                          board::positionText(s.g, s.start) + "): left out of the depths");
    }
    if (badReports > 0) {
        s.notes.push_back(std::to_string(badReports) +
                          " reports (jobs/NNNN.json) are damaged or not a prover's line: "
                          "counted as failed");
    }
    if (badUsage > 0) {
        s.notes.push_back(std::to_string(badUsage) +
                          " figures files (jobs/NNNN.usage) are damaged or cut short: their CPU "
                          "is unknown, left out of the distribution");
    }
    if (stale > 0) {
        s.notes.push_back(std::to_string(stale) +
                          " jobs hold figures of another position: taken as without result");
    }
    s.noFigures = badUsage;

    // The cut jobs' children: a job's parent is its position without the last mover's
    // cell, when that position is a cut job. A cut Breaker-to-move job whose answer's child
    // was made a moves node at once (the parts it kept below its hint) has no child job:
    // the jobs two plies below it, through a position that is no job, hang from it instead,
    // each under the answer it follows (they are not counted among its children, whose
    // costs are of the ply below).
    struct Link {
        int parent;
        int answer;  // a Breaker-to-move parent: Breaker's cell on the way; else -1
    };
    // A list per job, because moves played in another order reach the same position: a job can
    // hang from several cut jobs at once and stays needed as long as one of them needs it.
    std::vector<std::vector<Link>> parentsOf(jobs.size());
    // A cut Breaker-to-move job's latest answer: the answer of its latest child (the index
    // is in the order the jobs were made).
    std::vector<int> lastChild(jobs.size(), -1), lastAnswer(jobs.size(), -1);
    // The index of the cut job at a position, or -1 when there is no such job or it ended
    // otherwise. It goes by the outcomes, so it can be used only after the loop above has set them
    // all.
    const auto cutJob = [&](const board::Position& q) {
        const auto it = byPosition.find(keyOf(q));
        return it != byPosition.end() &&
                       jobs[static_cast<std::size_t>(it->second)].outcome == Outcome::cut
                   ? it->second
                   : -1;
    };
    const auto link = [&](std::size_t i, int p, int answer) {
        parentsOf[i].push_back(Link{p, answer});
        const std::size_t q = static_cast<std::size_t>(p);
        // Keeps the answer that belongs to the child with the highest index, whatever order the
        // links arrive in. For a Maker-to-move parent every child is needed, so no latest answer
        // is recorded.
        if (jobs[q].pos.breakerToMove && static_cast<int>(i) > lastChild[q]) {
            lastChild[q] = static_cast<int>(i);
            lastAnswer[q] = answer;
        }
    };
    for (std::size_t i = 0; i < jobs.size(); ++i) {
        const Job& j = jobs[i];
        // The start itself has no parent, and a job outside the start has none that could be
        // found.
        if (j.depth <= 0) continue;
        const bool makerMovedLast = j.pos.breakerToMove;
        // The last stone is not recorded, so each stone the last mover added since the start is
        // tried as the last one. Stones of the start are masked off, since taking one away would
        // lead to a position that is not below it.
        const board::Cells mine =
            makerMovedLast ? j.pos.maker & ~s.start.maker : j.pos.breaker & ~s.start.breaker;
        bool linked = false;
        // m & (m - 1) clears the lowest set bit, so the loop visits each cell once: binary 10100
        // gives cell 2, then cell 4.
        for (board::Cells m = mine; m; m &= m - 1) {
            const int cell = bits::lowestMember(m);
            board::Position parent = j.pos;
            (makerMovedLast ? parent.maker : parent.breaker) &= ~(board::Cells{1} << cell);
            parent.breakerToMove = !j.pos.breakerToMove;
            const int p = cutJob(parent);
            if (p >= 0) {
                ++jobs[static_cast<std::size_t>(p)].children;
                link(i, p, parent.breakerToMove ? cell : -1);
                linked = true;
            }
        }
        // Going two plies up is a fallback for jobs where Maker moved last and no cut job lies one
        // ply above. At depth 1 there is no room for two plies.
        if (linked || !makerMovedLast || j.depth < 2) continue;
        for (board::Cells m = mine; m; m &= m - 1) {
            board::Position middle = j.pos;
            middle.maker &= ~(board::Cells{1} << bits::lowestMember(m));
            middle.breakerToMove = false;
            // If the position between is a job itself, it was not a node made without a job. It
            // cannot be a cut one either, or the job would have been linked above, so nothing is
            // hung through it.
            if (byPosition.count(keyOf(middle))) continue;
            for (board::Cells y = middle.breaker & ~s.start.breaker; y; y &= y - 1) {
                const int cell = bits::lowestMember(y);
                board::Position grand = middle;
                grand.breaker &= ~(board::Cells{1} << cell);
                grand.breakerToMove = true;
                const int p = cutJob(grand);
                // Linked without raising `children`: the count feeds `branch`, which the estimate
                // multiplies by the cost one ply down, and this job lies two plies down.
                if (p >= 0) link(i, p, cell);
            }
        }
    }
    // The subtrees given up: a Breaker node tries its next answer only when the one before
    // was refuted or could not be proved, so of a cut Breaker-to-move job's answers all but
    // the latest are given up, and with them every job below them that no live parent
    // reaches. Parents come before their children in the index, so one pass settles each
    // job.
    std::vector<char> dead(jobs.size(), 0);
    int givenUp = 0;
    for (std::size_t i = 0; i < jobs.size(); ++i) {
        if (jobs[i].outcome == Outcome::cut && jobs[i].children == 0 &&
            !jobs[i].pos.breakerToMove) {
            ++givenUp;  // a Maker-to-move job the reduction would change: not split
        }
        // A job with no known parent, such as the one at the start, has nothing above it that
        // could have been given up, so it stays live.
        if (parentsOf[i].empty()) continue;
        bool live = false;
        for (const Link& l : parentsOf[i]) {
            const std::size_t q = static_cast<std::size_t>(l.parent);
            // One living parent is enough. If a cut Breaker-to-move job got job 3 through cell 7
            // and later job 12 through cell 9, its lastAnswer is 9, and job 3 is dead unless
            // another parent keeps it. dead[q] is already final here because q comes earlier in
            // the index.
            live |= !dead[q] && !(jobs[q].pos.breakerToMove && lastAnswer[q] != l.answer);
        }
        dead[i] = !live;
        // Only jobs without a usable result are relabelled, which takes them out of the open
        // count. Dead jobs that finished keep their outcome: their CPU was spent, and their
        // figures still tell the estimator what a job at that depth costs.
        if (dead[i] && (jobs[i].outcome == Outcome::open || jobs[i].outcome == Outcome::noResult ||
                        jobs[i].outcome == Outcome::failed)) {
            jobs[i].outcome = Outcome::dropped;
        }
    }
    if (givenUp > 0) {
        s.notes.push_back(std::to_string(givenUp) +
                          " cut Maker-to-move jobs have no children: they could not be split (the "
                          "reduction would change them) and were given up");
    }
    for (Job& j : jobs) {
        if (j.outcome != Outcome::cut) continue;
        const int free = s.g.cells() - stones(j.pos);
        // Children already in the index are counted; a cut job that has none yet gets the number a
        // split would make. Breaker needs one answer, so 1; Maker's every move has to be met, so
        // each free cell. With 36 cells and 10 stones that is 26.
        j.branch = j.children > 0 ? j.children : j.pos.breakerToMove ? 1 : free;
    }

    // The state of the split as a whole.
    if (!check.is_null() && isFile(dir + "/split.proof")) {
        const auto v = check.find("valid");
        if (v != check.end() && v->is_boolean()) {
            s.state = v->get<bool>() ? "proved" : "refused";
            s.checked = v->get<bool>();
            s.stateWhy = v->get<bool>() ? "split.check: mbcheck accepted split.proof"
                                        : "split.check: mbcheck refused split.proof";
        }
    }
    const bool running = lockHeld(dir + "/lock");
    // Comes after the check so that it overrides its verdict: files under a held lock may still be
    // those of the run before.
    if (running) {
        s.state = "running";
        s.stateWhy = "a process holds " + dir + "/lock";
    }
    // The summary has the last say among the three: it fills the state only when neither a verdict
    // nor a running process has.
    if (s.state.empty() && !summary.is_null() && !textOr(summary, "status").empty()) {
        s.state = textOr(summary, "status");
        s.stateWhy = "the summary";
        const auto c = summary.find("checked");
        s.checked = c != summary.end() && c->is_boolean() && c->get<bool>();
    }

    // The open positions: the driver's frontier.txt when it is the last word of a run that
    // has ended, else the jobs without a result.
    struct stat fst {
    }, lst{};
    const bool haveFrontier = isFile(dir + "/frontier.txt", &fst);
    const bool logTime = isFile(dir + "/joblog", &lst);
    std::vector<board::Position> frontier;
    const bool proved = s.state == "proved";
    // The frontier is believed when no process is running, the split is not proved, and no job was
    // logged after it was written. Without a job log there is nothing newer to hold against it.
    bool frontierFresh =
        haveFrontier && !running && !proved && (!logTime || mtime(fst) >= mtime(lst));
    int frontierBad = 0;
    if (frontierFresh) {
        const LineCount fc =
            forLines(dir + "/frontier.txt", [&](const std::string& line, std::size_t) {
                board::Position p;
                std::string why;
                // The depth test is more than a check of the data: the depth is used as an index
                // into openAt later, and -1 would run outside the array.
                if (board::parsePosition(s.g, line, p, why) && depthBelow(s.start, p) >= 0) {
                    frontier.push_back(p);
                } else {
                    ++frontierBad;
                }
            });
        frontierBad += static_cast<int>(fc.tooLong) + (fc.cutShort ? 1 : 0);
        if (fc.error) frontierFresh = false;
    }
    if (haveFrontier && !frontierFresh) {
        s.notes.push_back(proved ? "frontier.txt is left from an earlier run (the split is proved "
                                   "since): ignored"
                          : running ? "frontier.txt is from an earlier run (the split is running): "
                                      "the open positions are the jobs without a result"
                                    : "frontier.txt is older than the job log: the open positions "
                                      "are the jobs without a result");
    }
    if (frontierBad > 0) {
        s.notes.push_back("frontier.txt: " + std::to_string(frontierBad) +
                          " lines are not positions below the start: skipped");
    }

    // Totals and depths.
    int deepest = 0;
    // Starts at 0, so the depth -1 of outside jobs has no effect and there is a row even without
    // jobs. The frontier is taken in as well, because an open position can lie deeper than any job
    // made so far.
    for (const Job& j : jobs) deepest = std::max(deepest, j.depth);
    for (const board::Position& p : frontier) deepest = std::max(deepest, depthBelow(s.start, p));
    s.depths.resize(static_cast<std::size_t>(deepest) + 1);
    for (int d = 0; d <= deepest; ++d) s.depths[static_cast<std::size_t>(d)].depth = d;
    std::vector<std::vector<double>> cpus(s.depths.size()), walls(s.depths.size());
    std::vector<std::vector<Sample>> samples(s.depths.size());
    Need need;
    need.openAt.assign(s.depths.size(), 0);
    s.jobs = static_cast<int>(jobs.size());
    for (std::size_t i = 0; i < jobs.size(); ++i) {
        const Job& j = jobs[i];
        if (!hasIndex) {
            if (j.depth < 0) continue;
            DepthRow& row = s.depths[static_cast<std::size_t>(j.depth)];
            ++row.logRuns;
            walls[static_cast<std::size_t>(j.depth)].push_back(log[ids[i]].runtime);
            continue;
        }
        // The totals take in jobs outside the start, the rows by depth do not, so the rows can add
        // up to less than the totals. The note about jobs left out of the depths accounts for the
        // difference.
        ++s.counts[static_cast<int>(j.outcome)];
        s.calls += j.calls;
        if (j.cpu > 0) s.cpu += j.cpu;
        if (j.depth < 0) continue;
        DepthRow& row = s.depths[static_cast<std::size_t>(j.depth)];
        ++row.counts[static_cast<int>(j.outcome)];
        row.calls += j.calls;
        const bool finished = j.outcome == Outcome::proved || j.outcome == Outcome::cut ||
                              j.outcome == Outcome::refuted;
        if (j.cpu >= 0) {
            row.cpu += j.cpu;
            if (j.outcome == Outcome::cut) row.cutCpu += j.cpu;
            if (finished) {
                cpus[static_cast<std::size_t>(j.depth)].push_back(j.cpu);
                // Every finished job is a sample, proved and refuted ones as jobs that end their
                // subtree and cut ones with the number of jobs they lead to.
                samples[static_cast<std::size_t>(j.depth)].push_back(
                    Sample{j.cpu, j.outcome == Outcome::cut, j.branch});
                s.deepestFinished = std::max(s.deepestFinished, j.depth);
            }
        }
        // A failed job, or one that ran without leaving a result, still has to be answered, so it
        // counts as open along with the pending ones; dropped jobs do not. When the frontier is
        // fresh it supplies the count instead, and both together would count positions twice.
        if (!frontierFresh && !proved &&
            (j.outcome == Outcome::open || j.outcome == Outcome::noResult ||
             j.outcome == Outcome::failed)) {
            ++need.openAt[static_cast<std::size_t>(j.depth)];
        }
    }
    for (std::size_t d = 0; d < s.depths.size(); ++d) {
        s.depths[d].q = quantilesOf(cpus[d]);
        s.depths[d].wall = quantilesOf(walls[d]);
    }
    std::set<Key> distinct;
    if (frontierFresh) {
        for (const board::Position& p : frontier) {
            // A position that stands in the frontier twice is counted twice here, so the estimate
            // follows s.open and not openDistinct.
            ++need.openAt[static_cast<std::size_t>(depthBelow(s.start, p))];
            distinct.insert(keyOf(p));
        }
        s.open = static_cast<int>(frontier.size());
        s.openDistinct = static_cast<int>(distinct.size());
        s.openFrom = "frontier.txt";
    } else {
        for (std::size_t d = 0; d < need.openAt.size(); ++d) s.open += need.openAt[d];
        s.openDistinct = s.open;
        s.openFrom = proved ? "proved" : hasIndex ? "the jobs without a result" : "unknown";
    }
    if (!frontierFresh && !proved && s.counts[static_cast<int>(Outcome::refuted)] > 0) {
        s.notes.push_back(
            "some jobs were refuted, which gives up their siblings: some of the "
            "jobs without a result may no longer be needed (the open count is at "
            "most this)");
    }
    if (!hasIndex && !proved) {
        s.notes.push_back("without jobs/ the open positions and the estimate are unknown");
    }
    if (s.state.empty()) {
        const int failed = s.counts[static_cast<int>(Outcome::failed)] +
                           s.counts[static_cast<int>(Outcome::noResult)];
        const int lost = failed + s.counts[static_cast<int>(Outcome::refuted)] + givenUp;
        // Open positions come first: while any are left, refuted or failed jobs do not decide the
        // state. With none open, something must have been lost for "not proved"; otherwise the
        // files simply do not say.
        s.state = s.open > 0 ? "open" : lost > 0 ? "not proved" : "unknown";
        s.stateWhy = s.open == 0 && lost > 0
                         ? "no position open and no proof: refuted or given up, the summary (not "
                           "kept here) says which"
                         : "the jobs' files (no summary)";
    }
    s.lastDepth = deepest;

    // The estimate of the rest, and its range over resamples of the finished jobs.
    if (proved) {
        // Nothing remains of a proved split, so estimate, low and high keep their zeros and count
        // as known. In a theorem folder that lets the class add 0 to the sum and not turn it
        // unknown.
        s.haveEstimate = s.finite = true;
    } else if (hasIndex && s.deepestFinished >= 0) {
        s.haveEstimate = true;
        // The series runs to the deepest ply a job can have: no free cell left.
        const int last = std::max(deepest, s.g.cells() - stones(s.start));
        s.finite = restOf(samples, need, last, s.estimate);
        if (s.finite) {
            std::mt19937_64 rng(20261225);  // fixed: the same folder gives the same range
            std::vector<double> totals;
            bool unbounded = false;
            for (int r = 0; r < RESAMPLES; ++r) {
                // One bootstrap draw: each depth is refilled with as many samples as it had,
                // picked with replacement from its own. Depths are not mixed, as cost and
                // branching differ from ply to ply, and a depth with a single sample comes out the
                // same each time.
                std::vector<std::vector<Sample>> re(samples.size());
                for (std::size_t d = 0; d < samples.size(); ++d) {
                    const std::size_t n = samples[d].size();
                    if (n == 0) continue;
                    std::uniform_int_distribution<std::size_t> pick(0, n - 1);
                    for (std::size_t i = 0; i < n; ++i) re[d].push_back(samples[d][pick(rng)]);
                }
                double t = 0;
                if (restOf(re, need, last, t)) {
                    totals.push_back(t);
                } else {
                    // A draw heavy in cut jobs can have no finite total even though the real
                    // samples have one. It is remembered and not dropped, because it belongs at
                    // the upper end of the range.
                    unbounded = true;
                }
            }
            std::sort(totals.begin(), totals.end());
            const std::size_t n = totals.size();
            const std::size_t lowAt = RESAMPLES / 10, highAt = RESAMPLES - RESAMPLES / 10 - 1;
            s.low = n > lowAt ? totals[lowAt] : s.estimate;
            // Unbounded draws rank above all finite ones. With 190 finite totals place 179 still
            // exists and gives the upper end; with 150 that place falls among the unbounded ones,
            // so the upper end is infinite. The lower end takes place 20 if there are that many
            // totals and the estimate itself otherwise.
            s.high = unbounded && n <= highAt ? INFINITY : n > highAt ? totals[highAt] : s.estimate;
        }
    }
    s.ok = true;
    return s;
}

// ---- printing ----

json quantilesJson(const Quantiles& q) {
    json j;
    j["p50"] = hundredths(q.p50);
    j["p90"] = hundredths(q.p90);
    j["p99"] = hundredths(q.p99);
    j["max"] = hundredths(q.max);
    return j;
}

// Members come out in the order they are set here, since the json type is the ordered one. Some
// appear only when known: the job counts need jobs/index.txt, and limit and search need a job log.
json splitJson(const SplitStatus& s, const std::string& dir) {
    json j;
    j["dir"] = dir;
    j["board"] = s.g.name();
    j["k"] = s.g.k;
    j["start"] = board::positionText(s.g, s.start);
    j["startFrom"] = s.startFrom;
    j["state"] = s.state;
    j["checked"] = s.checked;
    if (s.haveJobs) {
        j["jobs"] = s.jobs;
        for (int o = 0; o < OUTCOMES; ++o) j[OUTCOME_NAMES[o]] = s.counts[o];
        j["calls"] = s.calls;
        j["cpu"] = hundredths(s.cpu);
    }
    if (!s.summary.is_null()) {
        json sum;
        // Only these members of the summary are passed on, and only those it has, so the rest of a
        // large summary stays out of the output.
        for (const char* key : {"status", "jobs", "calls", "cpu", "jobSeconds", "wall", "depth"}) {
            if (s.summary.contains(key)) sum[key] = s.summary[key];
        }
        j["summary"] = sum;
    }
    if (!s.limit.empty()) j["limit"] = s.limit;
    if (!s.search.empty()) j["search"] = s.search;
    json depths = json::array();
    for (const DepthRow& r : s.depths) {
        // A row can be empty because the rows run without gaps down to the deepest position, open
        // ones included. Depths without any job are left out.
        int any = r.logRuns;
        for (int o = 0; o < OUTCOMES; ++o) any += r.counts[o];
        if (any == 0) continue;
        json d;
        d["depth"] = r.depth;
        if (s.haveJobs) {
            for (int o = 0; o < OUTCOMES; ++o) d[OUTCOME_NAMES[o]] = r.counts[o];
            d["calls"] = r.calls;
            d["cpu"] = hundredths(r.cpu);
            d["cpuQuantiles"] = quantilesJson(r.q);
            // Rounded to three decimals: 2 of 3 CPU seconds give 0.667. A depth without known CPU
            // gives 0 and no division.
            d["cutCpuShare"] = r.cpu > 0 ? std::round(1000 * r.cutCpu / r.cpu) / 1000 : 0.0;
        } else {
            d["loggedJobs"] = r.logRuns;
            d["wallQuantiles"] = quantilesJson(r.wall);
        }
        depths.push_back(d);
    }
    j["depths"] = depths;
    j["open"] = s.open;
    j["openDistinct"] = s.openDistinct;
    j["openFrom"] = s.openFrom;
    if (s.haveEstimate && s.finite) {
        j["estimateCpu"] = hundredths(s.estimate);
        j["estimateLow"] = hundredths(s.low);
        // JSON has no infinity, so null stands for a range without an upper end. A null
        // estimateCpu is another matter: there the member `estimate` gives the reason in words.
        if (std::isfinite(s.high)) {
            j["estimateHigh"] = hundredths(s.high);
        } else {
            j["estimateHigh"] = nullptr;
        }
    } else {
        j["estimateCpu"] = nullptr;
        j["estimate"] = !s.haveEstimate
                            ? "no finished jobs to estimate from"
                            : "unbounded: the cut jobs split into more than they finish";
    }
    json notes = json::array();
    for (const std::string& n : s.notes) notes.push_back(n);
    j["notes"] = notes;
    return j;
}

std::string estimateText(const SplitStatus& s) {
    if (!s.haveEstimate) return "unknown (no finished job to estimate from)";
    // When jobs exist deeper than any that has finished, the growth is judged from shallow depths
    // alone and may look better once deeper jobs end. So this case is worded as provisional and
    // must be tested before the general one.
    if (!s.finite && s.deepestFinished < s.lastDepth) {
        return "unbounded so far (no job below depth " + std::to_string(s.deepestFinished) +
               " has finished, and above it the cut jobs split into more jobs than finish; read "
               "it again later)";
    }
    if (!s.finite) return "unbounded (the cut jobs split into more jobs than finish at this limit)";
    if (s.state == "proved") return "0 s (nothing left)";
    return seconds(s.estimate) + " s (range " + seconds(s.low) + " to " +
           (std::isfinite(s.high) ? seconds(s.high) : std::string("unbounded")) +
           " s; an estimate, see mbsplit.md)";
}

// Appends to `out` and prints nothing itself; statusCommand writes the whole text at once. The
// folder name and other texts of any length are added as strings, while the fixed buffer takes the
// lines of numbers.
void printSplit(const SplitStatus& s, const std::string& dir, std::string& out) {
    char buf[512];
    out += "split " + dir + ": " + s.g.name() + ", k = " + std::to_string(s.g.k) + ", start " +
           board::positionText(s.g, s.start) + " (" + s.startFrom + ")\n";
    out += "state: " + s.state +
           (s.state == "proved" ? (s.checked ? " and checked" : ", not checked") : "") + " (" +
           s.stateWhy + ")\n";
    if (!s.limit.empty()) {
        out += "jobs ran with: --limit " + s.limit +
               (s.search.empty() ? "" : " --search " + s.search) +
               (s.memory.empty() ? "" : " --memory " + s.memory) + " (the job log's last)\n";
    }
    if (!s.summary.is_null()) {
        out += "summary: status " + textOr(s.summary, "status") + ", jobs " +
               std::to_string(static_cast<long long>(numberOr(s.summary, "jobs", 0))) + ", calls " +
               std::to_string(static_cast<long long>(numberOr(s.summary, "calls", 0))) + ", cpu " +
               seconds(numberOr(s.summary, "cpu", 0)) + " s, wall " +
               seconds(numberOr(s.summary, "wall", 0)) + " s\n";
    }
    if (s.haveJobs) {
        std::snprintf(
            buf, sizeof buf,
            "jobs: %d (proved %d, cut and split again %d, refuted %d, failed %d, left no "
            "result %d, pending %d, dropped %d); calls %lld; cpu %s s (the jobs' own .usage)\n",
            s.jobs, s.counts[0], s.counts[1], s.counts[2], s.counts[3], s.counts[4], s.counts[5],
            s.counts[6], static_cast<long long>(s.calls), seconds(s.cpu).c_str());
        out += buf;
        out +=
            "depth  proved     cut refuted  failed noresult pending dropped       cpu s   p50 s"
            "   p90 s"
            "   p99 s   max s  cut cpu\n";
        // The widths of this format and of the heading above belong together, as do the places in
        // counts and the column names.
        for (const DepthRow& r : s.depths) {
            int any = 0;
            for (int o = 0; o < OUTCOMES; ++o) any += r.counts[o];
            if (any == 0) continue;
            std::snprintf(
                buf, sizeof buf, "%5d %7d %7d %7d %7d %8d %7d %7d %11s %7s %7s %7s %7s %7.1f%%\n",
                r.depth, r.counts[0], r.counts[1], r.counts[2], r.counts[3], r.counts[4],
                r.counts[5], r.counts[6], seconds(r.cpu).c_str(), seconds(r.q.p50).c_str(),
                seconds(r.q.p90).c_str(), seconds(r.q.p99).c_str(), seconds(r.q.max).c_str(),
                r.cpu > 0 ? 100 * r.cutCpu / r.cpu : 0.0);
            out += buf;
        }
    } else {
        out += "job log: its jobs and their last run's wall seconds (not CPU) by depth\n";
        out += "depth    jobs   p50 s   p90 s   p99 s   max s\n";
        for (const DepthRow& r : s.depths) {
            if (r.logRuns == 0) continue;
            std::snprintf(buf, sizeof buf, "%5d %7d %7s %7s %7s %7s\n", r.depth, r.logRuns,
                          seconds(r.wall.p50).c_str(), seconds(r.wall.p90).c_str(),
                          seconds(r.wall.p99).c_str(), seconds(r.wall.max).c_str());
            out += buf;
        }
    }
    out += "open positions: " + std::to_string(s.open) +
           (s.openDistinct != s.open ? " (" + std::to_string(s.openDistinct) + " distinct)" : "") +
           " (" + s.openFrom + ")\n";
    out += "CPU the rest needs: " + estimateText(s) + "\n";
    for (const std::string& n : s.notes) out += "note: " + n + "\n";
}

// ---- an mbtheorem --split folder ----

struct ClassStatus {
    int cell = 0;
    std::string state;
    SplitStatus split;
    // Set as soon as the class's split folder exists, even if it then cannot be read; split.ok
    // tells that.
    bool started = false;
};

// True means that the folder is mbtheorem's and has been dealt with, even if `error` is set; the
// caller must look at `error` before using `classes`. False means that it should be read as a
// single split, and `error` is then empty.
bool readTheorem(const std::string& dir, std::vector<int>& classes, std::string& error) {
    std::string run;
    const bool haveRun = readBounded(dir + "/run.txt", SMALL_FILE, run) == Read::ok &&
                         run.rfind("mbtheorem run\n", 0) == 0;
    // The newlines on both sides make this match a whole line. The heading tested above ends in a
    // newline, so the very next line can match too.
    if (haveRun && run.find("\nstrategy split\n") == std::string::npos) {
        error = dir + " is an mbtheorem folder of no split (its run.txt names another strategy)";
        return true;
    }
    const std::size_t at = haveRun ? run.find("\nclasses ") : std::string::npos;
    if (at != std::string::npos) {
        const std::size_t end = run.find('\n', at + 1);
        // Nine is the length of the searched text with its leading newline, so the list starts
        // just after the space. If the line has no end, the count is larger than what is left and
        // substr takes the rest.
        const std::string list = run.substr(at + 9, end - at - 9);
        std::size_t p = 0;
        while (p < list.size()) {
            const std::size_t comma = list.find(',', p);
            const std::string item = list.substr(p, comma - p);
            // Fewer than four digits keep std::stoi in range. Items that are empty or no number
            // are passed over without a word.
            if (!item.empty() && item.size() < 4 &&
                item.find_first_not_of("0123456789") == std::string::npos) {
                classes.push_back(std::stoi(item));
            }
            if (comma == std::string::npos) break;
            p = comma + 1;
        }
    }
    // Every class split folder there, chosen or not.
    for (int c = 0; c < board::MAX_CELLS; ++c) {
        char name[32];
        std::snprintf(name, sizeof name, "/cell-%02d-split", c);
        if (isDir(dir + name) && std::find(classes.begin(), classes.end(), c) == classes.end()) {
            classes.push_back(c);
        }
    }
    // Without run.txt, a folder holding class splits is taken as mbtheorem's all the same.
    if (!haveRun && classes.empty()) return false;
    std::sort(classes.begin(), classes.end());
    if (classes.empty()) error = dir + ": its run.txt names no classes and no class split is there";
    return true;
}

int theoremStatus(const std::string& dir, const std::vector<int>& classes, bool asJson,
                  std::string& out) {
    std::vector<ClassStatus> rows;
    for (const int c : classes) {
        ClassStatus row;
        row.cell = c;
        char base[32];
        std::snprintf(base, sizeof base, "/cell-%02d", c);
        const std::string b = dir + base;
        std::string text;
        json summary;
        if (readBounded(b + ".json", SUMMARY_FILE, text) == Read::ok) summary = parseObject(text);
        std::string failure;
        if (readBounded(b + ".failed", 512, text) == Read::ok) {
            // Only the first line goes on, because the text becomes part of a table row.
            failure = text.substr(0, text.find('\n'));
        }
        // No folder means that no job was made, so there is nothing to read. A failure noted
        // beside it still shows, as the class may have failed before its split began.
        if (!isDir(b + "-split")) {
            row.state = failure.empty() ? "not started" : "failed: " + failure;
            rows.push_back(row);
            continue;
        }
        row.started = true;
        // The class's number is handed over as --cell would be, so the start is fixed and need not
        // be inferred from the jobs. The origin is reworded below, since the user typed no such
        // option.
        row.split = readSplit(b + "-split", std::to_string(c), "", summary);
        if (row.split.startFrom == "--cell") row.split.startFrom = "the class's first cell";
        if (!row.split.ok) {
            row.state = "unreadable: " + row.split.error;
        } else if (!failure.empty()) {
            // A recorded failure outranks what the split's own files say, even a proof, so such a
            // class is not counted among the proved ones below.
            row.state = "failed: " + failure;
        } else if (row.split.state == "proved") {
            row.state = row.split.checked ? "proved and checked" : "proved, not checked";
        } else {
            row.state = row.split.state;
        }
        rows.push_back(row);
    }
    int started = 0, proved = 0, notStarted = 0;
    double cpu = 0, rest = 0, low = 0, high = 0;
    long long jobs = 0, open = 0;
    bool restKnown = true;
    std::vector<double> provedCpu;
    for (const ClassStatus& r : rows) {
        if (!r.started || !r.split.ok) {
            // An unreadable class has started but gives no figures, so it is in neither count.
            // With 3 readable, 1 unreadable and 1 without a folder the totals say 3 started and 1
            // not started, of 5.
            notStarted += !r.started;
            continue;
        }
        ++started;
        const SplitStatus& s = r.split;
        // Without jobs/ the summary's CPU stands for the jobs'.
        const double c = s.haveJobs ? s.cpu : numberOr(s.summary, "cpu", 0);
        cpu += c;
        jobs += s.haveJobs ? s.jobs : static_cast<long long>(numberOr(s.summary, "jobs", 0));
        open += s.open;
        // Compares with the text put together above, so rewording that state means changing it
        // here as well, or no class counts as proved.
        if (r.state == "proved and checked") {
            ++proved;
            provedCpu.push_back(c);
        }
        if (s.haveEstimate && s.finite) {
            rest += s.estimate;
            low += s.low;
            // Adding an infinite upper end makes the sum infinite, which both outputs handle. The
            // ends are added class by class, so the range runs from all classes at their low to
            // all at their high.
            high += s.high;
        } else {
            // One class without a finite estimate makes the whole sum unknown, since a partial sum
            // would read as the full cost.
            restKnown = false;
        }
    }
    double mean = 0, minCpu = 0, maxCpu = 0;
    if (!provedCpu.empty()) {
        for (const double c : provedCpu) mean += c;
        mean /= static_cast<double>(provedCpu.size());
        minCpu = *std::min_element(provedCpu.begin(), provedCpu.end());
        maxCpu = *std::max_element(provedCpu.begin(), provedCpu.end());
    }
    if (asJson) {
        json j;
        j["dir"] = dir;
        json cls = json::array();
        for (const ClassStatus& r : rows) {
            json c;
            c["class"] = r.cell;
            c["state"] = r.state;
            // The path is built with the same two-digit number as the folder's name; a class whose
            // split could not be read has its state and no `split` member.
            if (r.started && r.split.ok)
                c["split"] = splitJson(r.split, dir + "/cell-" + (r.cell < 10 ? "0" : "") +
                                                    std::to_string(r.cell) + "-split");
            cls.push_back(c);
        }
        j["classes"] = cls;
        j["provedChecked"] = proved;
        j["started"] = started;
        j["notStarted"] = notStarted;
        j["jobs"] = jobs;
        j["cpu"] = hundredths(cpu);
        j["open"] = open;
        if (restKnown) {
            j["estimateCpu"] = hundredths(rest);
            j["estimateLow"] = hundredths(low);
            j["estimateHigh"] = std::isfinite(high) ? json(hundredths(high)) : json(nullptr);
        } else {
            j["estimateCpu"] = nullptr;
        }
        if (notStarted > 0 && !provedCpu.empty()) {
            // The classes proved so far stand for those to come. With 10, 20 and 60 CPU seconds
            // and 2 classes not started, the mean of 30 gives 60, and the least and most give a
            // range of 20 to 120.
            j["notStartedEstimateCpu"] = hundredths(mean * notStarted);
            j["notStartedEstimateLow"] = hundredths(minCpu * notStarted);
            j["notStartedEstimateHigh"] = hundredths(maxCpu * notStarted);
        }
        // Folder names and texts from the files need not be valid UTF-8. By default dump throws on
        // such bytes; with `replace` it writes a substitution character and goes on.
        out += j.dump(-1, ' ', false, json::error_handler_t::replace) + "\n";
        return 0;
    }
    char buf[512];
    out += "mbtheorem split folder " + dir + "\n";
    out += "class  state                   jobs     open        cpu s   rest cpu s (range)\n";
    for (const ClassStatus& r : rows) {
        if (!r.started || !r.split.ok) {
            std::snprintf(buf, sizeof buf, "%5d  %s\n", r.cell, r.state.c_str());
            out += buf;
            continue;
        }
        const SplitStatus& s = r.split;
        const double c = s.haveJobs ? s.cpu : numberOr(s.summary, "cpu", 0);
        const long long j =
            s.haveJobs ? s.jobs : static_cast<long long>(numberOr(s.summary, "jobs", 0));
        std::string est = !s.haveEstimate ? "unknown"
                          : !s.finite
                              ? "unbounded"
                              : seconds(s.estimate) + " (" + seconds(s.low) + " to " +
                                    (std::isfinite(s.high) ? seconds(s.high) : "unbounded") + ")";
        std::snprintf(buf, sizeof buf, "%5d  %-20s %7lld %8d %12s   %s\n", r.cell, r.state.c_str(),
                      j, s.open, seconds(c).c_str(), est.c_str());
        out += buf;
    }
    std::snprintf(buf, sizeof buf,
                  "total: %d of %zu classes proved and checked, %d started, %d not started; %lld "
                  "jobs, %s CPU s, %lld positions open\n",
                  proved, rows.size(), started, notStarted, jobs, seconds(cpu).c_str(), open);
    out += buf;
    out += "CPU the started classes still need: " +
           (restKnown ? seconds(rest) + " s (range " + seconds(low) + " to " +
                            (std::isfinite(high) ? seconds(high) : std::string("unbounded")) +
                            " s; an estimate)"
                      : std::string("unknown (some class has no finite estimate)")) +
           "\n";
    if (notStarted > 0) {
        out += provedCpu.empty()
                   ? "classes not started: no class proved yet to estimate them from\n"
                   : "classes not started: about " + seconds(mean * notStarted) +
                         " CPU s at the proved classes' mean (" + seconds(minCpu * notStarted) +
                         " to " + seconds(maxCpu * notStarted) +
                         " s at their least and most; a rough guess)\n";
    }
    for (const ClassStatus& r : rows) {
        if (!r.started || !r.split.ok) continue;
        for (const std::string& n : r.split.notes) {
            out += "note: class " + std::to_string(r.cell) + ": " + n + "\n";
        }
    }
    return 0;
}

const char USAGE[] =
    "usage: mbsplit status DIR [--json] [--cell F | --position P]\n"
    "How far the split in DIR has got (or each class's split of an mbtheorem --split folder):\n"
    "its jobs by outcome and depth, the CPU spent, the cost distribution of finished jobs, the\n"
    "positions open and an estimate of the CPU the rest needs. It only reads DIR. --cell or\n"
    "--position names the start where neither the folder nor its jobs say it.\n";

}  // namespace

// The expected CPU of a job subtree at each depth from the levels' figures: S(d) = c(d) +
// q(d) b(d) S(d + 1), the mean own cost plus, for the share cut, the children it splits
// into; a depth without finished jobs takes the figures of the nearest depth with the
// same side to move. False when the cuts outgrow the finishes (two plies together split
// into one job or more per job), so the rest has no finite estimate.
bool subtreeCosts(const std::vector<DepthFigures>& levels, int last, std::vector<double>& s) {
    // -1 when there are no levels at all; levelFor then finds nothing and the function answers
    // false.
    const int top = static_cast<int>(levels.size()) - 1;
    // Looks outward in steps of two, because depths of the same parity have the same side to move,
    // whose jobs cost and branch alike. At equal distance the shallower depth wins: for depth 5
    // with jobs at 3 and 7 it takes 3. Only when that parity has no jobs does it take the first
    // depth that has some.
    auto levelFor = [&](int d) -> const DepthFigures* {
        for (int step = 0; d - step >= 0 || d + step <= top; step += 2) {
            for (const int e : {d - step, d + step}) {
                if (e >= 0 && e <= top && levels[static_cast<std::size_t>(e)].n > 0) {
                    return &levels[static_cast<std::size_t>(e)];
                }
            }
        }
        for (const DepthFigures& l : levels) {
            if (l.n > 0) return &l;
        }
        return nullptr;
    };
    // Below the deepest finished jobs the last two plies repeat: their growth must stay
    // below one for the series to end.
    const DepthFigures* a = levelFor(top);
    const DepthFigures* b = levelFor(top - 1 >= 0 ? top - 1 : top);
    // Both lookups search the same levels, so when a is found b is too, and the recursion below
    // needs no test of its own.
    if (a == nullptr) return false;
    if (top < last) {
        // The growth over two plies, as the sides branch so differently. Half the jobs cut into 4
        // and then 0.4 of them into 1 give 2 * 0.4 = 0.8, which dies out. Cut into 6 they give
        // 1.2, and each pair of plies would hold more jobs than the last.
        const double growth = a->cutShare * a->branch * b->cutShare * b->branch;
        if (growth >= 1) return false;
    }
    // One entry more than there are depths: the zero at last + 1 is what the deepest depth adds
    // for its children, so the loop needs no special case.
    s.assign(static_cast<std::size_t>(last) + 2, 0);
    // Goes upward from the bottom because each cost uses the one below it. A mean cost of 2 with
    // 1.5 children per job and 4 for the subtree below gives 2 + 1.5 * 4 = 8.
    for (int d = last; d >= 0; --d) {
        const DepthFigures* l = levelFor(d);
        s[static_cast<std::size_t>(d)] =
            l->meanCpu + l->cutShare * l->branch * s[static_cast<std::size_t>(d) + 1];
        // A long series of large branchings can overflow to infinity even when it has an end; that
        // is reported as no finite estimate too.
        if (!std::isfinite(s[static_cast<std::size_t>(d)])) return false;
    }
    return true;
}

// Returns 0 when the report was written, 2 for a wrong command line or a folder that cannot be
// read, and 4 when standard output failed. The scan starts at 2 because argv[1] is the subcommand.
int statusCommand(int argc, char** argv) {
    std::string dir, cell, position;
    bool asJson = false;
    for (int i = 2; i < argc; ++i) {
        std::string a = argv[i], value;
        if (a == "--help" || a == "-h") {
            std::fputs(USAGE, stdout);
            return std::fflush(stdout) == 0 ? 0 : 4;
        }
        if (a == "--json") {
            asJson = true;
            continue;
        }
        // Both --cell F and --cell=F are taken. The joined form is cut at the first equals sign,
        // so the value may hold others, and the name is left bare for the comparisons below.
        const std::size_t eq = a.find('=');
        const bool joined = a.rfind("--", 0) == 0 && eq != std::string::npos;
        if (joined) {
            value = a.substr(eq + 1);
            a.erase(eq);
        }
        if (a == "--cell" || a == "--position") {
            // The separate form takes the next argument as its value, so one must exist before i
            // moves on.
            if (!joined && i + 1 >= argc) {
                std::fprintf(stderr, "mbsplit status: %s needs a value (mbsplit status --help)\n",
                             a.c_str());
                return 2;
            }
            (a == "--cell" ? cell : position) = joined ? value : argv[++i];
            continue;
        }
        if (a.rfind("-", 0) == 0 || !dir.empty()) {
            std::fprintf(stderr,
                         "mbsplit status: unknown option or extra argument: %s (mbsplit "
                         "status --help)\n",
                         argv[i]);
            return 2;
        }
        dir = a;
    }
    if (dir.empty()) {
        std::fprintf(stderr, "mbsplit status: no folder given (mbsplit status --help)\n");
        return 2;
    }
    if (!cell.empty() && !position.empty()) {
        std::fprintf(stderr, "mbsplit status: --cell and --position do not go together\n");
        return 2;
    }
    while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
    std::string out, error;
    std::vector<int> classes;
    // For a theorem folder each start follows from its class number, so --cell and --position have
    // no effect there.
    if (readTheorem(dir, classes, error)) {
        if (!error.empty()) {
            std::fprintf(stderr, "mbsplit status: %s\n", error.c_str());
            return 2;
        }
        theoremStatus(dir, classes, asJson, out);
    } else {
        // A class folder of mbtheorem keeps its summary beside it (cell-FF.json).
        json summary;
        const std::size_t slash = dir.rfind('/');
        const std::string name = slash == std::string::npos ? dir : dir.substr(slash + 1);
        // A split's own folder keeps the last run's summary (DIR/summary.json).
        std::string own;
        if (readBounded(dir + "/summary.json", SUMMARY_FILE, own) == Read::ok) {
            summary = parseObject(own);
        }
        // Matches names such as cell-07-split: 13 characters, of which the first 7 are also the
        // stem of the summary beside the folder. The folder's own summary wins when it holds a
        // JSON object, and if neither does the summary stays null.
        if (!summary.is_object() && name.size() == 13 && name.rfind("cell-", 0) == 0 &&
            name.compare(7, 6, "-split") == 0) {
            // A folder named without a slash has its neighbours in the current directory.
            const std::string parent = slash == std::string::npos ? "." : dir.substr(0, slash);
            std::string text;
            if (readBounded(parent + "/" + name.substr(0, 7) + ".json", SUMMARY_FILE, text) ==
                Read::ok) {
                summary = parseObject(text);
            }
        }
        const SplitStatus s = readSplit(dir, cell, position, summary);
        if (!s.ok) {
            std::fprintf(stderr, "mbsplit status: %s\n", s.error.c_str());
            return 2;
        }
        if (asJson) {
            out = splitJson(s, dir).dump(-1, ' ', false, json::error_handler_t::replace) + "\n";
        } else {
            printSplit(s, dir, out);
        }
    }
    // Output is buffered, so a full disk or a closed pipe may show only when it is flushed; the
    // exit status waits for that.
    std::fputs(out.c_str(), stdout);
    return std::fflush(stdout) == 0 ? 0 : 4;
}

}  // namespace split
