// The jobs of a split run as files in its output folder: an index naming each job's
// position, and per job (jobs/NNNN.*) the prover's report line, its proof, its standard
// error, the figures of its run and, once the checker accepted the proof, a note of that
// (NNNN.checked: the proof's size and checksum). A job whose files show a result is not
// run again: a proof that the checker accepts and whose root is the job's position, or a
// report that the search finished without a Breaker win, or one that it ran out of a
// limit and call budget at least as large as the ones asked for now; the figures file
// names the board, k and position the job ran on and the bounds it ran under, and a
// report is used only for the same board, k and position (a cut only under the same
// search and bounds no larger).
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "cells.h"
#include "geometry.h"
#include "plan.h"

namespace split {

// What a job may spend: seconds, calls of the engine's search (0: no bound) and memory
// (MB, 0: no bound), and the search it runs.
struct JobLimits {
    double seconds = 60;
    std::int64_t calls = 0;
    std::uint64_t memoryMB = 0;
    std::string search = "fixed";
    // True when a job cut under `ran` would be cut under these limits too.
    bool noLongerThan(const JobLimits& ran) const {
        return search == ran.search && seconds <= ran.seconds &&
               (ran.calls == 0 || (calls != 0 && calls <= ran.calls)) &&
               (ran.memoryMB == 0 || (memoryMB != 0 && memoryMB <= ran.memoryMB));
    }
};

// What a job is: the board (its name, "7x7"), k and the position's text.
struct JobIdentity {
    std::string board;
    int k = 0;
    std::string position;
    bool operator==(const JobIdentity& o) const {
        return board == o.board && k == o.k && position == o.position;
    }
};

struct JobFigures {
    std::int64_t calls = 0;
    double seconds = 0;  // the search's own time, from the report
    double cpu = 0;      // user and system time of the prover's process
    std::int64_t peakKB = 0;
    JobLimits limits;     // what the job ran with
    JobIdentity job;      // what it ran on
    int status = -1;      // the prover's exit status (128 + n: killed by signal n)
    bool stored = false;  // the store answered the job: its proof is a stored one, checked
};

class JobStore {
  public:
    JobStore(std::string dir, const board::Geometry& g) : dir_(std::move(dir)), g_(g) {}
    ~JobStore();
    JobStore(const JobStore&) = delete;
    JobStore& operator=(const JobStore&) = delete;

    // Reads the index (creating the folders when they are new) and holds the folder's lock
    // (DIR/lock) until the store ends; false with a message when the folder cannot be
    // made, another run holds it, or its index is damaged.
    bool open(std::string& error);
    // The job of position p: its number in the index, appended when p is new.
    bool idOf(const board::Position& p, int& id, std::string& error);
    // The kept result of job `id` for position p run with limit `limit`; false when the
    // job is to be run (no result, a damaged one, one of another board, k or position, or
    // one cut by a shorter limit), with the reason in `why`.
    bool kept(int id, const board::Position& p, const JobLimits& limits, JobResult& r,
              JobFigures& f, std::string& why) const;

    std::string name(int id) const;  // "0042"
    std::string path(int id, const char* ext) const;
    const std::string& dir() const { return dir_; }

  private:
    std::string dir_;
    const board::Geometry& g_;
    std::map<std::string, int> ids_;
    int next_ = 0;
    int lock_ = -1;
};

// The figures file a job leaves beside its report (written by runJob).
bool readFigures(const std::string& path, JobFigures& f);

// Runs one job, as the runner starts it in the output folder (or the remote working
// folder): `prove` in a child process, which writes the report line to the first path it
// is given and the proof to the second; the report becomes jobs/NNNN.json, the proof
// jobs/NNNN.proof (empty when nothing was proved), the child's figures jobs/NNNN.usage,
// its standard error jobs/NNNN.err; each file appears complete or not at all, and the
// files of an earlier run of the job are removed first, the report first, so that a job
// killed now leaves no result of the old run. Returns 0 when the job's files are written
// (whatever the verdict), 2 when the job could not be started, 3 when its files could
// not be written (the reason on standard error, no report left).
//
// With `extras`: the store is asked first (`lookup` true: its proof, already checked, answers
// the job, which writes its files without searching and reports no calls of its own; the
// figures say `stored 1`), a proved
// job's proof is handed to `add` before its report appears, and with a slot pool the prover
// starts only once the job holds one of the pool's slots (a file of the pool's folder locked
// with flock, so a job that dies gives its slot back), which bounds the provers of every run
// that shares the pool.
struct JobExtras {
    std::function<bool(std::vector<std::uint8_t>& proof, std::uint64_t& calls)> lookup;
    std::function<void(const std::string& proofPath, std::uint64_t calls)> add;
    std::string pool;  // the slot pool's folder; empty: none
};
int runJob(const std::string& id, const JobIdentity& job, const JobLimits& limits,
           const std::function<int(const std::string&, const std::string&)>& prove,
           const JobExtras* extras = nullptr);

// Takes a slot of the pool in folder `dir` (its files named by numbers, 0 to N - 1), waiting
// until one is free: the descriptor holding it (closing it frees the slot), or -1 with the
// reason when the folder holds no slot or cannot be read.
int takeSlot(const std::string& dir, std::string& error);
// Makes a pool of n slots in `dir` (the folder and its files; slots already there are kept).
bool makePool(const std::string& dir, int n, std::string& error);

// The `prove` of runJob for an external prover: `mbprove --board --k --limit --position
// --out`, its standard output as the report.
int execProver(const std::string& mbprove, const board::Geometry& g, const std::string& position,
               double limit, const std::string& search, const std::string& reportPath,
               const std::string& proofPath);

}  // namespace split
