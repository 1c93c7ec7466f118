#include "cli.h"

#include <cmath>
#include <cstdio>
#include <limits>
#include <new>
#include <sstream>
#include <stdexcept>

#include "nodes.h"
#include "search.h"
#include "tt.h"

namespace {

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
        if (args.f < 0 || args.f >= BOARD_CELLS) {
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
        if (args.g >= BOARD_CELLS) {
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

State startState(const RunArgs& args) {
    const CellSet f = cellBit(args.f);
    if (args.g < 0) return State{BOARD_MASK & ~f, allLines(), f, true};
    const CellSet g = cellBit(args.g);
    return State{BOARD_MASK & ~f & ~g, allLines() & ~CELL_LBITS[args.g], f, false};
}

std::string reportLine(const RunArgs& args, const Res& root, double seconds) {
    std::ostringstream o;
    o << "{\"f\":" << args.f << ",\"g\":" << args.g
      << ",\"breaker\":" << (root.breakerWins ? "true" : "false")
      << ",\"timedout\":" << (timedout ? "true" : "false") << ",\"calls\":" << calls
      << ",\"tt\":" << TT.size() << ",\"nodes\":" << NODES.size() << ",\"pairCalls\":" << pairCalls
      << ",\"pairFound\":" << pairFound << ",\"potentialTerms\":" << potentialTerms
      << ",\"reducePairs\":" << reducePairs << ",\"domPrunes\":" << domPrunes
      << ",\"rzSkips\":" << rzSkips << ",\"seconds\":" << seconds << "}";
    return o.str();
}

RunOutcome runSearch(const RunArgs& args, const char* program) {
    const State start = startState(args);
    DEADLINE = deadlineAfter(monotonicNanos(), args.limit);
    const std::int64_t t0 = monotonicNanos();
    RunOutcome out;
    out.root = start.breakerToMove ? breakerSearch(start) : makerSearch(start);
    const std::int64_t t1 = monotonicNanos();
    out.seconds = static_cast<double>(t1 - t0) / 1e9;
    if (memoryBoundReached) {
        std::fprintf(stderr,
                     "%s: memory bound of %llu MiB reached; the search stopped there as at the "
                     "deadline\n",
                     program, static_cast<unsigned long long>(MEMORY_BOUND >> 20));
    }
    return out;
}

bool writeReport(const RunArgs& args, const RunOutcome& outcome, const char* program) {
    const std::string line = reportLine(args, outcome.root, outcome.seconds) + "\n";
    if (std::fwrite(line.data(), 1, line.size(), stdout) != line.size() ||
        std::fflush(stdout) != 0) {
        std::fprintf(stderr, "%s: cannot write the report to standard output\n", program);
        return false;
    }
    return true;
}

int runMain(int argc, const char* const* argv) {
    try {
        init();
        RunArgs args;
        std::string error;
        if (!parseArgs(argc, argv, args, error)) {
            std::fprintf(stderr, "mbsearch: %s\n", error.c_str());
            return EXIT_BAD_ARGUMENT;
        }
        const RunOutcome outcome = runSearch(args, "mbsearch");
        if (!writeReport(args, outcome, "mbsearch")) return EXIT_OUTPUT_FAILED;
        return outcome.root.breakerWins ? 0 : 1;
    } catch (const std::bad_alloc&) {
        std::fprintf(stderr, "mbsearch: out of memory: the proof tree and the table did not fit\n");
        return EXIT_OUT_OF_MEMORY;
    }
}
