// What a fuzz target does with an expectation its input broke: says which on standard
// error and aborts, so that libFuzzer keeps the input as a crash.
#pragma once

#include <cstdio>
#include <cstdlib>

namespace fuzz_support {

[[noreturn]] inline void fail(const char* what) {
    std::fprintf(stderr, "expectation broken: %s\n", what);
    std::abort();
}

inline void check(bool ok, const char* what) {
    if (!ok) fail(what);
}

}  // namespace fuzz_support
