// The report line of a search run, as mbsearch prints it and mbprove repeats it: the
// start, the verdict, the counters and the time, in the members of report_fields.h.
#pragma once

#include <cstdint>

#include "counters.h"
#include "report_fields.h"

namespace engine {

// What a run's report states.
struct RunFacts {
    std::int32_t f = 0, g = -1;  // the start: Maker's first cell, Breaker's answer
    bool breaker = false;        // Breaker's win proved
    bool timedout = false;       // a limit stopped the run
    Counters counters;
    std::int64_t tt = 0, nodes = 0;  // table entries and tree nodes held
    double seconds = 0;
};

inline report::Values reportValues(const RunFacts& r) {
    report::Values v;
    v["f"] = r.f;
    v["g"] = r.g;
    v["breaker"] = r.breaker;
    v["timedout"] = r.timedout;
    for (const CounterField& c : COUNTER_FIELDS) v[c.name] = r.counters.*c.member;
    v["tt"] = r.tt;
    v["nodes"] = r.nodes;
    v.seconds = r.seconds;
    return v;
}

}  // namespace engine
