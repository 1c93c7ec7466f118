/*
 * Picks the report out of the prover's output and checks it member by member before the caller
 * sees it. The output is cut into lines and the last one is parsed as JSON; if it merely names
 * Breaker's answer, the line before it is taken instead. The two booleans are required, while
 * another member that is absent leaves its default in the Report.
 */
#include "prover_report.h"

#include <nlohmann/json.hpp>
#include <vector>

namespace split {

namespace {

using nlohmann::json;

// The output's lines, without their line feeds; a last line without one counts too.
std::vector<std::string> linesOf(const std::string& output) {
    std::vector<std::string> lines;
    std::size_t from = 0;
    // "a\n" gives one line, since from is then 2, the size; "a\n\n" gives "a" and an empty line,
    // which readReport then refuses as its last.
    while (from < output.size()) {
        const std::size_t nl = output.find('\n', from);
        const std::size_t to = nl == std::string::npos ? output.size() : nl;
        lines.push_back(output.substr(from, to - from));
        from = to + 1;
    }
    return lines;
}

// The line naming Breaker's answer at the root: exactly "answer" (a name), "cell" (a
// number) and "version" (a string).
bool isAnswerLine(const json& j) {
    if (!j.is_object() || j.size() != 3) return false;
    const auto a = j.find("answer"), c = j.find("cell"), v = j.find("version");
    return a != j.end() && a->is_string() && c != j.end() && c->is_number_integer() &&
           v != j.end() && v->is_string();
}

}  // namespace

bool readReport(const std::string& output, Report& r, std::string& error) {
    std::vector<std::string> lines = linesOf(output);
    if (lines.empty()) {
        error = "the prover printed nothing";
        return false;
    }
    // With false as its third argument parse throws nothing: bad text gives a discarded value,
    // which is not an object.
    json last = json::parse(lines.back(), nullptr, false);
    // An answer line standing alone is kept, and fails below for want of "breaker".
    if (isAnswerLine(last) && lines.size() >= 2) {
        lines.pop_back();
        last = json::parse(lines.back(), nullptr, false);
    }
    if (last.is_discarded() || !last.is_object()) {
        error = "its last line is not a JSON object";
        return false;
    }
    const auto breaker = last.find("breaker"), timedout = last.find("timedout");
    if (breaker == last.end() || !breaker->is_boolean() || timedout == last.end() ||
        !timedout->is_boolean()) {
        error = "its line has no \"breaker\" and \"timedout\" as true or false";
        return false;
    }
    // Filled apart from r, so that r is unchanged whenever this returns false.
    Report got;
    got.breaker = breaker->get<bool>();
    got.timedout = timedout->get<bool>();
    if (const auto c = last.find("calls"); c != last.end()) {
        if (!c->is_number_integer() || c->get<std::int64_t>() < 0) {
            error = "its \"calls\" is not a count";
            return false;
        }
        got.calls = c->get<std::int64_t>();
    }
    if (const auto s = last.find("seconds"); s != last.end()) {
        if (!s->is_number() || s->get<double>() < 0) {
            error = "its \"seconds\" is not a number of seconds";
            return false;
        }
        got.seconds = s->get<double>();
    }
    // What a cut job kept: small whole numbers, the hint a cell of a board of at most 256.
    const struct {
        const char* name;
        int* to;
        int least;
    } small[] = {{"partsKept", &got.partsKept, 0},
                 {"hint", &got.hint, -1},
                 {"hintParts", &got.hintParts, 0}};
    // A negative least marks the cell, whose top is 255; the counts stop at 2^30, so the cast to
    // int cannot overflow.
    for (const auto& m : small) {
        const auto it = last.find(m.name);
        if (it == last.end()) continue;
        if (!it->is_number_integer() || it->get<std::int64_t>() < m.least ||
            it->get<std::int64_t>() > (m.least < 0 ? 255 : 1 << 30)) {
            error = std::string("its \"") + m.name + "\" is not " +
                    (m.least < 0 ? "a cell or -1" : "a count");
            return false;
        }
        *m.to = static_cast<int>(it->get<std::int64_t>());
    }
    r = got;
    return true;
}

}  // namespace split
