// Benchmark of the existence decision of the pairing finder, apart from the search that
// meets its positions. The workload is a file of positions that a real run met, in the
// order it met them, each with its answer pinned (bench/existence_positions.txt). Two
// workloads, each run several times on fresh objects:
//
//   decide  PairingExistence::decide on every position, with the finder's cap: the answer
//           must be the pinned one ("unknown", a give-up, is counted but allowed);
//   find    BlockFinder::find on every position with the terminal check's budget: it may
//           find a pairing only where one exists, and its results and blocks, folded
//           into a signature, must repeat from run to run.
//
// Per workload it prints the median time, decisions per second and the counts.
//
//   existence_bench [--runs N] [--positions PATH] [--only decide|find]
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "geometry.h"
#include "pairing.h"
#include "pairing_exists.h"
#include "tables.h"

namespace {

using engine::CellSet;
using LineSet = std::uint64_t;
using Tables = engine::LineTables<1>;
using PairingExistence = engine::PairingExistence<1>;
using BlockFinder = engine::BlockFinder<1, 5>;

struct Position {
    CellSet free;
    LineSet live;
    bool pairing;  // the pinned answer
};

int digit(char ch) {
    if (ch >= '0' && ch <= '9') return ch - '0';
    if (ch >= 'A' && ch <= 'Z') return ch - 'A' + 10;
    if (ch >= 'a' && ch <= 'z') return ch - 'a' + 36;
    if (ch == '+') return 62;
    if (ch == '/') return 63;
    return -1;
}

// Reads the positions file (its format is told in its header); false with a message on
// the first line that does not follow it.
bool readPositions(const Tables& tables, const std::string& path, std::vector<Position>& out) {
    std::ifstream in(path);
    if (!in) {
        std::fprintf(stderr, "existence_bench: cannot read %s\n", path.c_str());
        return false;
    }
    std::string line;
    CellSet free = 0;
    LineSet live = 0;
    int number = 0;
    while (std::getline(in, line)) {
        ++number;
        if (line.empty() || line[0] == '#') continue;
        bool ok = line[0] == 'n' || line[0] == 's';
        const std::size_t comma = line.find(',');
        ok = ok && comma != std::string::npos;
        for (std::size_t i = 1; ok && i < line.size(); ++i) {
            if (i == comma) continue;
            const int d = digit(line[i]);
            ok = d >= 0 && (i < comma ? d < tables.cells : d < tables.lineCount());
            if (!ok) break;
            if (i < comma) {
                free ^= engine::cellBit(d);
            } else {
                live ^= LineSet{1} << d;
            }
        }
        if (!ok) {
            std::fprintf(stderr, "existence_bench: %s:%d: not a position\n", path.c_str(), number);
            return false;
        }
        out.push_back(Position{free, live, line[0] == 's'});
    }
    return true;
}

struct Tally {
    long none = 0, some = 0, unknown = 0, wrong = 0, refuted = 0, cores = 0;
    long long nodes = 0;  // search nodes of the existence decisions
    std::uint64_t signature = 0;
};

double seconds(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

Tally runDecide(const Tables& tables, const std::vector<Position>& ps, double& sec) {
    Tally t;
    // The decision is large; it lives on the heap, fresh for every run.
    auto owned = std::make_unique<PairingExistence>(tables);
    PairingExistence& existence = *owned;
    const auto start = std::chrono::steady_clock::now();
    for (const Position& p : ps) {
        const PairingExistence::Answer a = existence.decide(p.free, p.live, PairingExistence::CAP);
        t.nodes += existence.nodes();
        switch (a) {
            case PairingExistence::Answer::none:
                ++t.none;
                t.wrong += p.pairing;
                break;
            case PairingExistence::Answer::some:
                ++t.some;
                t.wrong += !p.pairing;
                break;
            case PairingExistence::Answer::unknown:
                ++t.unknown;
                break;
        }
    }
    sec = seconds(start);
    t.refuted = existence.coreRefutations();
    t.cores = existence.coresStored();
    return t;
}

Tally runFind(const Tables& tables, const std::vector<Position>& ps, double& sec) {
    Tally t;
    // The finder is large; it lives on the heap, fresh for every run.
    engine::Counters counters;
    auto finder = std::make_unique<BlockFinder>(tables, counters);
    engine::BlockList blocks;
    const auto start = std::chrono::steady_clock::now();
    for (const Position& p : ps) {
        const bool found = finder->find(engine::State<1>{p.free, p.live, 0, false}, blocks,
                                        engine::PAIRING_BUDGET);
        std::uint64_t h = found ? 0x9e3779b97f4a7c15ULL : 0x2545f4914f6cdd1dULL;
        if (found) {
            ++t.some;
            t.wrong += !p.pairing;
            for (int i = 0; i < blocks.count; ++i) {
                h = (h ^ static_cast<std::uint64_t>(blocks.items[i].a * 64 + blocks.items[i].b)) *
                    0x100000001b3ULL;
            }
        } else {
            ++t.none;
        }
        t.signature = (t.signature ^ h) * 0xff51afd7ed558ccdULL;
    }
    sec = seconds(start);
    t.refuted = finder->existence().coreRefutations();
    t.cores = finder->existence().coresStored();
    return t;
}

}  // namespace

int main(int argc, char** argv) {
    std::string path = EXISTENCE_POSITIONS;
    int runs = 5;
    std::string only;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--runs" && i + 1 < argc) {
            runs = std::atoi(argv[++i]);
        } else if (a == "--positions" && i + 1 < argc) {
            path = argv[++i];
        } else if (a == "--only" && i + 1 < argc) {
            only = argv[++i];
        } else {
            std::fprintf(stderr,
                         "usage: existence_bench [--runs N] [--positions PATH] "
                         "[--only decide|find]\n");
            return 2;
        }
    }
    if (runs < 1) {
        std::fprintf(stderr, "existence_bench: --runs must be at least 1\n");
        return 2;
    }
    const Tables tables(board::standard7x7());
    std::vector<Position> ps;
    if (!readPositions(tables, path, ps)) return 2;
    long pinnedSome = 0;
    for (const Position& p : ps) pinnedSome += p.pairing;
    std::printf("positions %zu (pinned: %ld without pairing, %ld with)\n", ps.size(),
                static_cast<long>(ps.size()) - pinnedSome, pinnedSome);
    std::printf("%-8s %5s %10s %12s %8s %8s %8s %9s %7s %10s\n", "workload", "runs", "median_s",
                "decisions/s", "none", "some", "unknown", "by_core", "cores", "nodes");
    int failures = 0;
    for (const char* name : {"decide", "find"}) {
        if (!only.empty() && only != name) continue;
        const bool decide = std::string(name) == "decide";
        std::vector<double> times;
        Tally first;
        for (int r = 0; r < runs; ++r) {
            double sec = 0;
            const Tally t = decide ? runDecide(tables, ps, sec) : runFind(tables, ps, sec);
            times.push_back(sec);
            if (t.wrong) {
                std::fprintf(stderr, "existence_bench: %s: %ld answers differ from the pinned\n",
                             name, t.wrong);
                ++failures;
            }
            if (r == 0) {
                first = t;
            } else if (t.none != first.none || t.some != first.some ||
                       t.signature != first.signature) {
                std::fprintf(stderr, "existence_bench: %s: results differ between runs\n", name);
                ++failures;
            }
        }
        std::sort(times.begin(), times.end());
        const double median = times[times.size() / 2];
        std::printf("%-8s %5d %10.4f %12.0f %8ld %8ld %8ld %9ld %7ld %10lld\n", name, runs, median,
                    static_cast<double>(ps.size()) / median, first.none, first.some, first.unknown,
                    first.refuted, first.cores, first.nodes);
        if (!decide) {
            std::printf("  signature %016llx\n", static_cast<unsigned long long>(first.signature));
        }
    }
    return failures ? 1 : 0;
}
