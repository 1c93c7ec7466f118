// mbcheck FILE: verifies a proof written by mbprove and prints one JSON line; FILE "-"
// is standard input.
// Exit status: 0 valid, 1 invalid, 2 unreadable (or bad usage), 4 report not written.
#include <cstdio>
#include <new>
#include <string>
#include <vector>

#include "check.h"
#include "command_line.h"
#include "reader.h"
#include "version.h"

namespace {

constexpr int EXIT_OUTPUT_FAILED = 4;

const char USAGE[] =
    "usage: mbcheck FILE\n"
    "       mbcheck --help | -h | --version\n"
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
    CLI::App app("", "mbcheck");
    cli::setUp(app);
    std::vector<std::string> files;
    std::string error;
    cli::Outcome outcome = cli::read(app, argc, argv, error, &files);
    if (outcome == cli::Outcome::ok && files.size() != 1) {
        outcome = cli::Outcome::refused;
        error = "expected one proof file";
    }
    if (outcome != cli::Outcome::ok) {
        // An unknown option may be a file named so: "--" ends the options.
        const std::string hint = error.rfind("unknown option", 0) == 0
                                     ? "(a file whose name starts with a dash: mbcheck -- FILE)\n"
                                     : "";
        return cli::conclude("mbcheck", outcome, error, USAGE, hint + USAGE);
    }
    const std::string path = files.front();
    std::string message;
    const CheckResult r = checkFile(readablePath(path), message);
    inUserWords(path, message);
    if (!message.empty()) std::fprintf(stderr, "mbcheck: %s\n", message.c_str());
    const int status = report(resultJson(r, true));
    return status ? status : exitStatus(r);
}
