#include "jobs.h"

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
#include <fstream>
#include <iomanip>
#include <sstream>

#include "check.h"
#include "prover_report.h"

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
    std::ifstream in(dir_ + "/jobs/index.txt");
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
            error = dir_ + "/jobs/index.txt line " + std::to_string(lineNo) +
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
    id = next_++;
    ids_[text] = id;
    std::ofstream out(dir_ + "/jobs/index.txt", std::ios::app);
    out << name(id) << '\t' << text << '\n';
    out.flush();
    if (!out) {
        error = "cannot write " + dir_ + "/jobs/index.txt";
        return false;
    }
    return true;
}

bool readFigures(const std::string& path, JobFigures& f) {
    std::istringstream in(readSmall(path));
    std::string key;
    bool any = false;
    while (in >> key) {
        if (key == "cpu") {
            in >> f.cpu;
        } else if (key == "peak_kb") {
            in >> f.peakKB;
        } else if (key == "limit") {
            in >> f.limits.seconds;
        } else if (key == "calls_budget") {
            in >> f.limits.calls;
        } else {
            std::string skip;
            in >> skip;
        }
        any = true;
    }
    return any && !in.bad();
}

bool JobStore::kept(int id, const board::Position& p, const JobLimits& limits, JobResult& r,
                    JobFigures& f) const {
    f = JobFigures();
    const std::string report = readSmall(path(id, ".json"));
    if (report.empty() || !readFigures(path(id, ".usage"), f)) return false;
    Report rep;
    if (!readReport(report, rep)) return false;
    f.calls = rep.calls;
    f.seconds = rep.seconds;
    if (rep.breaker) {
        std::vector<std::uint8_t> bytes;
        std::string why;
        const std::string proof = path(id, ".proof");
        if (!pf::readProofBytes(proof.c_str(), bytes, why)) return false;
        pf::ProofFile file;
        if (!pf::decodeProof(bytes.data(), bytes.size(), file, why)) return false;
        if (file.startMaker != p.maker || file.startBreaker != p.breaker ||
            file.startBreakerToMove != p.breakerToMove || file.rows != g_.rows ||
            file.cols != g_.cols || file.k != g_.k) {
            return false;
        }
        // The checker's verdict is noted beside the proof (its size and checksum, which the
        // reader has just confirmed), so that a resumed run does not check it again.
        char seal[64];
        std::snprintf(seal, sizeof seal, "valid %zu %016llx\n", bytes.size(),
                      static_cast<unsigned long long>(
                          pf::fnv1a(pf::FNV_OFFSET, bytes.data(), bytes.size() - 8)));
        const std::string sealPath = path(id, ".checked");
        if (readSmall(sealPath) != seal) {
            if (checkProof(file).verdict != Verdict::valid) return false;
            std::ofstream(sealPath + ".part") << seal;
            std::rename((sealPath + ".part").c_str(), sealPath.c_str());
        }
        r.kind = JobResult::Kind::proved;
        r.root = file.nodes[file.root];
        r.proof = proof;
        return true;
    }
    if (!rep.timedout) {
        r.kind = JobResult::Kind::refuted;
        return true;
    }
    if (!limits.noLongerThan(f.limits)) return false;
    r.kind = JobResult::Kind::cut;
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
    if (search != "fixed") args.insert(args.end(), {"--search", search});
    const int out = ::open(reportPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
    if (out < 0 || ::dup2(out, 1) < 0) return 126;
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    ::execv(argv[0], argv.data());
    std::fprintf(stderr, "mbsplit: cannot start %s: %s\n", mbprove.c_str(), std::strerror(errno));
    return 127;
}

int runJob(const std::string& id, const JobLimits& limits,
           const std::function<int(const std::string&, const std::string&)>& prove) {
    std::string error;
    if (!makeDir("jobs", error)) {
        std::fprintf(stderr, "mbsplit: %s\n", error.c_str());
        return 2;
    }
    const std::string base = "jobs/" + id;
    const std::string proofPart = base + ".proof.part", jsonPart = base + ".json.part";
    std::remove(proofPart.c_str());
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
    // The proof counts only when the prover says it was written (status 0).
    if (code != 0) std::remove(proofPart.c_str());
    std::FILE* proof = std::fopen(proofPart.c_str(), "ab");
    if (proof != nullptr) std::fclose(proof);
    std::rename(proofPart.c_str(), (base + ".proof").c_str());
    {
        std::ofstream usage(base + ".usage.part");
        usage << "status " << code << "\ncpu " << cpu << "\npeak_kb " << ru.ru_maxrss << "\nlimit "
              << std::setprecision(17) << limits.seconds << "\ncalls_budget " << limits.calls
              << "\n";
    }
    std::rename((base + ".usage.part").c_str(), (base + ".usage").c_str());
    std::rename(jsonPart.c_str(), (base + ".json").c_str());
    return 0;
}

}  // namespace split
