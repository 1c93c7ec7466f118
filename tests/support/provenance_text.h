// What the toolset's programs record in the proof files they write, as the tests expect
// it: mbcheck's report ends with the member "writer", and the file grows by the
// provenance block (a 4-byte length and the text).
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "version.h"

namespace test_support {

// The first line of the provenance of a file written by `program`.
inline std::string writerOf(const std::string& program = "mbprove") {
    return program + " " + toolset::VERSION_LONG;
}

// mbcheck's JSON line `line` (ending in "}\n") with "writer" last.
inline std::string withWriter(std::string line, const std::string& writer = writerOf()) {
    line.insert(line.rfind('}'), ",\"writer\":\"" + writer + "\"");
    return line;
}

// The bytes the provenance block of mbprove run with `args` adds to its file. An argument
// that holds a space or another character a shell reads is written in single quotes (no
// argument here holds a quote itself).
inline std::size_t mbproveBlockBytes(const std::vector<std::string>& args) {
    std::string text = writerOf() + "\nmbprove";
    for (const std::string& a : args) {
        bool plain = !a.empty();
        for (const char c : a) {
            plain = plain &&
                    ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                     std::string("_-+./:=,@%").find(c) != std::string::npos);
        }
        text += plain ? " " + a : " '" + a + "'";
    }
    return 4 + text.size();
}

// mbprove's message "... N bytes, written to ..." in `err` with N grown by `added`.
inline std::string grownBytes(std::string err, std::size_t added) {
    const std::size_t end = err.find(" bytes, written to");
    if (end == std::string::npos) return err;
    std::size_t begin = end;
    while (begin > 0 && err[begin - 1] >= '0' && err[begin - 1] <= '9') --begin;
    const std::size_t n = std::stoull(err.substr(begin, end - begin));
    return err.replace(begin, end - begin, std::to_string(n + added));
}

}  // namespace test_support
