// Fuzzes kinrow's option reading. The input is split at NUL bytes into up to sixteen
// arguments; parse_options must give exactly what an independent reading gives (the
// values, or the first bad argument in a name position), and building the solver from
// the values read must refuse every board and line length outside the rules with the
// right message, whatever 32-bit value they hold.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "expect.h"
#include "options.h"
#include "solver.h"

namespace {

using fuzz_support::check;

bool isSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// White space, an optional sign, decimal digits up to the first other character (none:
// 0); a magnitude beyond the 64-bit range is held at the limit of its sign; the result is
// the low 32 bits of that 64-bit value, as a two's-complement number.
std::int32_t readValue(const std::string& text) {
    const char* s = text.c_str();
    while (isSpace(*s)) ++s;
    bool negative = false;
    if (*s == '+' || *s == '-') negative = *s++ == '-';
    const std::uint64_t limit = negative ? std::uint64_t{1} << 63 : (std::uint64_t{1} << 63) - 1;
    std::uint64_t magnitude = 0;
    for (; *s >= '0' && *s <= '9'; ++s) {
        const std::uint64_t digit = static_cast<std::uint64_t>(*s - '0');
        magnitude = magnitude > (limit - digit) / 10 ? limit : magnitude * 10 + digit;
    }
    const std::uint64_t bits = negative ? ~magnitude + 1 : magnitude;  // two's complement
    const std::uint32_t low = static_cast<std::uint32_t>(bits);
    std::int32_t value;
    std::memcpy(&value, &low, sizeof value);
    return value;
}

kinrow::ParsedOptions expectedReading(const std::vector<std::string>& args) {
    kinrow::ParsedOptions p;
    for (std::size_t i = 0; i < args.size(); i += 2) {
        const std::string& name = args[i];
        if (i + 1 == args.size() || (name != "--size" && name != "--k" && name != "--json-out")) {
            p.ok = false;
            p.bad_argument = name;
            return p;
        }
        if (name == "--size") p.options.n = readValue(args[i + 1]);
        if (name == "--k") p.options.k = readValue(args[i + 1]);
        if (name == "--json-out") p.options.json_out = args[i + 1];
    }
    return p;
}

// The solver's verdict on n and k: null when it must accept them, else its message.
const char* rulesError(std::int32_t n, std::int32_t k) {
    if (n < 1 || n > 4) return "exact ternary tablebase currently supports 1 <= n <= 4";
    if (k < 1 || k > n) return "k must satisfy 1 <= k <= n";
    return nullptr;
}

void checkSolver(std::int32_t n, std::int32_t k) {
    const char* want = rulesError(n, k);
    if (!want && n == 4) return;  // the 4x4 tables take 82 MB: too slow per input
    try {
        const kinrow::Solver solver(n, k);
        check(want == nullptr, "the solver accepted rules it must refuse");
        std::int32_t capacity = 1;
        for (int i = 0; i < n * n; ++i) capacity *= 3;
        check(solver.n() == n && solver.k() == k && solver.capacity() == capacity,
              "the solver holds other rules than it was given");
    } catch (const std::invalid_argument& e) {
        check(want != nullptr, "the solver refused valid rules");
        check(std::strcmp(e.what(), want) == 0, "the solver's message is not the rule's");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::vector<std::string> args;
    if (size > 0) args.emplace_back();
    for (std::size_t i = 0; i < size; ++i) {
        if (data[i] != 0) {
            args.back().push_back(static_cast<char>(data[i]));
        } else if (args.size() < 16) {
            args.emplace_back();
        } else {
            break;
        }
    }

    const kinrow::ParsedOptions want = expectedReading(args);
    const kinrow::ParsedOptions got = kinrow::parse_options(args);
    check(got.ok == want.ok, got.ok ? "accepted a bad argument" : "refused good arguments");
    if (!got.ok) {
        check(got.bad_argument == want.bad_argument, "named the wrong bad argument");
        return 0;
    }
    check(got.options.n == want.options.n, "wrong --size");
    check(got.options.k == want.options.k, "wrong --k");
    check(got.options.json_out == want.options.json_out, "wrong --json-out");
    for (std::size_t i = 1; i < args.size(); i += 2) {
        check(kinrow::read_integer(args[i].c_str()) == readValue(args[i]), "wrong number");
    }
    checkSolver(got.options.n, got.options.k);
    return 0;
}
