#include "flatjson.h"

#include <cmath>
#include <limits>
#include <nlohmann/json.hpp>

namespace {

// Collects the members of one flat object from nlohmann-json's event parser and refuses,
// as soon as it is seen, everything a flat line may not hold: nesting, arrays, null, a
// member name given twice or not made of letters, a number out of range. Refusing at the
// first such event keeps memory bounded by the line itself, whatever it nests.
class FlatHandler final : public nlohmann::json_sax<nlohmann::json> {
  public:
    explicit FlatHandler(std::size_t base) : base_(base) {}

    bool null() override { return refuse("null is not a value of these lines"); }
    bool boolean(bool v) override {
        JsonValue j;
        j.kind = JsonValue::Kind::Boolean;
        j.boolean = v;
        return add(std::move(j));
    }
    bool number_integer(number_integer_t v) override {
        JsonValue j;
        j.kind = JsonValue::Kind::Integer;
        j.integer = v;
        j.number = static_cast<double>(v);
        return add(std::move(j));
    }
    bool number_unsigned(number_unsigned_t v) override {
        if (v > static_cast<number_unsigned_t>(std::numeric_limits<std::int64_t>::max())) {
            return refuse("integer out of range");
        }
        return number_integer(static_cast<number_integer_t>(v));
    }
    bool number_float(number_float_t v, const string_t& text) override {
        if (!std::isfinite(v)) return refuse("number out of range");
        // An integer too large for 64 bits reaches here as a float: refused as such.
        if (text.find_first_of(".eE") == string_t::npos) return refuse("integer out of range");
        JsonValue j;
        j.kind = JsonValue::Kind::Number;
        j.number = v;
        return add(std::move(j));
    }
    bool string(string_t& v) override {
        JsonValue j;
        j.kind = JsonValue::Kind::String;
        j.text = std::move(v);
        return add(std::move(j));
    }
    bool binary(binary_t&) override { return refuse("binary value"); }
    bool start_object(std::size_t) override {
        if (depth_++ != 0) return refuse("a nested object");
        return true;
    }
    bool end_object() override {
        --depth_;
        if (members_.empty()) return refuse("empty object");
        closed_ = true;
        return true;
    }
    bool start_array(std::size_t) override { return refuse("an array"); }
    bool end_array() override { return refuse("an array"); }
    bool key(string_t& name) override {
        if (name.empty()) return refuse("expected a member name");
        for (const char ch : name) {
            if (!((ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z'))) {
                return refuse("member name \"" + printable(name) + "\" is not made of letters");
            }
        }
        if (findMember(members_, name)) return refuse("member \"" + name + "\" given twice");
        pendingName_ = std::move(name);
        return true;
    }
    bool parse_error(std::size_t position, const std::string&,
                     const nlohmann::detail::exception& ex) override {
        // "[json.exception.parse_error.101] parse error at line 1, column 7: syntax error
        // while parsing value - invalid literal; last read: 'tru'": the part after the
        // column, at the offset in the whole text.
        std::string what = ex.what();
        const std::size_t tag = what.find("] ");
        if (tag != std::string::npos) what.erase(0, tag + 2);
        const std::size_t colon = what.find(": ");
        if (what.rfind("parse error", 0) == 0 && colon != std::string::npos) {
            what.erase(0, colon + 2);
        }
        if (ex.id == 406) what = "number out of range";
        if (error_.empty()) {
            error_ = "not a JSON object (" + printable(what) + ") at offset " +
                     std::to_string(base_ + (position > 0 ? position - 1 : 0));
        }
        return false;
    }

    bool closed() const { return closed_; }
    const std::string& error() const { return error_; }
    std::vector<JsonMember>& members() { return members_; }

  private:
    bool refuse(const std::string& what) {
        if (error_.empty()) error_ = what + " in the line at offset " + std::to_string(base_);
        return false;
    }
    bool add(JsonValue v) {
        if (depth_ != 1) return refuse("a value outside an object");
        v.offset = base_;
        members_.push_back({std::move(pendingName_), std::move(v)});
        pendingName_.clear();
        return true;
    }
    // At most 40 characters of `s`, control characters as '?': a message never carries
    // a whole hostile line or its escapes to the terminal.
    static std::string printable(const std::string& s) {
        std::string out;
        for (const char ch : s.substr(0, 40)) {
            out += static_cast<unsigned char>(ch) < 0x20 ? '?' : ch;
        }
        return s.size() > 40 ? out + "..." : out;
    }

    std::size_t base_;
    int depth_ = 0;
    bool closed_ = false;
    std::string pendingName_;
    std::vector<JsonMember> members_;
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
    if (pos >= text.size()) {
        error = "expected '{' at offset " + std::to_string(pos) + " (no line)";
        return false;
    }
    const std::size_t nl = text.find('\n', pos);
    if (nl == std::string::npos) {
        error = "expected '\n' at offset " + std::to_string(text.size());
        return false;
    }
    // A line ends with its line feed alone (JSON would let a carriage return pass).
    if (nl > pos && text[nl - 1] == '\r') {
        error = "expected '\n' at offset " + std::to_string(nl - 1) + ", not a carriage return";
        return false;
    }
    FlatHandler handler(pos);
    const char* first = text.data() + pos;
    const char* last = text.data() + nl;
    const bool ok = nlohmann::json::sax_parse(first, last, &handler,
                                              nlohmann::json::input_format_t::json, true);
    if (!ok || !handler.closed()) {
        error = handler.error().empty() ? "expected '{' at offset " + std::to_string(pos)
                                        : handler.error();
        return false;
    }
    pos = nl + 1;
    members = std::move(handler.members());
    return true;
}
