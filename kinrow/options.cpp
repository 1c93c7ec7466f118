/*
 * Turns the argument list into an Options record, stopping at the first bad name or missing value.
 * Range checks on the numbers are left to the Solver constructor.
 */
#include "options.h"

#include <cstdlib>

namespace kinrow {

int32_t read_integer(const char* text) {
    const long long wide = std::strtoll(text, nullptr, 10);
    // Narrow through unsigned arithmetic, which is defined for every value.
    const uint32_t low = static_cast<uint32_t>(static_cast<unsigned long long>(wide));
    if (low <= 0x7fffffffu) return static_cast<int32_t>(low);
    // For low = 0xffffffff, ~low is 0 and the result is -1; for 0x80000000 it is -2147483647 - 1,
    // so no step overflows.
    return -static_cast<int32_t>(~low) - 1;
}

ParsedOptions parse_options(const std::vector<std::string>& args) {
    ParsedOptions parsed;
    for (size_t i = 0; i < args.size(); i += 2) {
        const std::string& name = args[i];
        const bool known = name == "--size" || name == "--k" || name == "--json-out";
        // The next argument counts as the value whatever it looks like: "--size --k" reads "--k"
        // as 0.
        if (!known || i + 1 >= args.size()) {
            parsed.ok = false;
            parsed.bad_argument = name;
            return parsed;
        }
        const std::string& value = args[i + 1];
        if (name == "--size") {
            parsed.options.n = read_integer(value.c_str());
        } else if (name == "--k") {
            parsed.options.k = read_integer(value.c_str());
        } else {
            parsed.options.json_out = value;
        }
    }
    return parsed;
}

}  // namespace kinrow
