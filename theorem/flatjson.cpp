#include "flatjson.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>

namespace {

class Reader {
  public:
    Reader(const std::string& text, std::size_t pos) : s_(text), pos_(pos) {}

    bool fail(const std::string& what) {
        if (error_.empty()) error_ = what + " at offset " + std::to_string(pos_);
        return false;
    }
    const std::string& error() const { return error_; }
    std::size_t pos() const { return pos_; }

    bool expect(char ch) {
        if (peek(ch)) {
            ++pos_;
            return true;
        }
        return fail(ch == '\n' ? std::string("expected '\n'")
                               : std::string("expected '") + ch + "'");
    }
    void skipBlanks() {
        while (pos_ < s_.size() && (s_[pos_] == ' ' || s_[pos_] == '\t')) ++pos_;
    }
    bool peek(char ch) const { return pos_ < s_.size() && s_[pos_] == ch; }

    // A member name: a double-quoted run of letters (the lines need nothing else).
    bool name(std::string& out) {
        if (!expect('"')) return false;
        const std::size_t start = pos_;
        while (pos_ < s_.size() &&
               ((s_[pos_] >= 'a' && s_[pos_] <= 'z') || (s_[pos_] >= 'A' && s_[pos_] <= 'Z'))) {
            ++pos_;
        }
        if (pos_ == start) return fail("expected a member name");
        out = s_.substr(start, pos_ - start);
        return expect('"');
    }

    bool value(JsonValue& v) {
        v.offset = pos_;
        if (peek('"')) return string(v);
        if (peek('t') || peek('f')) return word(v);
        return number(v);
    }

  private:
    bool string(JsonValue& v) {
        v.kind = JsonValue::Kind::String;
        ++pos_;
        for (;;) {
            if (pos_ >= s_.size()) return fail("unterminated string");
            const char ch = s_[pos_];
            if (ch == '"') {
                ++pos_;
                return true;
            }
            if (static_cast<unsigned char>(ch) < 0x20) return fail("control character in a string");
            if (ch == '\\') {
                if (pos_ + 1 >= s_.size()) return fail("unterminated string");
                const char e = s_[pos_ + 1];
                const char* from = "\"\\/bfnrt";
                const char* to = "\"\\/\b\f\n\r\t";
                bool known = false;
                for (int i = 0; from[i]; ++i) {
                    if (e == from[i]) {
                        v.text += to[i];
                        known = true;
                    }
                }
                if (!known) return fail("unsupported escape in a string");
                pos_ += 2;
                continue;
            }
            v.text += ch;
            ++pos_;
        }
    }

    bool word(JsonValue& v) {
        v.kind = JsonValue::Kind::Boolean;
        if (s_.compare(pos_, 4, "true") == 0) {
            pos_ += 4;
            v.boolean = true;
            return true;
        }
        if (s_.compare(pos_, 5, "false") == 0) {
            pos_ += 5;
            v.boolean = false;
            return true;
        }
        return fail("expected true or false");
    }

    // -?(0|[1-9][0-9]*)(.[0-9]+)?([eE][+-]?[0-9]+)?
    bool number(JsonValue& v) {
        const std::size_t start = pos_;
        bool integral = true;
        if (peek('-')) ++pos_;
        if (peek('0')) {
            ++pos_;
        } else if (!digits()) {
            return fail("expected a value");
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
        const std::string text = s_.substr(start, pos_ - start);
        errno = 0;
        if (integral) {
            v.kind = JsonValue::Kind::Integer;
            v.integer = std::strtoll(text.c_str(), nullptr, 10);
            if (errno == ERANGE) {
                pos_ = start;
                return fail("integer out of range");
            }
            v.number = static_cast<double>(v.integer);
        } else {
            v.kind = JsonValue::Kind::Number;
            v.number = std::strtod(text.c_str(), nullptr);
            if (errno == ERANGE || !std::isfinite(v.number)) {
                pos_ = start;
                return fail("number out of range");
            }
        }
        return true;
    }

    bool digits() {
        const std::size_t start = pos_;
        while (pos_ < s_.size() && s_[pos_] >= '0' && s_[pos_] <= '9') ++pos_;
        return pos_ > start;
    }

    const std::string& s_;
    std::size_t pos_;
    std::string error_;
};

}  // namespace

const JsonValue* findMember(const std::vector<JsonMember>& members, const std::string& name) {
    for (const JsonMember& m : members) {
        if (m.name == name) return &m.value;
    }
    return nullptr;
}

bool readFlatObject(const std::string& text, std::size_t& pos, std::vector<JsonMember>& members,
                    std::string& error) {
    Reader in(text, pos);
    std::vector<JsonMember> read;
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
        const std::size_t nameAt = in.pos();
        JsonMember m;
        if (!in.name(m.name)) return done(false);
        if (findMember(read, m.name)) {
            error = "member \"" + m.name + "\" given twice at offset " + std::to_string(nameAt);
            return false;
        }
        in.skipBlanks();
        if (!in.expect(':')) return done(false);
        in.skipBlanks();
        if (!in.value(m.value)) return done(false);
        read.push_back(std::move(m));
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
    pos = in.pos();
    members = std::move(read);
    return true;
}
