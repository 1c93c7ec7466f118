// The members of mbsearch's report line, written down once: their names, their order and
// their types. mbsearch and mbprove write the line from this table, the tests build their
// expected lines from it, and readers of report files (mbtheorem-report) check every
// member against it.
//
//   {"f":24,"g":-1,"breaker":true,"timedout":false,"calls":4160,...,"seconds":0.215}
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>

namespace report {

// integer: an optional minus sign and digits; boolean: true or false; seconds: the run
// time as printf's %g writes it.
enum class Type { integer, boolean, seconds };

struct Field {
    const char* name;
    Type type;
};

// In the order of the line.
constexpr Field FIELDS[] = {
    {"f", Type::integer},           {"g", Type::integer},
    {"breaker", Type::boolean},     {"timedout", Type::boolean},
    {"calls", Type::integer},       {"tt", Type::integer},
    {"nodes", Type::integer},       {"pairCalls", Type::integer},
    {"pairFound", Type::integer},   {"potentialTerms", Type::integer},
    {"reducePairs", Type::integer}, {"domPrunes", Type::integer},
    {"rzSkips", Type::integer},     {"seconds", Type::seconds},
};
constexpr std::size_t FIELD_COUNT = sizeof FIELDS / sizeof FIELDS[0];

constexpr bool sameName(const char* a, const char* b) {
    while (*a != '\0' && *a == *b) ++a, ++b;
    return *a == *b;
}
// The index of a member in FIELDS, FIELD_COUNT when there is none.
constexpr std::size_t indexOf(const char* name) {
    for (std::size_t i = 0; i < FIELD_COUNT; ++i) {
        if (sameName(FIELDS[i].name, name)) return i;
    }
    return FIELD_COUNT;
}

// The values of one line, indexed as FIELDS: integers and booleans (0 or 1) in `number`,
// the run time in `seconds`.
struct Values {
    std::array<std::int64_t, FIELD_COUNT> number{};
    double seconds = 0;

    std::int64_t& operator[](const char* name) { return number[indexOf(name)]; }
    std::int64_t operator[](const char* name) const { return number[indexOf(name)]; }
};

// The line, without its line feed: every member in the table's order, the seconds with
// the stream's default six significant digits.
inline std::string format(const Values& v) {
    std::ostringstream o;
    for (std::size_t i = 0; i < FIELD_COUNT; ++i) {
        o << (i == 0 ? "{\"" : ",\"") << FIELDS[i].name << "\":";
        switch (FIELDS[i].type) {
            case Type::integer:
                o << v.number[i];
                break;
            case Type::boolean:
                o << (v.number[i] ? "true" : "false");
                break;
            case Type::seconds:
                o << v.seconds;
                break;
        }
    }
    o << "}";
    return o.str();
}

}  // namespace report
