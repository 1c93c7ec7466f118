/*
 * Copies a text with each well-formed value after the key replaced by a marker, in one pass from
 * left to right where `done` is the end of what is already copied or masked.
 */
#include "mask_elapsed.h"

namespace kinrow_test {

std::string mask_elapsed(const std::string& text) {
    const std::string key = "\"elapsed_sec\": ";
    const auto is_digit = [&text](size_t i) {
        return i < text.size() && text[i] >= '0' && text[i] <= '9';
    };
    std::string masked;
    size_t done = 0;
    for (size_t at = text.find(key); at != std::string::npos; at = text.find(key, at + 1)) {
        const size_t start = at + key.size();
        size_t i = start;
        while (is_digit(i)) ++i;
        if (i == start || i >= text.size() || text[i] != '.') continue;
        size_t fraction = 0;
        while (is_digit(i + 1 + fraction)) ++fraction;
        // `done` stays put, so a later append copies the rejected value unchanged.
        if (fraction != 6) continue;
        masked.append(text, done, start - done);
        masked += "<t>";
        done = i + 1 + fraction;
    }
    masked.append(text, done, std::string::npos);
    return masked;
}

}  // namespace kinrow_test
