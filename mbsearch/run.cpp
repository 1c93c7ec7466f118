#include <limits>

#include "core.h"
#include "nodes.h"
#include "tt.h"

void resetRun() {
    DEADLINE = std::numeric_limits<std::int64_t>::max();
    timedout = false;
    calls = ttHits = pairCalls = pairFound = potentialTerms = reducePairs = domPrunes = rzSkips = 0;
    clearNodes();
    TT.clear();
}
