// One run's report: the JSON line that `mbsearch f T` prints on standard output.
//
//   {"f":24,"g":-1,"breaker":true,"timedout":false,"calls":4160,"tt":4014,...,"seconds":0.215}
//
// The reader is strict: one flat JSON object on one line, ended by a line feed and
// followed by nothing; exactly the fourteen members mbsearch writes, each once and of
// its type (integers without fraction or exponent, the two words true and false, a
// number for the seconds). Anything else is a damaged or foreign file and is refused,
// since a verdict read from it could not be trusted.
#pragma once

#include <cstdint>
#include <string>

struct RunReport {
    int f = 0;
    int g = -1;
    bool breaker = false;
    bool timedout = false;
    std::int64_t calls = 0;
    std::int64_t tt = 0;
    std::int64_t nodes = 0;
    std::int64_t pairCalls = 0;
    std::int64_t pairFound = 0;
    std::int64_t potentialTerms = 0;
    std::int64_t reducePairs = 0;
    std::int64_t domPrunes = 0;
    std::int64_t rzSkips = 0;
    double seconds = 0.0;
};

// Reads the whole content of a report file. On failure: false, and `error` says what is
// wrong and where (a character offset into the text).
bool parseRunReport(const std::string& text, RunReport& out, std::string& error);
