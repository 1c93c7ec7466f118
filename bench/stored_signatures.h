// The counters of mbsearch's benchmark starts that finish within their limit: each start's
// report line without "seconds". mbsearch_bench --check compares fresh runs with them, and
// the engine's tests compare the general search's reports with them.
#pragma once

namespace bench {

struct StoredStart {
    int f, g;               // g < 0: Breaker has not answered
    const char* signature;  // the report line without "seconds"
};

inline constexpr StoredStart STORED_STARTS[] = {
    {24, -1,
     R"({"f":24,"g":-1,"breaker":true,"timedout":false,"calls":4160,"tt":4014,"nodes":4019,)"
     R"("pairCalls":3416,"pairFound":1189,"potentialTerms":95,"reducePairs":9034,)"
     R"("domPrunes":17329,"rzSkips":1230})"},
    {24, 31,
     R"({"f":24,"g":31,"breaker":true,"timedout":false,"calls":1471,"tt":1407,"nodes":1425,)"
     R"("pairCalls":1243,"pairFound":441,"potentialTerms":29,"reducePairs":3638,)"
     R"("domPrunes":5575,"rzSkips":503})"},
    {24, 8,
     R"({"f":24,"g":8,"breaker":true,"timedout":false,"calls":30290,"tt":27306,"nodes":27712,)"
     R"("pairCalls":23844,"pairFound":8750,"potentialTerms":95,"reducePairs":66454,)"
     R"("domPrunes":102536,"rzSkips":7912})"},
    {24, 9,
     R"({"f":24,"g":9,"breaker":true,"timedout":false,"calls":92287,"tt":63191,"nodes":80522,)"
     R"("pairCalls":58596,"pairFound":11827,"potentialTerms":771,"reducePairs":152030,)"
     R"("domPrunes":451276,"rzSkips":10804})"},
};

}  // namespace bench
