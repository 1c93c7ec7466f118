// The counters of one search run: one record, owned by the search, that its pieces
// count into and the report reads.
#pragma once

#include <cstdint>

#include "report_fields.h"

namespace engine {

struct Counters {
    std::int64_t calls = 0;           // search calls that passed the deadline test
    std::int64_t ttHits = 0;          // table lookups that hit
    std::int64_t pairCalls = 0;       // pairing-finder calls
    std::int64_t pairFound = 0;       // ... that found a pairing
    std::int64_t potentialTerms = 0;  // Breaker wins by the potential
    std::int64_t reducePairs = 0;     // twin pairs taken out by reductions
    std::int64_t domPrunes = 0;       // dominated moves dropped
    std::int64_t rzSkips = 0;         // Maker moves skipped outside a refutation's zone
};

// The counters that the report shows, each under the report member of its name.
struct CounterField {
    const char* name;
    std::int64_t Counters::*member;
};
constexpr CounterField COUNTER_FIELDS[] = {
    {"calls", &Counters::calls},
    {"pairCalls", &Counters::pairCalls},
    {"pairFound", &Counters::pairFound},
    {"potentialTerms", &Counters::potentialTerms},
    {"reducePairs", &Counters::reducePairs},
    {"domPrunes", &Counters::domPrunes},
    {"rzSkips", &Counters::rzSkips},
};

constexpr bool countersAreReported() {
    for (const CounterField& c : COUNTER_FIELDS) {
        if (report::indexOf(c.name) == report::FIELD_COUNT) return false;
    }
    return true;
}
static_assert(countersAreReported(), "every reported counter is a member of the report");

}  // namespace engine
