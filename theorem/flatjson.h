// A reader for the one-line JSON objects the provers and the checker print, on top of
// nlohmann-json: a flat object (no nesting, no arrays, no null) of integers, numbers, the
// words true and false, and strings, on one line ended by a line feed. Strict: anything
// else is refused with the offset of the line (or of the syntax fault), since a verdict
// read from a damaged line could not be trusted.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct JsonValue {
    enum class Kind { Integer, Number, Boolean, String };
    Kind kind = Kind::Integer;
    std::int64_t integer = 0;  // Integer
    double number = 0;         // Integer and Number
    bool boolean = false;      // Boolean
    std::string text;          // String
    std::size_t offset = 0;    // where the value's line starts
};

struct JsonMember {
    std::string name;
    JsonValue value;
};

// Reads the line that starts at `pos` in `text`; on success `pos` is past its line feed.
// A member name given twice is refused. On failure: false, and `error` says what is wrong
// and at which character offset.
bool readFlatObject(const std::string& text, std::size_t& pos, std::vector<JsonMember>& members,
                    std::string& error);

// The member called `name`, or null.
const JsonValue* findMember(const std::vector<JsonMember>& members, const std::string& name);
