// mbsearch's argument reader: parseArgs, deadlineAfter and startState (cli.h), apart from
// the run they drive, so that a program reading the arguments alone links no search.
#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>

#include "cli.h"

namespace engine {

namespace {

// The board of the program: 7x7, lines of five.
constexpr int CELLS = 49;

// An argument as a message shows it: in double quotes, with bytes outside printable
// ASCII, quotes and backslashes escaped, and cut after 60 bytes, so that no argument can
// send control sequences to a terminal or flood the message.
std::string shown(const char* text) {
    constexpr std::size_t SHOWN = 60;
    static const char HEX[] = "0123456789abcdef";
    std::string out = "\"";
    std::size_t i = 0;
    for (; text[i] != '\0' && i < SHOWN; ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20 || c >= 0x7f) {
            out += "\\x";
            out += HEX[c >> 4];
            out += HEX[c & 15];
        } else {
            out += static_cast<char>(c);
        }
    }
    out += '"';
    if (text[i] != '\0') {
        std::size_t n = i;
        while (text[n] != '\0') ++n;
        out += "... (" + std::to_string(n) + " bytes)";
    }
    return out;
}

// Converts one argument; on failure names the error's kind and the conversion's text.
template <class T, class Convert>
bool convert(const char* text, const char* what, Convert fn, T& out, std::string& error) {
    try {
        out = fn(std::string(text));
        return true;
    } catch (const std::invalid_argument& e) {
        error =
            std::string("invalid argument: ") + e.what() + " (" + what + " " + shown(text) + ")";
    } catch (const std::out_of_range& e) {
        error = std::string("out of range: ") + e.what() + " (" + what + " " + shown(text) + ")";
    }
    return false;
}

}  // namespace

bool parseArgs(int argc, const char* const* argv, RunArgs& args, std::string& error) {
    args = RunArgs{};
    if (argc > 1) {
        if (!convert(
                argv[1], "cell f", [](const std::string& s) { return std::stoi(s); }, args.f,
                error)) {
            return false;
        }
        if (args.f < 0 || args.f >= CELLS) {
            error = "cell f must lie in 0..48, got " + std::to_string(args.f);
            return false;
        }
    }
    if (argc > 2) {
        if (!convert(
                argv[2], "time limit T", [](const std::string& s) { return std::stod(s); },
                args.limit, error)) {
            return false;
        }
        if (std::isnan(args.limit)) {
            error = "time limit T is not a number";
            return false;
        }
    }
    if (argc > 3) {
        if (!convert(
                argv[3], "cell g", [](const std::string& s) { return std::stoi(s); }, args.g,
                error)) {
            return false;
        }
        if (args.g >= CELLS) {
            error = "cell g must lie in 0..48 (or be negative), got " + std::to_string(args.g);
            return false;
        }
    }
    return true;
}

std::int64_t deadlineAfter(std::int64_t now, double seconds) {
    constexpr std::int64_t MAX = std::numeric_limits<std::int64_t>::max();
    constexpr std::int64_t MIN = std::numeric_limits<std::int64_t>::min();
    const double ns = seconds * 1e9;
    if (std::isnan(ns)) return MIN;
    if (ns >= 9223372036854775808.0) return MAX;  // 2^63: does not fit
    if (ns < -9223372036854775808.0) return MIN;
    const std::int64_t d = static_cast<std::int64_t>(ns);
    std::int64_t sum;
    if (__builtin_add_overflow(now, d, &sum)) return d > 0 ? MAX : MIN;
    return sum;
}

State<1> startState(const LineTables<1>& tables, const RunArgs& args) {
    // The empty board, then Maker's first cell and Breaker's answer played as every search
    // plays a move.
    const State<1> empty{tables.boardMask, tables.allLines(), 0, false};
    const State<1> afterF = empty.playMaker(args.f);
    if (args.g < 0) return afterF;
    return afterF.playBreaker(args.g, tables.CELL_LBITS[args.g]);
}

}  // namespace engine
