// The unit tests drive one search of the engine on the 7x7 board with lines of five, the
// test program's own, made on first use. This header gives that search's members, and the
// engine's 7x7 instances of its types, the names the tests use, so that a test reads as
// the search's code does: NODES, TT, BF, calls, moveList(s), ... Tests that need searches
// of their own make them (engine::Search7x7).
#pragma once

#include <cstdint>
#include <vector>

#include "cli.h"
#include "lines.h"
#include "search.h"

namespace mbsearch_test {
// The one search shared by the whole test program, built on the first call. Because the pointer is
// a function-local static, the references below can bind to the search's members during static
// initialisation: whichever is initialised first builds it. It is never deleted, so those
// references stay valid until the program ends. Tests therefore share its state and have to reset
// it between runs.
inline engine::Search7x7& search() {
    static engine::Search7x7* const s =
        new engine::Search7x7(board::standard7x7(), engine::ZoneRule::childZones);
    return *s;
}
}  // namespace mbsearch_test

using engine::ALL_CELLS_ZONE;
using engine::Block;
using engine::BlockList;
using engine::cellBit;
using engine::CellSet;
using engine::ChildEntry;
using engine::childEntry;
using engine::childMove;
using engine::childNode;
using engine::deadlineAfter;
using engine::defaultMemoryBound;
using engine::EXIT_BAD_ARGUMENT;
using engine::EXIT_OUT_OF_MEMORY;
using engine::EXIT_OUTPUT_FAILED;
using engine::KH;
using engine::Kind;
using engine::kindText;
using engine::lowestBit;
using engine::monotonicNanos;
using engine::MoveList;
using engine::NODE_BREAKER_TO_MOVE;
using engine::NODE_CUT;
using engine::NODE_OR_KEY;
using engine::NODE_PROVED;
using engine::NODE_UNDECIDED;
using engine::PAIRING_BUDGET;
using engine::PairList;
using engine::parseArgs;
using engine::popcount;
using engine::Res;
using engine::RunArgs;
using engine::RunOutcome;
using LineSet = std::uint64_t;
using State = engine::State<1>;
using Node = engine::Node<1>;
using Key = engine::Key<1>;
using Reduced = engine::Reduced<1>;
using TransTable = engine::TransTable<1>;
using BlockFinder = engine::BlockFinder<1, 5>;
using PairingExistence = engine::PairingExistence<1>;
using LineTally = engine::LineTally<1, 5>;
using NodeArray = engine::NodeArray<1>;

constexpr int BOARD_SIDE = 7;
constexpr int BOARD_CELLS = 49;
// Bits 0 to 48, one for each cell. The shift starts from CellSet{1} because a plain int is too
// narrow for a shift by 49.
constexpr CellSet BOARD_MASK = (CellSet{1} << BOARD_CELLS) - 1;
// A live line with k Maker cells weighs 2^k, so 32 = 2^5 is the weight of a completed line of
// five. The terminal tests expect a Breaker win at a potential of 31 with Breaker to move, and no
// decision at 32.
constexpr std::int32_t POTENTIAL_THRESHOLD = 32;

// The search's tables, tree, table, finder, counters and limits.
inline const std::vector<CellSet>& LINES = mbsearch_test::search().tables.LINES;
// Indexed by cell, giving the set of lines through it. A Breaker move on c therefore leaves live &
// ~CELL_LBITS[c], and a free cell with (live & CELL_LBITS[c]) == 0 is dead.
inline const auto& CELL_LBITS = mbsearch_test::search().tables.CELL_LBITS;
inline const auto& CELL_LIDX = mbsearch_test::search().tables.CELL_LIDX;
inline NodeArray& NODES = mbsearch_test::search().NODES;
inline engine::ChildArray& CHILDREN = mbsearch_test::search().CHILDREN;
inline engine::BlockArray& BLOCKS = mbsearch_test::search().BLOCKS;
inline TransTable& TT = mbsearch_test::search().TT;
inline BlockFinder& BF = mbsearch_test::search().BF;
// The counters are references to running totals. A test either calls resetRun first or compares a
// value before and after, as the reduction tests do with reducePairs.
inline std::int64_t& calls = mbsearch_test::search().counters.calls;
inline std::int64_t& ttHits = mbsearch_test::search().counters.ttHits;
inline std::int64_t& pairCalls = mbsearch_test::search().counters.pairCalls;
inline std::int64_t& pairFound = mbsearch_test::search().counters.pairFound;
inline std::int64_t& potentialTerms = mbsearch_test::search().counters.potentialTerms;
inline std::int64_t& reducePairs = mbsearch_test::search().counters.reducePairs;
inline std::int64_t& domPrunes = mbsearch_test::search().counters.domPrunes;
inline std::int64_t& rzSkips = mbsearch_test::search().counters.rzSkips;
// An absolute time on the monotonicNanos clock, not a duration: monotonicNanos() + 2'000'000
// allows 2 ms. The deadline test sets it after resetRun.
inline std::int64_t& DEADLINE = mbsearch_test::search().DEADLINE;
// Once this is true, breakerWins == false no longer means that Maker wins, since the search may
// have stopped before finding a proof.
inline bool& timedout = mbsearch_test::search().timedout;
inline bool& memoryBoundReached = mbsearch_test::search().memoryBoundReached;
inline std::uint64_t& MEMORY_BOUND = mbsearch_test::search().ownBudget.bound;

// The search's operations.
inline void buildTables() {}  // the search builds its tables when it is made
// Each row and each column holds 3 lines of five, which makes 42, and the diagonals add 18. The 60
// lines fit in the 64 bits of a LineSet.
inline LineSet allLines() {
    return mbsearch_test::search().tables.allLines();
}
inline void resetRun() {
    mbsearch_test::search().resetRun();
}
inline std::uint64_t searchMemoryBytes() {
    return mbsearch_test::search().searchMemoryBytes();
}
// For positions with Breaker to move; the tests choose between this and makerSearch by
// s.breakerToMove. The result's node is an index into NODES, or NODE_CUT if the deadline cut the
// call.
inline Res breakerSearch(State s) {
    return mbsearch_test::search().breakerSearch(s);
}
inline Res makerSearch(State s) {
    return mbsearch_test::search().makerSearch(s);
}
// The side to move is taken from makerToMove, even where s.breakerToMove disagrees. An undecided
// position gives node -1.
inline Res terminalCheck(State s, bool makerToMove, CellSet baseZone) {
    return mbsearch_test::search().terminalCheck(s, makerToMove, baseZone);
}
inline Reduced reduceState(State s) {
    return mbsearch_test::search().reduceState(s);
}
// The order matters: the tree walk replays it to check which moves a node tried and where it
// stopped.
inline MoveList moveList(State s) {
    return mbsearch_test::search().moveList(s);
}
inline std::int32_t newNode(const State& s, Kind kind) {
    return mbsearch_test::search().newNode(s, kind);
}
inline void setChildren(std::int32_t i, const ChildEntry* entries, int n) {
    mbsearch_test::search().setChildren(i, entries, n);
}
inline void setBlocks(std::int32_t i, const Block* blocks, int n) {
    mbsearch_test::search().setBlocks(i, blocks, n);
}
// Null for a terminal node. For an inner node, n.count entries in the order the moves were tried.
inline const ChildEntry* childrenOf(const Node& n) {
    return mbsearch_test::search().childrenOf(n);
}
// Null unless the node is a pairing terminal; n.count is then the number of blocks, the same field
// that counts children in inner nodes.
inline const Block* blocksOf(const Node& n) {
    return mbsearch_test::search().blocksOf(n);
}
inline void clearNodes() {
    mbsearch_test::search().clearNodes();
}
inline bool makerWin(CellSet maker, LineSet live) {
    return engine::makerWin(mbsearch_test::search().tables, maker, live);
}
inline std::int32_t potential(CellSet maker, LineSet live) {
    return engine::potential<5>(mbsearch_test::search().tables, maker, live);
}
inline std::int32_t cellPotential(std::int32_t c, CellSet maker, LineSet live) {
    return engine::cellPotential<5>(mbsearch_test::search().tables, c, maker, live);
}
inline State startState(const RunArgs& args) {
    return engine::startState(mbsearch_test::search().tables, args);
}
inline std::string reportLine(const RunArgs& args, const Res& root, double seconds) {
    return engine::reportLine(mbsearch_test::search(), args, root, seconds);
}
inline RunOutcome runSearch(const RunArgs& args, const char* program) {
    return engine::runSearch(mbsearch_test::search(), args, program);
}
inline bool writeReport(const RunArgs& args, const RunOutcome& outcome, const char* program) {
    return engine::writeReport(mbsearch_test::search(), args, outcome, program);
}
inline int runMain(int argc, const char* const* argv) {
    return engine::runMain(argc, argv, mbsearch_test::search());
}
// mbsearch's first output, "lines=60" on standard error.
inline void init() {
    engine::announceLines(mbsearch_test::search());
}
