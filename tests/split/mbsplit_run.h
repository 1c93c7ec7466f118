// What the end-to-end tests of mbsplit share: running the built program as a user would
// (standard input from /dev/null), and reading its summary line.
#pragma once

#include <string>
#include <vector>

#include "support/run_program.h"

namespace split_test {

using Args = std::vector<std::string>;

inline test_support::ProgramRun mbsplit(const Args& a) {
    test_support::RunSettings s;
    s.stdinFromNull = true;
    return test_support::runProgram(MBSPLIT_BIN, a, s);
}

// The number after "key": in the summary line; -1 when absent.
inline long long member(const std::string& line, const std::string& key) {
    const std::size_t at = line.find("\"" + key + "\":");
    return at == std::string::npos ? -1 : std::stoll(line.substr(at + key.size() + 3));
}

inline bool has(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

}  // namespace split_test
