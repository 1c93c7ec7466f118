// Shared records and global tables of the Maker-Breaker prover.
//
// The board is 7x7; cell = row * 7 + column:
//
//        c0 c1 c2 c3 c4 c5 c6
//   r0    0  1  2  3  4  5  6
//   r1    7  8  9 10 11 12 13
//   r2   14 15 16 17 18 19 20
//   r3   21 22 23 24 25 26 27      24 is the centre
//   r4   28 29 30 31 32 33 34
//   r5   35 36 37 38 39 40 41
//   r6   42 43 44 45 46 47 48
//
// A CellSet has bit i for cell i (bits 49..63 always clear). A LineSet has bit j for
// line j of LINES (60 lines of five cells, bits 60..63 always clear).
#pragma once

#include <array>
#include <cstdint>
#include <vector>

using CellSet = std::uint64_t;
using LineSet = std::uint64_t;

constexpr int BOARD_SIDE = 7;
constexpr int BOARD_CELLS = 49;
constexpr CellSet BOARD_MASK = (CellSet{1} << BOARD_CELLS) - 1;
constexpr CellSet ALL_CELLS_ZONE = ~CellSet{0};

// Marks a hot function for a second copy compiled with the population-count instruction,
// chosen at load time where the processor has it; the default build stays portable to
// every x86-64 processor, and functions inlined into the copy use the instruction too.
#if defined(__GNUC__) && !defined(__clang__) && defined(__x86_64__) && !defined(__POPCNT__)
#define HOT_POPCNT __attribute__((target_clones("popcnt", "default")))
#else
#define HOT_POPCNT
#endif

inline CellSet cellBit(int c) {
    return CellSet{1} << c;
}
inline int popcount(std::uint64_t x) {
    return __builtin_popcountll(x);
}
inline int lowestBit(std::uint64_t x) {
    return __builtin_ctzll(x);
}

// The position. Breaker's cells are the board minus `free` minus `maker`; they show
// only through the lines they removed from `live`.
struct State {
    CellSet free = 0;
    LineSet live = 0;
    CellSet maker = 0;
    bool breakerToMove = false;
};

inline bool operator==(const State& a, const State& b) {
    return a.free == b.free && a.live == b.live && a.maker == b.maker &&
           a.breakerToMove == b.breakerToMove;
}

// Result of a search call or of a terminal test. `node` is an index into NODES, or
// NODE_UNDECIDED (terminal test reached no verdict) or NODE_CUT (call started after the
// deadline).
struct Res {
    bool breakerWins = false;
    CellSet zone = 0;
    std::int32_t node = -1;
};

constexpr std::int32_t NODE_UNDECIDED = -1;
constexpr std::int32_t NODE_CUT = -2;

// Twin pairs taken out by one reduction; a reduction removes at most 24 pairs.
struct PairList {
    std::array<std::array<std::int32_t, 2>, BOARD_CELLS / 2> items{};
    int count = 0;
    void push(std::int32_t a, std::int32_t b) { items[count++] = {a, b}; }
};

struct Reduced {
    State state;
    CellSet removed = 0;
    PairList pairs;
};

// Line tables, filled by init() and read-only afterwards.
extern std::vector<CellSet> LINES;
extern std::array<LineSet, BOARD_CELLS> CELL_LBITS;
extern std::array<std::vector<std::int32_t>, BOARD_CELLS> CELL_LIDX;

// The LineSet of every line of LINES (the low LINES.size() bits).
LineSet allLines();

// Builds the line tables and writes "lines=<count>" to standard error.
void init();
// Builds the tables without writing anything (tests and tools).
void buildTables();

// Run counters and the deadline (monotonic clock, nanoseconds).
extern std::int64_t DEADLINE;
extern bool timedout;
extern std::int64_t calls;
extern std::int64_t ttHits;
extern std::int64_t pairCalls;
extern std::int64_t pairFound;
extern std::int64_t potentialTerms;
extern std::int64_t reducePairs;
extern std::int64_t domPrunes;
extern std::int64_t rzSkips;

// The memory bound of the search: when the proof tree and the table hold more bytes than
// MEMORY_BOUND, the search stops as it does at the deadline and memoryBoundReached is set.
// The default is half of the machine's physical memory.
extern std::uint64_t MEMORY_BOUND;
extern bool memoryBoundReached;
std::uint64_t defaultMemoryBound();
// Bytes held by NODES, CHILDREN, BLOCKS and TT, counting the table three times over: a
// table that grows holds its old and its twice larger new slots at once.
std::uint64_t searchMemoryBytes();

// Monotonic clock reading in nanoseconds.
std::int64_t monotonicNanos();

// Clears every counter, the timed-out flag, NODES and TT, and sets the deadline to the
// latest representable instant: a fresh run, for tests and tools that run several.
void resetRun();
