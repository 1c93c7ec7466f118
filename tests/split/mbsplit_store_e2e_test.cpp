// The store of proved positions as the split's jobs use it, mbsplit run as a user runs it: a
// job answered by a proof stored under any orientation of its position, a stored entry that is
// damaged or that the checker refuses never taken (the job searches), a run killed while its
// jobs write the store leaving it whole; and the pool of job slots that bounds the provers of
// several runs at once.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "board_fixture.h"
#include "check.h"
#include "format.h"
#include "mbsplit_run.h"
#include "reader.h"
#include "store.h"
#include "support/run_program.h"
#include "symmetry.h"

namespace fs = std::filesystem;
using test_support::ProgramRun;
using test_support::readFile;
using test_support::TempDir;

namespace {

using split_test::Args;
using split_test::has;
using split_test::mbsplit;

using split_test::member;

using split_test::board7;
using split_test::position;

// The start of these tests: no symmetry of the board leaves it as it is, so each of the
// eight images is another position, and one job (depth 0) proves it in a fraction of a second.
const char START[] = "maker=b1,c3 breaker=e4 tomove=breaker";

// mbsplit on START as one job, its store `store`, its folder `out`.
Args oneJob(const std::string& store, const std::string& out) {
    return {"--board", "7x7",     "--k", "5",       "--position", START,   "--depth",
            "0",       "--limit", "30",  "--store", store,        "--out", out};
}

void expectChecked(const std::string& out, const ProgramRun& r) {
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_TRUE(has(r.out, "\"status\":\"proved\",\"checked\":true")) << r.out;
    const ProgramRun check = test_support::runProgram(MBCHECK_BIN, {out + "/split.proof"});
    EXPECT_EQ(check.status, 0) << check.out << check.err;
}

std::vector<std::uint8_t> bytesOf(const std::string& path) {
    const std::string s = readFile(path);
    return std::vector<std::uint8_t>(s.begin(), s.end());
}

// A job's position proved under each symmetry of the board: the proof of the image s(P) put in
// a store, the job of P is answered from it (no search), and the stitched proof, the stored
// proof carried back onto P, is accepted by mbcheck.
TEST(MbsplitStore, AStoredProofAnswersTheJobUnderEverySymmetry) {
    TempDir dir;
    const board::Geometry g = board7();
    const Symmetry sym(g);
    const board::Position p = position(g, START);
    ASSERT_EQ(sym.count(), 8);
    for (int s = 0; s < sym.count(); ++s) {
        SCOPED_TRACE("symmetry " + std::to_string(s));
        const std::string image = board::positionText(g, sym.image(s, p));
        const std::string proof = dir.file("image" + std::to_string(s) + ".proof");
        const ProgramRun prove =
            mbsplit({"prove", "--board", "7x7", "--k", "5", "--position", image, "--out", proof});
        ASSERT_EQ(prove.status, 0) << prove.err;
        const std::string store = dir.file("store" + std::to_string(s));
        const ProgramRun put = test_support::runProgram(MBSTORE_BIN, {"put", store, proof});
        ASSERT_EQ(put.status, 0) << put.out << put.err;

        const std::string out = dir.file("out" + std::to_string(s));
        const ProgramRun r = mbsplit(oneJob(store, out));
        expectChecked(out, r);
        EXPECT_EQ(member(r.out, "storeHits"), 1) << r.out;
        EXPECT_EQ(member(r.out, "ran"), 1) << r.out;
        EXPECT_TRUE(has(readFile(out + "/jobs/0000.json"), "\"stored\":true"));
        EXPECT_TRUE(has(r.err, "job 0000 proved by the store")) << r.err;
    }
}

// The proof of P with one byte of a record changed and the file's checksum made right again,
// such that the reader still reads it and the checker refuses it.
std::vector<std::uint8_t> refusedProof(std::vector<std::uint8_t> bytes) {
    for (std::size_t at = bytes.size() / 2; at + 8 < bytes.size(); ++at) {
        std::vector<std::uint8_t> bad = bytes;
        bad[at] ^= 0x01;
        const std::uint64_t h =
            proof_format::fnv1a(proof_format::FNV_OFFSET, bad.data(), bad.size() - 8);
        for (int i = 0; i < 8; ++i)
            bad[bad.size() - 8 + i] = static_cast<std::uint8_t>(h >> (8 * i));
        proof_format::ProofFile file;
        proof_format::ProofError why;
        if (!proof_format::decodeProof(bad.data(), bad.size(), file, why)) continue;
        if (file.startMaker != 0 && checkProof(file).verdict == Verdict::invalid) return bad;
    }
    ADD_FAILURE() << "no single-byte change of the proof is read and refused";
    return bytes;
}

// A stored entry the job must not take: its bytes damaged (the value's checksum no longer
// matches), intact bytes holding a proof the checker refuses, or a reference to a file outside
// the store. Each time the job searches, proves its position itself, and the stitched proof is
// accepted.
TEST(MbsplitStore, ACorruptEntryIsNeverTakenTheJobSearches) {
    TempDir dir;
    const board::Geometry g = board7();
    const board::Position p = position(g, START);
    const std::string proof = dir.file("start.proof");
    ASSERT_EQ(mbsplit({"prove", "--board", "7x7", "--k", "5", "--position", START, "--out", proof})
                  .status,
              0);
    const std::vector<std::uint8_t> good = bytesOf(proof);
    proof_format::ProofFile file;
    proof_format::ProofError why;
    ASSERT_TRUE(proof_format::decodeProof(good.data(), good.size(), file, why));
    const board::Cells zone = file.nodes[file.root].zone;

    enum class Fault { damagedBytes, refusedProof, reference };
    struct Case {
        const char* name;
        Fault fault;
        const char* note;
    };
    for (const Case& c :
         {Case{"damaged", Fault::damagedBytes, "the store's entry is damaged"},
          Case{"refused", Fault::refusedProof, "the checker refused the stored proof"},
          Case{"reference", Fault::reference, "refers to a file instead of holding the proof"}}) {
        SCOPED_TRACE(c.name);
        const std::string store = dir.file(std::string("store-") + c.name);
        {
            store::Store s;
            std::string error;
            ASSERT_TRUE(s.open(store, store::OpenOptions(), error)) << error;
            const std::vector<std::uint8_t> bytes =
                c.fault == Fault::refusedProof ? refusedProof(good) : good;
            // A reference to a file, however good its proof: the file could be anything.
            const store::Status st =
                c.fault == Fault::reference
                    ? s.insertReference(g, p, store::Winner::breaker, zone, 99, proof, error)
                    : s.insert(g, p, store::Winner::breaker, zone, 99, bytes.data(), bytes.size(),
                               error);
            ASSERT_EQ(st, store::Status::inserted) << error;
        }
        if (c.fault == Fault::damagedBytes) {
            // A byte inside the stored zstd frame (magic 28 b5 2f fd) flipped on disk.
            std::string data = readFile(store + "/data.mdb");
            const std::size_t frame = data.find("\x28\xb5\x2f\xfd");
            ASSERT_NE(frame, std::string::npos);
            data[frame + 40] = static_cast<char>(data[frame + 40] ^ 0x5a);
            test_support::writeFile(store + "/data.mdb", data);
        }
        const std::string out = dir.file(std::string("out-") + c.name);
        const ProgramRun r = mbsplit(oneJob(store, out));
        expectChecked(out, r);
        EXPECT_EQ(member(r.out, "storeHits"), 0) << r.out;
        EXPECT_TRUE(has(r.err, c.note)) << r.err;
        EXPECT_FALSE(has(readFile(out + "/jobs/0000.json"), "\"stored\""));
        EXPECT_TRUE(has(r.err, "job 0000 proved in ")) << r.err;
    }
}

// A split whose jobs write one store at once (four jobs running) killed, the run and every job
// process with it, at several moments: the store opens, every entry in it decodes, the run
// resumes to a checked proof, and a run in a fresh folder on the same store is answered by the
// store in every job.
TEST(MbsplitStore, ARunKilledWhileItsJobsWriteLeavesTheStoreWhole) {
    TempDir dir;
    const std::string store = dir.file("store"), out = dir.file("out");
    const Args args = {"--board", "7x7",     "--k", "5",      "--cell", "0",        "--depth",
                       "2",       "--limit", "60",  "--jobs", "4",      "--search", "fixed",
                       "--quiet", "--store", store, "--out",  out};
    for (const int ms : {700, 1400}) {
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            ::setpgid(0, 0);
            std::vector<const char*> argv = {MBSPLIT_BIN};
            for (const std::string& a : args) argv.push_back(a.c_str());
            argv.push_back(nullptr);
            const int null = ::open("/dev/null", O_RDWR);
            ::dup2(null, 0);
            ::dup2(null, 1);
            ::dup2(null, 2);
            ::execv(MBSPLIT_BIN, const_cast<char* const*>(argv.data()));
            ::_exit(127);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
        ::kill(-pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
        // GNU parallel's jobs are in the same process group; give them a moment to die.
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        const ProgramRun stats = test_support::runProgram(MBSTORE_BIN, {"stats", store});
        EXPECT_EQ(stats.status, 0) << stats.out << stats.err;
        store::Store s;
        std::string error;
        ASSERT_TRUE(s.open(store, store::OpenOptions(), error)) << error;
        std::uint64_t entries = 0;
        EXPECT_TRUE(s.iterate(
            [&](const std::uint8_t* key, std::size_t keySize, const std::uint8_t* value,
                std::size_t valueSize) {
                board::Geometry kg;
                board::Position kp;
                store::Entry e;
                std::string why;
                EXPECT_TRUE(store::decodeKey(key, keySize, kg, kp, why)) << why;
                EXPECT_TRUE(store::decodeValue(kg, value, valueSize, e, why)) << why;
                ++entries;
                return true;
            },
            error))
            << error;
    }
    const ProgramRun resumed = mbsplit(args);
    expectChecked(out, resumed);
    const long long jobs = member(resumed.out, "jobs");
    EXPECT_EQ(jobs, 47) << resumed.out;

    Args fresh = args;
    fresh.back() = dir.file("fresh");
    const ProgramRun again = mbsplit(fresh);
    expectChecked(dir.file("fresh"), again);
    EXPECT_EQ(member(again.out, "storeHits"), jobs) << again.out;
}

// Jobs cut by a small call budget keep their finished parts in the store: the split proves the
// start as one without parts does, mbcheck accepts the stitched proof, the store answers the
// parts' jobs (partHits), and the same command again meets every kept result (the hint read
// back from the cut jobs' reports grows the same tree). A cut Maker-to-move job's parts are its
// children; a cut Breaker-to-move job's first answer is its hint, whose child is a moves node
// at once. With every stored proof damaged, a run in a fresh folder takes none of them: its
// jobs search, and its proof is accepted too.
TEST(MbsplitStore, ACutJobsPartsAreAnsweredByTheStoreAndNeverTakenDamaged) {
    TempDir dir;
    struct Case {
        const char* name;
        const char* cell;
        const char* depth;
        const char* calls;
        const char* answer;  // the start's answer in the stitched proof: the cut job's hint
    };
    for (const Case& c : {Case{"maker to move", "0", "1", "3000", nullptr},
                          Case{"breaker to move", "9", "0", "5000", "\"hint\":17"}}) {
        SCOPED_TRACE(c.name);
        const std::string at = dir.file(c.cell);
        const std::string store = at + "-store", out = at + "-out";
        const auto args = [&](const std::string& s, const std::string& o, const char* records) {
            return Args{
                "--board",        "7x7",     "--k",   "5",        "--cell", c.cell,    "--depth",
                c.depth,          "--calls", c.calls, "--search", "cost",   "--jobs",  "4",
                "--quiet",        "--store", s,       "--out",    o,        "--limit", "60",
                "--part-records", records};
        };
        const ProgramRun without = mbsplit(args(at + "-plain-store", at + "-plain", "0"));
        expectChecked(at + "-plain", without);
        EXPECT_EQ(member(without.out, "partsKept"), 0) << without.out;
        EXPECT_EQ(member(without.out, "partHits"), 0) << without.out;

        const ProgramRun r = mbsplit(args(store, out, "1"));
        expectChecked(out, r);
        EXPECT_GE(member(r.out, "cut"), 1) << r.out;
        EXPECT_GT(member(r.out, "partsKept"), 0) << r.out;
        EXPECT_GT(member(r.out, "partHits"), 0) << r.out;
        EXPECT_LE(member(r.out, "partHits"), member(r.out, "storeHits")) << r.out;
        if (c.answer != nullptr) {
            EXPECT_TRUE(has(readFile(out + "/jobs/0000.json"), c.answer));
            EXPECT_TRUE(has(r.out, "\"answer\":\"d3\"")) << r.out;  // cell 17
        }
        // mbsplit status links the jobs below a hint's moves node (no job of its own) to the
        // cut job: none of them is taken as given up.
        const ProgramRun status = mbsplit({"status", out});
        EXPECT_EQ(status.status, 0) << status.err;
        EXPECT_TRUE(has(status.out, "pending 0, dropped 0)")) << status.out;

        const ProgramRun again = mbsplit(args(store, out, "1"));
        expectChecked(out, again);
        EXPECT_EQ(member(again.out, "ran"), 0) << again.out;
        EXPECT_EQ(member(again.out, "jobs"), member(r.out, "jobs")) << again.out;

        // A byte inside every stored zstd frame (magic 28 b5 2f fd) flipped on disk.
        std::string data = readFile(store + "/data.mdb");
        int damaged = 0;
        for (std::size_t f = data.find("\x28\xb5\x2f\xfd"); f != std::string::npos;
             f = data.find("\x28\xb5\x2f\xfd", f + 4)) {
            if (f + 12 >= data.size()) break;
            data[f + 12] = static_cast<char>(data[f + 12] ^ 0x5a);
            ++damaged;
        }
        ASSERT_GT(damaged, 0);
        test_support::writeFile(store + "/data.mdb", data);
        const ProgramRun fresh = mbsplit(args(store, at + "-fresh", "1"));
        expectChecked(at + "-fresh", fresh);
        // The jobs' notes, which --quiet leaves in GNU parallel's file: the damaged entries
        // were met and searched past, never taken.
        EXPECT_TRUE(has(readFile(at + "-fresh/parallel.err"), "the store's entry is damaged"));
        // What those jobs proved replaced the damaged entries: a run in another folder finds
        // them whole, and its root is answered by the store at once.
        const ProgramRun repaired = mbsplit(args(store, at + "-repaired", "1"));
        expectChecked(at + "-repaired", repaired);
        EXPECT_GT(member(repaired.out, "storeHits"), 0) << repaired.out;
        EXPECT_FALSE(has(readFile(at + "-repaired/parallel.err"), "the store's entry is damaged"));
    }
}

// Two runs at once on one pool of a single slot: their provers (a stand-in that notes its
// start and end in a shared log around mbsplit's own prover) never overlap, and both runs are
// proved and checked.
TEST(MbsplitPool, TwoRunsOnOneSlotNeverProveAtOnce) {
    TempDir dir;
    const std::string log = dir.file("log"), stub = dir.file("prover");
    test_support::writeFile(stub, "#!/bin/bash\necho s >> '" + log + "'\nsleep 0.05\necho e >> '" +
                                      log + "'\nexec '" + MBSPLIT_BIN + "' prove \"$@\"\n");
    fs::permissions(stub, fs::perms::owner_all);
    const std::string pool = dir.file("pool");
    fs::create_directory(pool);
    test_support::writeFile(pool + "/0", "");
    std::vector<pid_t> runs;
    for (const char* name : {"one", "two"}) {
        const Args args = {MBSPLIT_BIN, "--board", "5x5",         "--k",     "4",  "--cell",
                           "0",         "--depth", "2",           "--limit", "30", "--jobs",
                           "3",         "--quiet", "--no-store",  "--pool",  pool, "--mbprove",
                           stub,        "--out",   dir.file(name)};
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            std::vector<const char*> argv;
            for (const std::string& a : args) argv.push_back(a.c_str());
            argv.push_back(nullptr);
            const int out = ::open(dir.file(std::string(name) + ".out").c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0666);
            ::dup2(out, 1);
            ::execv(MBSPLIT_BIN, const_cast<char* const*>(argv.data()));
            ::_exit(127);
        }
        runs.push_back(pid);
    }
    for (const pid_t pid : runs) {
        int status = 0;
        ::waitpid(pid, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    }
    for (const char* name : {"one", "two"}) {
        const std::string summary = readFile(dir.file(std::string(name) + ".out"));
        EXPECT_TRUE(has(summary, "\"status\":\"proved\",\"checked\":true")) << summary;
    }
    const std::string starts = readFile(log);
    ASSERT_GT(starts.size(), 8u);
    std::string alternating;
    for (std::size_t i = 0; i < starts.size() / 4; ++i) alternating += "s\ne\n";
    EXPECT_EQ(starts, alternating);
}

}  // namespace
