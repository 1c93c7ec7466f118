#include "prover_report.h"

#include <cstdlib>

namespace split {

namespace {

// The value after "key": in `line`, or npos.
std::size_t valueAt(const std::string& line, const char* key) {
    const std::string k = std::string("\"") + key + "\":";
    const std::size_t at = line.find(k);
    return at == std::string::npos ? at : at + k.size();
}

bool boolean(const std::string& line, const char* key, bool& v) {
    const std::size_t at = valueAt(line, key);
    if (at == std::string::npos) return false;
    if (line.compare(at, 4, "true") == 0) {
        v = true;
        return true;
    }
    if (line.compare(at, 5, "false") == 0) {
        v = false;
        return true;
    }
    return false;
}

}  // namespace

bool readReport(const std::string& output, Report& r) {
    std::size_t end = output.size();
    while (end > 0) {
        const std::size_t start = output.rfind('\n', end - 1);
        const std::size_t from = start == std::string::npos ? 0 : start + 1;
        const std::string line = output.substr(from, end - from);
        Report got;
        if (boolean(line, "breaker", got.breaker) && boolean(line, "timedout", got.timedout)) {
            const std::size_t c = valueAt(line, "calls"), s = valueAt(line, "seconds");
            if (c != std::string::npos) got.calls = std::strtoll(line.c_str() + c, nullptr, 10);
            if (s != std::string::npos) got.seconds = std::strtod(line.c_str() + s, nullptr);
            r = got;
            return true;
        }
        if (start == std::string::npos) break;
        end = start;
    }
    return false;
}

}  // namespace split
