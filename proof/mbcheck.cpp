// mbcheck FILE: verifies a proof written by mbprove and prints one JSON line.
// Exit status: 0 valid, 1 invalid, 2 unreadable (or bad usage), 4 report not written.
#include <cstdio>
#include <new>
#include <string>
#include <vector>

#include "check.h"
#include "reader.h"

namespace {

constexpr int EXIT_UNREADABLE = 2;
constexpr int EXIT_OUTPUT_FAILED = 4;

const char USAGE[] =
    "usage: mbcheck FILE\n"
    "Verifies the Maker-Breaker proof in FILE, written by mbprove, without trusting the\n"
    "search that made it, and prints one JSON line with the verdict.\n"
    "Exit status: 0 valid, 1 invalid, 2 unreadable, 4 report not written.\n";

int report(const std::string& line) {
    const std::string out = line + "\n";
    if (std::fwrite(out.data(), 1, out.size(), stdout) != out.size() || std::fflush(stdout) != 0) {
        std::fprintf(stderr, "mbcheck: cannot write the report to standard output\n");
        return EXIT_OUTPUT_FAILED;
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 2 && std::string(argv[1]) == "--help") {
        std::fputs(USAGE, stdout);
        return std::fflush(stdout) == 0 ? 0 : EXIT_OUTPUT_FAILED;
    }
    if (argc != 2) {
        std::fprintf(stderr, "mbcheck: expected one proof file\n%s", USAGE);
        return EXIT_UNREADABLE;
    }
    std::string message;
    const CheckResult r = checkFile(argv[1], message);
    if (!message.empty()) std::fprintf(stderr, "mbcheck: %s\n", message.c_str());
    const int status = report(resultJson(r));
    return status ? status : exitStatus(r);
}
