// mbcheck FILE: verifies a proof written by mbprove and prints one JSON line; FILE "-"
// is standard input.
// Exit status: 0 valid, 1 invalid, 2 unreadable (or bad usage), 4 report not written.
#include <cstdio>
#include <new>
#include <string>
#include <vector>

#include "check.h"
#include "reader.h"
#include "version.h"

namespace {

constexpr int EXIT_UNREADABLE = 2;
constexpr int EXIT_OUTPUT_FAILED = 4;

const char USAGE[] =
    "usage: mbcheck FILE\n"
    "       mbcheck --help | --version\n"
    "Verifies the Maker-Breaker proof in FILE (\"-\": standard input), written by mbprove,\n"
    "without trusting the search that made it, and prints one JSON line with the verdict.\n"
    "A proof shows that Breaker wins or that Maker wins: where the header was read, the\n"
    "line's \"winner\" is \"breaker\" or \"maker\", the side the file claims (proved when\n"
    "\"valid\" is true).\n"
    "Exit status: 0 valid, 1 invalid, 2 unreadable, 4 report not written.\n";

int report(const std::string& line) {
    const std::string out = line + "\n";
    if (std::fwrite(out.data(), 1, out.size(), stdout) != out.size() || std::fflush(stdout) != 0) {
        std::fprintf(stderr, "mbcheck: cannot write the report to standard output\n");
        return EXIT_OUTPUT_FAILED;
    }
    return 0;
}

// A JSON string of UTF-8 text: quotes, backslashes and control characters escaped.
std::string jsonString(const std::string& s) {
    static const char HEX[] = "0123456789abcdef";
    std::string out = "\"";
    for (const char ch : s) {
        const unsigned char c = static_cast<unsigned char>(ch);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += ch;
        } else if (c < 0x20) {
            out += "\\u00";
            out += HEX[c >> 4];
            out += HEX[c & 15];
        } else {
            out += ch;
        }
    }
    return out + "\"";
}

// The result's line, with "writer" (the first line of the file's provenance) last where
// the file has one.
std::string reportLine(const CheckResult& r) {
    std::string line = resultJson(r);
    if (r.hasWriter) line.insert(line.size() - 1, ",\"writer\":" + jsonString(r.writer));
    return line;
}

// "-" is standard input, read as the reader reads any stream.
std::string readablePath(const std::string& path) {
    return path == "-" ? "/dev/stdin" : path;
}

// The checker's message names the file read; for standard input, in the user's words.
void inUserWords(const std::string& path, std::string& message) {
    const std::string read = readablePath(path);
    if (path == "-" && message.compare(0, read.size(), read) == 0) {
        message.replace(0, read.size(), "standard input");
    }
}

}  // namespace

int main(int argc, char** argv) {
    const std::string first = argc >= 2 ? argv[1] : "";
    if (argc == 2 && (first == "--help" || first == "-h")) {
        std::fputs(USAGE, stdout);
        return std::fflush(stdout) == 0 ? 0 : EXIT_OUTPUT_FAILED;
    }
    if (argc == 2 && first == "--version") {
        std::printf("mbcheck %s\n", toolset::VERSION_LONG);
        return std::fflush(stdout) == 0 ? 0 : EXIT_OUTPUT_FAILED;
    }
    // "--" ends the options: a file whose name starts with a dash.
    const bool dashed = argc == 3 && first == "--";
    if (argc != 2 && !dashed) {
        std::fprintf(stderr, "mbcheck: expected one proof file\n%s", USAGE);
        return EXIT_UNREADABLE;
    }
    const std::string path = dashed ? argv[2] : first;
    if (!dashed && path.size() > 1 && path[0] == '-') {
        std::fprintf(stderr, "mbcheck: unknown option '%s' (a file named so: mbcheck -- %s)\n%s",
                     path.c_str(), path.c_str(), USAGE);
        return EXIT_UNREADABLE;
    }
    std::string message;
    const CheckResult r = checkFile(readablePath(path), message);
    inUserWords(path, message);
    if (!message.empty()) std::fprintf(stderr, "mbcheck: %s\n", message.c_str());
    const int status = report(reportLine(r));
    return status ? status : exitStatus(r);
}
