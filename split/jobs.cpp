#include "jobs.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fstream>
#include <iomanip>
#include <iterator>
#include <sstream>

#include "check.h"
#include "prover_report.h"
#include "threat_name.h"

namespace pf = proof_format;

namespace split {

namespace {

bool makeDir(const std::string& path, std::string& error) {
    if (::mkdir(path.c_str(), 0777) == 0 || errno == EEXIST) {
        struct stat st;
        if (::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return true;
    }
    error = "cannot make the folder " + path + ": " + std::strerror(errno);
    return false;
}

std::string readSmall(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::string s;
    char buf[4096];
    while (in && s.size() < (1u << 20)) {
        in.read(buf, sizeof buf);
        s.append(buf, static_cast<std::size_t>(in.gcount()));
    }
    return s;
}

std::string readAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Writes `text` to `path` (replacing it) and makes sure it reached the file: false on any
// error, a full disk included.
bool writeWhole(const std::string& path, const std::string& text) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) return false;
    const bool ok = std::fwrite(text.data(), 1, text.size(), f) == text.size();
    return (std::fclose(f) == 0) && ok;
}

std::string sealOf(const std::vector<std::uint8_t>& bytes) {
    char seal[64];
    std::snprintf(
        seal, sizeof seal, "valid %zu %016llx\n", bytes.size(),
        static_cast<unsigned long long>(pf::fnv1a(pf::FNV_OFFSET, bytes.data(), bytes.size() - 8)));
    return seal;
}

double processSeconds() {
    timespec ts{};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + 1e-9 * static_cast<double>(ts.tv_nsec);
}

}  // namespace

std::string JobStore::name(int id) const {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%04d", id);
    return buf;
}

std::string JobStore::path(int id, const char* ext) const {
    return dir_ + "/jobs/" + name(id) + ext;
}

JobStore::~JobStore() {
    if (lock_ >= 0) ::close(lock_);
}

bool JobStore::open(std::string& error) {
    if (!makeDir(dir_, error) || !makeDir(dir_ + "/jobs", error)) return false;
    lock_ = ::open((dir_ + "/lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    if (lock_ < 0 || ::flock(lock_, LOCK_EX | LOCK_NB) != 0) {
        error = errno == EWOULDBLOCK ? "another mbsplit run is using " + dir_
                                     : "cannot lock " + dir_ + "/lock: " + std::strerror(errno);
        return false;
    }
    // The index is appended a whole line at a time; a crash (or a full disk) can leave
    // its last line without its newline. Such a line names a job that was never handed
    // out (a job is written to the index before it starts), so it is cut off here.
    const std::string indexPath = dir_ + "/jobs/index.txt";
    const std::string text = readAll(indexPath);
    const std::size_t whole = text.rfind('\n') == std::string::npos ? 0 : text.rfind('\n') + 1;
    if (whole < text.size() && ::truncate(indexPath.c_str(), static_cast<off_t>(whole)) != 0) {
        error =
            "cannot repair " + indexPath + " (its last line is cut short): " + std::strerror(errno);
        return false;
    }
    std::istringstream in(text.substr(0, whole));
    std::string line;
    int lineNo = 0;
    while (std::getline(in, line)) {
        ++lineNo;
        const std::size_t tab = line.find('\t');
        board::Position p;
        std::string why;
        int id = -1;
        if (tab != std::string::npos && tab > 0 && tab <= 6 &&
            line.find_first_not_of("0123456789") == tab) {
            id = std::stoi(line.substr(0, tab));
        }
        if (id < 0 || !board::parsePosition(g_, line.substr(tab + 1), p, why)) {
            error = indexPath + " line " + std::to_string(lineNo) +
                    " is not a job (number, tab, position)" + (why.empty() ? "" : ": " + why);
            return false;
        }
        ids_[board::positionText(g_, p)] = id;
        next_ = std::max(next_, id + 1);
    }
    return true;
}

bool JobStore::idOf(const board::Position& p, int& id, std::string& error) {
    const std::string text = board::positionText(g_, p);
    const auto it = ids_.find(text);
    if (it != ids_.end()) {
        id = it->second;
        return true;
    }
    // One write of the whole line: a crash leaves it whole or cut short (cut off by the
    // next open); a failed write is undone, so the index never ends in half a line.
    const std::string path = dir_ + "/jobs/index.txt";
    const std::string line = name(next_) + '\t' + text + '\n';
    const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
    struct stat before {};
    if (fd < 0 || ::fstat(fd, &before) != 0) {
        error = "cannot write " + path + ": " + std::strerror(errno);
        if (fd >= 0) ::close(fd);
        return false;
    }
    const ssize_t w = ::write(fd, line.data(), line.size());
    if (w != static_cast<ssize_t>(line.size())) {
        error = "cannot write " + path + ": " +
                (w < 0 ? std::strerror(errno) : "the line was written in part (disk full?)");
        if (::ftruncate(fd, before.st_size) != 0) error += "; its last line is cut short";
        ::close(fd);
        return false;
    }
    ::close(fd);
    id = next_++;
    ids_[text] = id;
    return true;
}

bool readFigures(const std::string& path, JobFigures& f) {
    std::istringstream in(readSmall(path));
    std::string line;
    bool any = false;
    while (std::getline(in, line)) {
        const std::size_t sp = line.find(' ');
        const std::string key = line.substr(0, sp);
        const std::string value = sp == std::string::npos ? "" : line.substr(sp + 1);
        std::istringstream v(value);
        if (key == "cpu") {
            v >> f.cpu;
        } else if (key == "peak_kb") {
            v >> f.peakKB;
        } else if (key == "limit") {
            v >> f.limits.seconds;
        } else if (key == "calls_budget") {
            v >> f.limits.calls;
        } else if (key == "memory_mb") {
            v >> f.limits.memoryMB;
        } else if (key == "search") {
            f.limits.search = value;
        } else if (key == "status") {
            v >> f.status;
        } else if (key == "board") {
            f.job.board = value;
        } else if (key == "k") {
            v >> f.job.k;
        } else if (key == "position") {
            f.job.position = value;
        } else if (key == "stored") {
            f.stored = value == "1";
        }
        any = true;
    }
    return any;
}

bool JobStore::kept(int id, const board::Position& p, const JobLimits& limits, JobResult& r,
                    JobFigures& f, std::string& why) const {
    f = JobFigures();
    const std::string report = readSmall(path(id, ".json"));
    const bool figures = readFigures(path(id, ".usage"), f);
    // The prover ends 0 when it proved (its proof written), 1 when it did not.
    if (figures && f.status != 0 && f.status != 1) {
        why = "its prover ended with status " + std::to_string(f.status);
        return false;
    }
    if (report.empty()) {
        why = "it left no report";
        return false;
    }
    if (!figures) {
        why = "it left no figures (" + name(id) + ".usage)";
        return false;
    }
    // Figures written before they named the job (an older mbsplit) leave only its proof
    // to be trusted, which names its own board, k and start and is checked below.
    const JobIdentity asked{g_.name(), g_.k, board::positionText(g_, p)};
    const bool unnamed = f.job.board.empty() && f.job.position.empty();
    if (!unnamed && !(f.job == asked)) {
        why = "its report is of " + f.job.board + ", k = " + std::to_string(f.job.k) + ", " +
              f.job.position;
        return false;
    }
    Report rep;
    std::string bad;
    if (!readReport(report, rep, bad)) {
        why = "its report is not a prover's line (" + bad + ")";
        return false;
    }
    f.calls = rep.calls;
    f.seconds = rep.seconds;
    // A proof: Breaker's when the report says Breaker wins, else (a search that finished)
    // possibly Maker's, which certifies the refutation.
    const std::string proof = path(id, ".proof");
    struct stat proofStat;
    const bool makerProof = !rep.breaker && !rep.timedout && !unnamed &&
                            ::stat(proof.c_str(), &proofStat) == 0 && proofStat.st_size > 0;
    if (rep.breaker || makerProof) {
        std::vector<std::uint8_t> bytes;
        if (!pf::readProofBytes(proof.c_str(), bytes, why)) {
            why = "its proof is unreadable: " + why;
            return false;
        }
        pf::ProofFile file;
        if (!pf::decodeProof(bytes.data(), bytes.size(), file, why)) {
            why = "its proof is damaged: " + why;
            return false;
        }
        if (file.startMaker != p.maker || file.startBreaker != p.breaker ||
            file.startBreakerToMove != p.breakerToMove || file.rows != g_.rows ||
            file.cols != g_.cols || file.k != g_.k) {
            why = "its proof is of another start";
            return false;
        }
        // The checker accepts proofs of either side's win: the proof must be of the side
        // the report names.
        if (file.makerWins != makerProof) {
            why = file.makerWins ? "its proof is of Maker's win" : "its proof is of Breaker's win";
            return false;
        }
        // The checker's verdict is noted beside the proof (its size and checksum, which the
        // reader has just confirmed), so that a resumed run does not check it again.
        const std::string seal = sealOf(bytes);
        const std::string sealPath = path(id, ".checked");
        if (readSmall(sealPath) != seal) {
            if (checkProof(file).verdict != Verdict::valid) {
                why = "the checker refused its proof";
                return false;
            }
            // The note only saves a later check: a note that cannot be written is left out.
            if (writeWhole(sealPath + ".part", seal)) {
                std::rename((sealPath + ".part").c_str(), sealPath.c_str());
            } else {
                std::remove((sealPath + ".part").c_str());
            }
        }
        r.kind = makerProof ? JobResult::Kind::refuted : JobResult::Kind::proved;
        r.root = file.nodes[file.root];
        r.proof = proof;
        return true;
    }
    if (unnamed) {
        why = "its report names no board, k and position";
        return false;
    }
    if (!rep.timedout) {
        r.kind = JobResult::Kind::refuted;
        return true;
    }
    if (!limits.noLongerThan(f.limits)) {
        why = "it was cut under other bounds";
        return false;
    }
    r.kind = JobResult::Kind::cut;
    // What the cut job kept: the plan takes the hint only where it is a free cell of a
    // Breaker-to-move position (it checks again), and the parts from the store, which
    // checks each before a job takes it.
    r.partsKept = rep.partsKept;
    r.hintParts = rep.hintParts;
    r.hint = p.breakerToMove && rep.hint >= 0 && rep.hint < g_.cells() &&
                     !((p.maker | p.breaker) & (Cells{1} << rep.hint))
                 ? rep.hint
                 : -1;
    return true;
}

int execProver(const std::string& mbprove, const board::Geometry& g, const std::string& position,
               double limit, const std::string& search, const std::string& reportPath,
               const std::string& proofPath) {
    char limitText[64];
    std::snprintf(limitText, sizeof limitText, "%.17g", limit);
    std::vector<std::string> args = {
        mbprove,      "--board", g.name(), "--k",    std::to_string(g.k), "--limit", limitText,
        "--position", position,  "--out",  proofPath};
    int quiet = -1, depth = 0;
    if (parseThreatSearch(search, quiet, depth)) {
        args.insert(args.end(), {"--search", "threat"});
        if (quiet >= 0) {
            args.insert(args.end(), {"--threat-space", std::to_string(quiet), "--threat-depth",
                                     std::to_string(depth)});
        }
    } else if (search != "fixed") {
        args.insert(args.end(), {"--search", search});
    }
    const int out = ::open(reportPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
    if (out < 0 || ::dup2(out, 1) < 0) return 126;
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    ::execv(argv[0], argv.data());
    std::fprintf(stderr, "mbsplit: cannot start %s: %s\n", mbprove.c_str(), std::strerror(errno));
    return 127;
}

int takeSlot(const std::string& dir, std::string& error) {
    std::vector<std::string> slots;
    if (DIR* d = ::opendir(dir.c_str())) {
        while (const dirent* e = ::readdir(d)) {
            const std::string name = e->d_name;
            if (!name.empty() && name.size() <= 6 &&
                name.find_first_not_of("0123456789") == std::string::npos) {
                slots.push_back(dir + "/" + name);
            }
        }
        ::closedir(d);
    } else {
        error = "cannot read the slot pool " + dir + ": " + std::strerror(errno);
        return -1;
    }
    if (slots.empty()) {
        error = "the slot pool " + dir + " holds no slot";
        return -1;
    }
    // One waiting job at a time looks for a free slot, holding the pool's queue lock; the
    // others wait for that lock in the kernel, so a full pool costs no processor time however
    // many jobs wait. Both locks go with the process that holds them, however it ends.
    const int queue = ::open((dir + "/queue").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    if (queue < 0) {
        error = "cannot open " + dir + "/queue: " + std::strerror(errno);
        return -1;
    }
    while (::flock(queue, LOCK_EX) != 0) {
        if (errno != EINTR) {
            error = "cannot lock " + dir + "/queue: " + std::strerror(errno);
            ::close(queue);
            return -1;
        }
    }
    for (;;) {
        int opened = 0;
        for (const std::string& path : slots) {
            const int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
            if (fd < 0) continue;
            ++opened;
            if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
                ::close(queue);
                return fd;
            }
            ::close(fd);
        }
        if (opened == 0) {
            error = "no slot of the pool " + dir + " can be opened";
            ::close(queue);
            return -1;
        }
        ::usleep(5000);
    }
}

bool makePool(const std::string& dir, int n, std::string& error) {
    if (!makeDir(dir, error)) return false;
    for (int i = 0; i < n; ++i) {
        const std::string path = dir + "/" + std::to_string(i);
        const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
        if (fd < 0) {
            error = "cannot make the slot " + path + ": " + std::strerror(errno);
            return false;
        }
        ::close(fd);
    }
    return true;
}

namespace {

// A job's file `what` could not be written (errno says why): its partial report and figures
// go, so that it shows no result, and the job ends with status 3.
int writeFailed(const std::string& id, const char* what, const std::string& base,
                const std::string& jsonPart) {
    const int e = errno;
    std::remove(jsonPart.c_str());
    std::remove((base + ".usage.part").c_str());
    std::fprintf(stderr, "mbsplit: job %s: cannot write %s: %s\n", id.c_str(), what,
                 std::strerror(e));
    return 3;
}

}  // namespace

int runJob(const std::string& id, const JobIdentity& job, const JobLimits& limits,
           const std::function<int(const std::string&, const std::string&)>& prove,
           const JobExtras* extras) {
    std::string error;
    if (!makeDir("jobs", error)) {
        std::fprintf(stderr, "mbsplit: %s\n", error.c_str());
        return 2;
    }
    const std::string base = "jobs/" + id;
    const std::string proofPart = base + ".proof.part", jsonPart = base + ".json.part";
    // An earlier run's files go first, its report before the rest: from here on, until
    // this run's report appears, the job shows no result.
    for (const char* ext : {".json", ".usage", ".checked", ".proof", ".proof.part", ".json.part"}) {
        if (std::remove((base + ext).c_str()) != 0 && errno != ENOENT) {
            std::fprintf(stderr, "mbsplit: job %s: cannot remove %s%s: %s\n", id.c_str(),
                         base.c_str(), ext, std::strerror(errno));
            return 3;
        }
    }
    std::ostringstream limitsText;
    limitsText << "\nlimit " << std::setprecision(17) << limits.seconds << "\ncalls_budget "
               << limits.calls << "\nmemory_mb " << limits.memoryMB << "\nsearch " << limits.search
               << "\nboard " << job.board << "\nk " << job.k << "\nposition " << job.position
               << "\n";
    // Answered by the store: the proof (checked by `lookup`) and a report of no search, the
    // checker's note beside the proof, the report last, as for a proof searched here.
    std::vector<std::uint8_t> stored;
    std::uint64_t storedCalls = 0;
    const double lookupStart = processSeconds();
    if (extras != nullptr && extras->lookup && extras->lookup(stored, storedCalls)) {
        char report[256];
        std::snprintf(report, sizeof report,
                      "\"breaker\":true,\"timedout\":false,\"calls\":0,"
                      "\"tt\":0,\"nodes\":0,\"seconds\":0,\"stored\":true,\"storedCalls\":%llu}\n",
                      static_cast<unsigned long long>(storedCalls));
        std::ostringstream usage;
        usage << "status 0\ncpu " << (processSeconds() - lookupStart) << "\npeak_kb 0"
              << limitsText.str() << "stored 1\n";
        const std::string line = "{\"board\":\"" + job.board + "\",\"k\":" + std::to_string(job.k) +
                                 ",\"position\":\"" + job.position + "\"," + report;
        const std::string proofText(stored.begin(), stored.end());
        const char* failed = nullptr;
        if (!writeWhole(proofPart, proofText) ||
            std::rename(proofPart.c_str(), (base + ".proof").c_str()) != 0) {
            failed = "its proof";
        } else if (!writeWhole(base + ".usage.part", usage.str()) ||
                   std::rename((base + ".usage.part").c_str(), (base + ".usage").c_str()) != 0) {
            failed = "its figures";
        } else {
            // Only saves the driver a second check of the same bytes.
            if (writeWhole(base + ".checked.part", sealOf(stored))) {
                std::rename((base + ".checked.part").c_str(), (base + ".checked").c_str());
            }
            if (!writeWhole(jsonPart, line) ||
                std::rename(jsonPart.c_str(), (base + ".json").c_str()) != 0) {
                failed = "its report";
            }
        }
        if (failed != nullptr) return writeFailed(id, failed, base, jsonPart);
        return 0;
    }
    // Held until this process ends (the descriptor is not passed to the prover).
    int slot = -1;
    if (extras != nullptr && !extras->pool.empty()) {
        slot = takeSlot(extras->pool, error);
        if (slot < 0) {
            std::fprintf(stderr, "mbsplit: job %s: %s\n", id.c_str(), error.c_str());
            return 2;
        }
    }
    std::fflush(nullptr);
    const pid_t parent = ::getpid();
    const pid_t pid = ::fork();
    if (pid < 0) {
        std::fprintf(stderr, "mbsplit: cannot start a job: %s\n", std::strerror(errno));
        return 2;
    }
    if (pid == 0) {
        // The prover ends with this wrapper, whoever stops it.
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (::getppid() != parent) ::_exit(127);
        const int err = ::open((base + ".err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
        if (err < 0 || ::dup2(err, 2) < 0) ::_exit(126);
        const int status = prove(jsonPart, proofPart);
        std::fflush(nullptr);
        ::_exit(status);
    }
    int status = 0;
    struct rusage ru;
    pid_t w;
    do {
        w = ::wait4(pid, &status, 0, &ru);
    } while (w < 0 && errno == EINTR);
    const double cpu = static_cast<double>(ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) +
                       1e-6 * static_cast<double>(ru.ru_utime.tv_usec + ru.ru_stime.tv_usec);
    const int code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    if (slot >= 0) ::close(slot);
    // The proof counts only when the prover ended as a prover ends: 0 (Breaker's win
    // proved) or 1 (not proved by Breaker; a search that found Maker's win leaves its proof
    // of it). Which side it proves, and whether it is a proof at all, is checked when the
    // result is read.
    if (code != 0 && code != 1) std::remove(proofPart.c_str());
    // A proof of Breaker's win goes to the store before the job's report appears: a job
    // killed in between leaves a stored proof (whole: the store's inserts are
    // transactions) and no result.
    if (code == 0 && extras != nullptr && extras->add) {
        Report rep;
        std::string bad;
        if (readReport(readSmall(jsonPart), rep, bad) && rep.breaker) {
            extras->add(proofPart, static_cast<std::uint64_t>(rep.calls));
        }
    }
    std::ostringstream usage;
    usage << "status " << code << "\ncpu " << cpu << "\npeak_kb " << ru.ru_maxrss
          << limitsText.str();
    const char* failed = nullptr;
    std::FILE* proof = std::fopen(proofPart.c_str(), "ab");
    if (proof == nullptr || std::fclose(proof) != 0) {
        failed = "its proof";
    } else if (std::rename(proofPart.c_str(), (base + ".proof").c_str()) != 0) {
        failed = "its proof";
    } else if (!writeWhole(base + ".usage.part", usage.str()) ||
               std::rename((base + ".usage.part").c_str(), (base + ".usage").c_str()) != 0) {
        failed = "its figures";
    } else if (std::rename(jsonPart.c_str(), (base + ".json").c_str()) != 0 && code == 0) {
        failed = "its report";
    }
    if (failed != nullptr) return writeFailed(id, failed, base, jsonPart);
    return 0;
}

}  // namespace split
