// Fuzzes mbsearch's argument reading. The input is split at NUL bytes into up to four
// arguments after the program name; parseArgs must either accept them with exactly the
// values that an independent reading gives, or refuse them with a message that names
// the argument at fault, and the deadline of every accepted limit must be well defined.
#include <cerrno>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "cli.h"
#include "expect.h"

namespace {

using engine::deadlineAfter;
using engine::monotonicNanos;
using engine::parseArgs;
using engine::RunArgs;
using fuzz_support::check;

bool isSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}
bool isDigit(char c) {
    return c >= '0' && c <= '9';
}
bool isHexDigit(char c) {
    return isDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}
char lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}
bool startsWithNoCase(const char* s, const char* word) {
    for (; *word; ++s, ++word) {
        if (lower(*s) != *word) return false;
    }
    return true;
}

enum class Outcome { ok, invalid, outOfRange };

// Integer reading: white space, an optional sign, at least one decimal digit; the value
// must fit a signed 32-bit integer. The rest of the text is ignored.
Outcome readInt(const char* s, std::int32_t& out) {
    while (isSpace(*s)) ++s;
    bool negative = false;
    if (*s == '+' || *s == '-') negative = *s++ == '-';
    if (!isDigit(*s)) return Outcome::invalid;
    std::uint64_t magnitude = 0;
    bool huge = false;
    for (; isDigit(*s); ++s) {
        magnitude = magnitude * 10 + static_cast<std::uint64_t>(*s - '0');
        if (magnitude > (std::uint64_t{1} << 40)) huge = true, magnitude = std::uint64_t{1} << 40;
    }
    const std::int64_t v =
        negative ? -static_cast<std::int64_t>(magnitude) : static_cast<std::int64_t>(magnitude);
    if (huge || v < std::numeric_limits<std::int32_t>::min() ||
        v > std::numeric_limits<std::int32_t>::max()) {
        return Outcome::outOfRange;
    }
    out = static_cast<std::int32_t>(v);
    return Outcome::ok;
}

// Length of the number at the start of s in the C library's floating-point notation
// (after white space and a sign): decimal with an optional exponent, hexadecimal with an
// optional binary exponent, "inf", "infinity" or "nan" with an optional "(chars)". Zero
// when there is none.
std::size_t numberLength(const char* start) {
    const char* s = start;
    while (isSpace(*s)) ++s;
    if (*s == '+' || *s == '-') ++s;
    if (startsWithNoCase(s, "infinity")) return static_cast<std::size_t>(s + 8 - start);
    if (startsWithNoCase(s, "inf")) return static_cast<std::size_t>(s + 3 - start);
    if (startsWithNoCase(s, "nan")) {
        s += 3;
        if (*s == '(') {
            const char* p = s + 1;
            while (isDigit(*p) || (lower(*p) >= 'a' && lower(*p) <= 'z') || *p == '_') ++p;
            if (*p == ')') s = p + 1;
        }
        return static_cast<std::size_t>(s - start);
    }
    const bool hex = s[0] == '0' && lower(s[1]) == 'x' &&
                     (isHexDigit(s[2]) || (s[2] == '.' && isHexDigit(s[3])));
    bool (*digit)(char) = isDigit;
    char exponent = 'e';
    if (hex) s += 2, digit = isHexDigit, exponent = 'p';
    const char* mantissa = s;
    while (digit(*s)) ++s;
    bool any = s != mantissa;
    if (*s == '.') {
        const char* fraction = ++s;
        while (digit(*s)) ++s;
        any = any || s != fraction;
    }
    if (!any) return 0;  // no digit at all, a lone point too
    if (lower(*s) == exponent) {
        const char* e = s + 1;
        if (*e == '+' || *e == '-') ++e;
        if (isDigit(*e)) {
            while (isDigit(*e)) ++e;
            s = e;
        }
    }
    return static_cast<std::size_t>(s - start);
}

// Floating-point reading: the number found by numberLength, converted on its own (so
// the text after it cannot matter); out of range when the conversion overflows or
// underflows.
Outcome readDouble(const char* s, double& out) {
    const std::size_t n = numberLength(s);
    if (n == 0) return Outcome::invalid;
    const std::string number(s, n);
    char* end = nullptr;
    errno = 0;
    out = std::strtod(number.c_str(), &end);
    check(end == number.c_str() + n, "the number's length disagrees with the conversion");
    return errno == ERANGE ? Outcome::outOfRange : Outcome::ok;
}

// What parseArgs should do with argv: the values it reads, or the argument that fails.
struct Expected {
    RunArgs args;
    bool ok = true;
    const char* culprit = nullptr;     // text the message names: "cell f", "time limit T", "cell g"
    const char* conversion = nullptr;  // "stoi" or "stod" when a conversion failed, else null
};

Expected expectedReading(int argc, const char* const* argv) {
    Expected e;
    auto refuse = [&e](const char* culprit, const char* conversion) {
        e.ok = false;
        e.culprit = culprit;
        e.conversion = conversion;
        return e;
    };
    if (argc > 1) {
        const Outcome o = readInt(argv[1], e.args.f);
        if (o != Outcome::ok) return refuse("cell f", "stoi");
        if (e.args.f < 0 || e.args.f > 48) return refuse("cell f", nullptr);
    }
    if (argc > 2) {
        const Outcome o = readDouble(argv[2], e.args.limit);
        if (o != Outcome::ok) return refuse("time limit T", "stod");
        if (std::isnan(e.args.limit)) return refuse("time limit T", nullptr);
    }
    if (argc > 3) {
        const Outcome o = readInt(argv[3], e.args.g);
        if (o != Outcome::ok) return refuse("cell g", "stoi");
        if (e.args.g > 48) return refuse("cell g", nullptr);
    }
    return e;
}

bool sameDouble(double a, double b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

void checkDeadline(double limit) {
    constexpr std::int64_t MAX = std::numeric_limits<std::int64_t>::max();
    constexpr std::int64_t MIN = std::numeric_limits<std::int64_t>::min();
    for (const std::int64_t now : {std::int64_t{0}, monotonicNanos(), MAX - 5, MIN + 5}) {
        const std::int64_t d = deadlineAfter(now, limit);
        if (limit > 0) check(d >= now, "a positive limit gives an earlier deadline");
        if (limit < 0) check(d <= now, "a negative limit gives a later deadline");
        if (limit == 0) check(d == now, "a zero limit moves the deadline");
        if (std::isinf(limit)) check(d == (limit > 0 ? MAX : MIN), "an infinite limit is capped");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Up to four arguments: the fourth must be ignored.
    std::vector<std::string> parts(1);
    for (std::size_t i = 0; i < size; ++i) {
        if (data[i] != 0) {
            parts.back().push_back(static_cast<char>(data[i]));
        } else if (parts.size() < 4) {
            parts.emplace_back();
        } else {
            break;
        }
    }
    if (size == 0) parts.clear();
    std::vector<const char*> argv{"mbsearch"};
    for (const std::string& p : parts) argv.push_back(p.c_str());
    argv.push_back(nullptr);
    const int argc = static_cast<int>(argv.size()) - 1;

    const Expected want = expectedReading(argc, argv.data());
    RunArgs got;
    got.f = 99;  // parseArgs must set every value, defaults included
    got.limit = -7.0;
    got.g = 99;
    std::string error;
    const bool ok = parseArgs(argc, argv.data(), got, error);

    check(ok == want.ok, ok ? "accepted arguments that must be refused"
                            : "refused arguments that must be accepted");
    if (ok) {
        check(error.empty(), "an accepted reading leaves a message");
        check(got.f == want.args.f, "wrong f");
        check(sameDouble(got.limit, want.args.limit), "wrong time limit");
        check(got.g == want.args.g, "wrong g");
        check(got.f >= 0 && got.f <= 48 && got.g <= 48 && !std::isnan(got.limit),
              "accepted values off the board");
        checkDeadline(got.limit);
        static const engine::LineTables<1> tables(board::standard7x7());
        (void)engine::startState(tables, got);
    } else {
        check(!error.empty(), "a refusal without a message");
        check(error.find(want.culprit) != std::string::npos,
              "the message does not name the argument at fault");
        if (want.conversion) {
            check(error.find(want.conversion) != std::string::npos,
                  "the message does not name the failed conversion");
        }
    }
    return 0;
}
