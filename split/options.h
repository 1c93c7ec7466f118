// mbsplit's command line.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "cells.h"
#include "geometry.h"

namespace split {

struct Options {
    board::Geometry board;
    board::Position start;
    std::int32_t f = -1, g = -1;  // the start as a first cell (and answer), or -1
    int answer = -1;              // Breaker's first answer to try at the start
    int depth = 2;
    int maxDepth = -1;  // -1: depth + 8
    int answersPerNode = 3;
    int eagerMoves = 0;
    bool everyReply = false;  // Breaker nodes above the frontier get every reply at once
    double limit = 60;
    double wall = 0;         // seconds after which no job is started (0: none)
    std::int64_t calls = 0;  // per job, the engine's call budget; 0: none
    std::string out = "mbsplit-out";
    int jobs = 0;
    std::vector<std::string> sshlogins;
    std::string sshloginfile;
    bool quiet = false;
    bool returnFiles = false;
    std::uint64_t memoryMB = 0;  // per job; 0: half the memory shared by the jobs at once
    std::string mbprove;         // empty: each job runs the engine in its own process
    // the jobs' search: fixed, cost, stream, or threat ("threat:Q:D" with --threat-space Q
    // and --threat-depth D)
    std::string search = "fixed";
    std::string mbcheck;                 // empty: beside this program in the build tree
    std::string scheduler = "parallel";  // the jobs' runner: parallel or slurm
    std::vector<std::string> slurmArgs;  // sbatch's own options, with slurm
    int slurmBatch = 4;                  // jobs per array task, with slurm
    double jobTimeout = 0;  // seconds a job may run before GNU parallel ends it; 0: 2 limit + 120
    int retries = 2;        // a job that leaves no result is run again this many times
    // The store of proved positions the jobs read before they search and add to: empty,
    // DIR/store; noStore: none. storeMB bounds it.
    std::string store;
    bool noStore = false;
    std::uint64_t storeMB = 4096;
    // A cut job keeps in the store the parts of its run whose proofs hold at least this many
    // records (0: it keeps none); engine_job.h.
    std::int64_t partRecords = 64;
    // The slot pool shared with other runs on this machine (empty: none): a job's prover
    // starts only once the job holds one of its slots.
    std::string pool;
};

// Reads the arguments (after the program's name). Returns -1 when the run goes on, or
// the exit status to end with: 0 after --help (the text in `message`), 2 for a bad
// argument (the reason in `message`).
int parseOptions(int argc, const char* const* argv, Options& o, std::string& message);

}  // namespace split
