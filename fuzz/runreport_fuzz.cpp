// Fuzzes the run-report reader of mbtheorem-report (theorem/runreport.h) with whole
// files. Every input must be read without reading outside it; a refusal must say why and
// where; an accepted report must hold only values a run on a first cell can give, and the
// same values written back in mbsearch's layout must read back to themselves.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "expect.h"
#include "runreport.h"

namespace {

using fuzz_support::check;

std::string reportLine(const RunReport& r) {
    char seconds[64];
    std::snprintf(seconds, sizeof seconds, "%.17g", r.seconds);
    const auto n = [](std::int64_t v) { return std::to_string(v); };
    return "{\"f\":" + std::to_string(r.f) + ",\"g\":" + std::to_string(r.g) +
           ",\"breaker\":" + (r.breaker ? "true" : "false") +
           ",\"timedout\":" + (r.timedout ? "true" : "false") + ",\"calls\":" + n(r.calls) +
           ",\"tt\":" + n(r.tt) + ",\"nodes\":" + n(r.nodes) + ",\"pairCalls\":" + n(r.pairCalls) +
           ",\"pairFound\":" + n(r.pairFound) + ",\"potentialTerms\":" + n(r.potentialTerms) +
           ",\"reducePairs\":" + n(r.reducePairs) + ",\"domPrunes\":" + n(r.domPrunes) +
           ",\"rzSkips\":" + n(r.rzSkips) + ",\"seconds\":" + seconds + "}\n";
}

bool same(const RunReport& a, const RunReport& b) {
    return a.f == b.f && a.g == b.g && a.breaker == b.breaker && a.timedout == b.timedout &&
           a.calls == b.calls && a.tt == b.tt && a.nodes == b.nodes && a.pairCalls == b.pairCalls &&
           a.pairFound == b.pairFound && a.potentialTerms == b.potentialTerms &&
           a.reducePairs == b.reducePairs && a.domPrunes == b.domPrunes && a.rzSkips == b.rzSkips &&
           a.seconds == b.seconds;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    RunReport r;
    std::string error;
    if (!parseRunReport(text, r, error)) {
        check(!error.empty(), "a refusal without a reason");
        return 0;
    }
    check(error.empty(), "an accepted report leaves a message");
    check(!text.empty() && text.back() == '\n', "accepted without its line feed");
    check(r.f >= 0 && r.f < 49 && r.g == -1, "accepted a start no first-cell run reports");
    for (const std::int64_t v : {r.calls, r.tt, r.nodes, r.pairCalls, r.pairFound, r.potentialTerms,
                                 r.reducePairs, r.domPrunes, r.rzSkips}) {
        check(v >= 0, "accepted a negative counter");
    }
    check(std::isfinite(r.seconds) && r.seconds >= 0, "accepted a time that is no time");
    RunReport back;
    check(parseRunReport(reportLine(r), back, error), "the values written back are refused");
    check(same(r, back), "the values written back read differently");
    return 0;
}
