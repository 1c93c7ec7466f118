// Command-line options of kinrow: "--size", "--k" and "--json-out", each with a value.
#ifndef KINROW_OPTIONS_H
#define KINROW_OPTIONS_H

#include <cstdint>
#include <string>
#include <vector>

namespace kinrow {

struct Options {
    int32_t n = 4;
    int32_t k = 4;
    std::string json_out;  // empty: no file
};

// Outcome of reading the arguments: on failure `bad_argument` holds the argument found in
// a name position that is not an option name or that has no value after it.
struct ParsedOptions {
    bool ok = true;
    Options options;
    std::string bad_argument;
};

// Reads a decimal integer as strtoll does (leading white space, optional sign, digits up to
// the first non-digit, no digits giving 0, saturation at the 64-bit limits) and keeps the
// low 32 bits of the result as a signed number.
int32_t read_integer(const char* text);

// Reads name/value pairs; the last occurrence of an option wins.
ParsedOptions parse_options(const std::vector<std::string>& args);

}  // namespace kinrow

#endif  // KINROW_OPTIONS_H
