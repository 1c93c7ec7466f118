#include "runreport.h"

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <map>

namespace {

enum class Kind { Integer, Boolean, Number };

// f and g are ints in the record; they go through this table as 64-bit values and are
// range-checked afterwards.
struct Scratch {
    std::int64_t f = 0;
    std::int64_t g = 0;
};

class Reader {
  public:
    explicit Reader(const std::string& text) : s_(text) {}

    bool fail(const std::string& what) {
        if (error_.empty()) error_ = what + " at offset " + std::to_string(pos_);
        return false;
    }
    const std::string& error() const { return error_; }

    bool expect(char ch) {
        if (pos_ < s_.size() && s_[pos_] == ch) {
            ++pos_;
            return true;
        }
        return fail(std::string("expected '") + ch + "'");
    }
    void skipBlanks() {
        while (pos_ < s_.size() && (s_[pos_] == ' ' || s_[pos_] == '\t')) ++pos_;
    }
    bool peek(char ch) const { return pos_ < s_.size() && s_[pos_] == ch; }
    bool atEnd() const { return pos_ == s_.size(); }
    std::size_t pos() const { return pos_; }

    // A key: a double-quoted run of letters (the report's keys need nothing else).
    bool key(std::string& out) {
        if (!expect('"')) return false;
        const std::size_t start = pos_;
        while (pos_ < s_.size() && std::isalpha(static_cast<unsigned char>(s_[pos_]))) ++pos_;
        if (pos_ == start) return fail("expected a member name");
        out = s_.substr(start, pos_ - start);
        return expect('"');
    }

    // The text of a JSON number: -?(0|[1-9][0-9]*)(.[0-9]+)?([eE][+-]?[0-9]+)?
    bool numberText(std::string& out, bool& integral) {
        const std::size_t start = pos_;
        integral = true;
        if (peek('-')) ++pos_;
        if (peek('0')) {
            ++pos_;
        } else if (!digits()) {
            return fail("expected a number");
        }
        if (peek('.')) {
            ++pos_;
            integral = false;
            if (!digits()) return fail("expected digits after the decimal point");
        }
        if (peek('e') || peek('E')) {
            ++pos_;
            integral = false;
            if (peek('+') || peek('-')) ++pos_;
            if (!digits()) return fail("expected digits in the exponent");
        }
        out = s_.substr(start, pos_ - start);
        return true;
    }

    bool word(bool& out) {
        if (s_.compare(pos_, 4, "true") == 0) {
            pos_ += 4;
            out = true;
            return true;
        }
        if (s_.compare(pos_, 5, "false") == 0) {
            pos_ += 5;
            out = false;
            return true;
        }
        return fail("expected true or false");
    }

  private:
    bool digits() {
        const std::size_t start = pos_;
        while (pos_ < s_.size() && s_[pos_] >= '0' && s_[pos_] <= '9') ++pos_;
        return pos_ > start;
    }

    const std::string& s_;
    std::size_t pos_ = 0;
    std::string error_;
};

}  // namespace

bool parseRunReport(const std::string& text, RunReport& out, std::string& error) {
    RunReport r;
    Scratch scratch;
    // Every member of the line and where its value goes; f and g are read into the
    // scratch pair, the seconds into r.seconds.
    struct Member {
        Kind kind;
        std::int64_t* integer;
        bool* boolean;
    };
    const std::map<std::string, Member> members = {
        {"f", {Kind::Integer, &scratch.f, nullptr}},
        {"g", {Kind::Integer, &scratch.g, nullptr}},
        {"breaker", {Kind::Boolean, nullptr, &r.breaker}},
        {"timedout", {Kind::Boolean, nullptr, &r.timedout}},
        {"calls", {Kind::Integer, &r.calls, nullptr}},
        {"tt", {Kind::Integer, &r.tt, nullptr}},
        {"nodes", {Kind::Integer, &r.nodes, nullptr}},
        {"pairCalls", {Kind::Integer, &r.pairCalls, nullptr}},
        {"pairFound", {Kind::Integer, &r.pairFound, nullptr}},
        {"potentialTerms", {Kind::Integer, &r.potentialTerms, nullptr}},
        {"reducePairs", {Kind::Integer, &r.reducePairs, nullptr}},
        {"domPrunes", {Kind::Integer, &r.domPrunes, nullptr}},
        {"rzSkips", {Kind::Integer, &r.rzSkips, nullptr}},
        {"seconds", {Kind::Number, nullptr, nullptr}},
    };

    Reader in(text);
    std::map<std::string, bool> seen;
    auto done = [&](bool ok) {
        if (!ok) error = in.error();
        return ok;
    };
    in.skipBlanks();
    if (!in.expect('{')) return done(false);
    in.skipBlanks();
    if (in.peek('}')) return done(in.fail("empty object"));
    for (;;) {
        in.skipBlanks();
        const std::size_t keyAt = in.pos();
        std::string name;
        if (!in.key(name)) return done(false);
        const auto member = members.find(name);
        if (member == members.end()) {
            error = "unknown member \"" + name + "\" at offset " + std::to_string(keyAt);
            return false;
        }
        if (seen[name]) {
            error = "member \"" + name + "\" given twice at offset " + std::to_string(keyAt);
            return false;
        }
        seen[name] = true;
        in.skipBlanks();
        if (!in.expect(':')) return done(false);
        in.skipBlanks();
        const std::size_t valueAt = in.pos();
        auto badValue = [&](const std::string& what) {
            error = "member \"" + name + "\": " + what + " at offset " + std::to_string(valueAt);
            return false;
        };
        const Member& m = member->second;
        if (m.kind == Kind::Boolean) {
            if (!in.word(*m.boolean)) return done(false);
        } else {
            std::string number;
            bool integral = false;
            if (!in.numberText(number, integral)) return done(false);
            if (m.kind == Kind::Integer) {
                if (!integral) return badValue("expected an integer, got " + number);
                errno = 0;
                char* end = nullptr;
                const long long v = std::strtoll(number.c_str(), &end, 10);
                if (errno == ERANGE) return badValue("integer out of range");
                *m.integer = v;
            } else {
                errno = 0;
                char* end = nullptr;
                const double v = std::strtod(number.c_str(), &end);
                if (errno == ERANGE || !std::isfinite(v)) return badValue("number out of range");
                r.seconds = v;
            }
        }
        in.skipBlanks();
        if (in.peek(',')) {
            in.expect(',');
            continue;
        }
        if (!in.peek('}')) return done(in.fail("expected ',' or '}'"));
        in.expect('}');
        break;
    }
    if (!in.expect('\n')) return done(false);
    if (!in.atEnd()) return done(in.fail("text after the report line"));
    for (const auto& k : members) {
        if (!seen[k.first]) {
            error = "member \"" + k.first + "\" missing";
            return false;
        }
    }

    // The values a run of mbsearch on a first cell alone can give.
    if (scratch.f < 0 || scratch.f >= 49) {
        error = "member \"f\": " + std::to_string(scratch.f) + " is not a cell of the board";
        return false;
    }
    if (scratch.g != -1) {
        error = "member \"g\": " + std::to_string(scratch.g) +
                ", but a run on a first cell alone reports -1";
        return false;
    }
    for (const auto& k : members) {
        if (k.second.kind == Kind::Integer && k.first != "f" && k.first != "g" &&
            *k.second.integer < 0) {
            error = "member \"" + k.first + "\" is negative";
            return false;
        }
    }
    if (r.seconds < 0) {
        error = "member \"seconds\" is negative";
        return false;
    }
    r.f = static_cast<int>(scratch.f);
    r.g = static_cast<int>(scratch.g);
    out = r;
    return true;
}
