/*
 * Derives a default memory bound from the machine, adds up what the search's stores reserve, and
 * puts the run's globals back to their starting values.
 */
#include <unistd.h>

#include <limits>

#include "core.h"
#include "nodes.h"
#include "tt.h"

std::uint64_t MEMORY_BOUND = defaultMemoryBound();
bool memoryBoundReached = false;

// Half of physical memory: 4194304 pages of 4096 bytes (16 GiB) give 8 GiB.
std::uint64_t defaultMemoryBound() {
    const long pages = sysconf(_SC_PHYS_PAGES);
    const long pageSize = sysconf(_SC_PAGE_SIZE);
    if (pages <= 0 || pageSize <= 0) return std::uint64_t{4} << 30;  // unknown: 4 GiB
    return static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(pageSize) / 2;
}

std::uint64_t searchMemoryBytes() {
    return NODES.bytesReserved() + CHILDREN.bytesReserved() + BLOCKS.bytesReserved() +
           3 * static_cast<std::uint64_t>(TT.bytesReserved());
}

// Leaves MEMORY_BOUND alone, so a changed bound carries over into the next run.
void resetRun() {
    memoryBoundReached = false;
    DEADLINE = std::numeric_limits<std::int64_t>::max();
    timedout = false;
    calls = ttHits = pairCalls = pairFound = potentialTerms = reducePairs = domPrunes = rzSkips = 0;
    clearNodes();
    TT.clear();
}
