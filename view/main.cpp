// mbview FILE (--json | --html OUT.html): shows a proof written by mbprove. The proof is
// checked first; a file the checker refuses is refused with the checker's report line,
// message and exit status. FILE "-" is standard input, OUT "-" standard output.
#include <sys/stat.h>
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <new>
#include <string>
#include <vector>

#include "command_line.h"
#include "load.h"
#include "proof_json.h"
#include "proof_page.h"
#include "version.h"

namespace {

constexpr int EXIT_USAGE = 2;
// Kept apart from 1 and 2, the statuses of a refused proof, so a caller can tell a bad proof from
// a failed write.
constexpr int EXIT_OUTPUT_FAILED = 4;

const char USAGE[] =
    "usage: mbview FILE (--json | --html OUT)\n"
    "       mbview --help | -h | --version\n"
    "Every option that takes a value takes it as --opt VALUE or as --opt=VALUE.\n\n";

const char DESCRIPTION[] =
    "Shows the Maker-Breaker proof in FILE (written by mbprove; \"-\": standard input) after\n"
    "checking it as mbcheck does.\n"
    "  --json prints the proof as one JSON object (docs/proof-json.md).\n"
    "  --html OUT writes one self-contained page that walks the winner's strategy (OUT \"-\":\n"
    "  standard output): you play Maker against Breaker's proof, or Breaker against a proof\n"
    "  that Maker wins; the page is written under a temporary name beside OUT and renamed\n"
    "  once complete, so OUT is never left half-written.\n"
    "A file mbcheck refuses is refused with mbcheck's JSON line, message and exit status.\n"
    "Exit status: 0 written, 1 invalid proof, 2 unreadable proof or bad usage,\n"
    "4 output not written.";

// A bare name comes back whole, "out/p.html" gives "p.html", and a path ending in a slash gives an
// empty string.
std::string baseName(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Writes `text` to `path` whole or not at all: into a fresh file beside it, renamed onto
// `path` once every byte is written and flushed. A write cut short (a full disk, a file
// size limit, a signal) leaves no file under `path`, and the temporary one is removed
// where the program lives to do it. False with the reason in `error`.
bool writeWhole(const std::string& path, const std::string& text, std::string& error) {
    const std::size_t slash = path.find_last_of('/');
    const std::string folder = slash == std::string::npos ? "" : path.substr(0, slash + 1);
    // Taking the folder from `path` keeps the later rename inside one directory, where it replaces
    // the target in one step. For "out/p.html" the pattern is "out/.p.html.XXXXXX"; mkstemp
    // overwrites the six X in this buffer, so `name` then holds the real file name for unlink and
    // rename.
    std::string name = folder + "." + baseName(path) + ".XXXXXX";
    const int fd = ::mkstemp(name.data());
    if (fd < 0) {
        error = std::strerror(errno);
        return false;
    }
    std::size_t done = 0;
    // write may take fewer bytes than asked: if 4 of 10 go out, the next call starts at offset 4
    // and asks for 6. Empty text skips the loop and yields an empty file.
    while (done < text.size()) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        // Zero counts as failure too, since retrying without progress could loop for ever. The
        // reason is saved before close and unlink, which may change errno.
        if (n <= 0) {
            error = n < 0 ? std::strerror(errno) : "nothing written";
            ::close(fd);
            ::unlink(name.c_str());
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    // mkstemp makes the file for its owner alone; a page is for anyone to read.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    // With a umask of 022 the mode becomes 0644. fsync comes before the rename so that the
    // contents are flushed before `path` refers to them.
    if (::fchmod(fd, 0666 & ~mask) != 0 || ::fsync(fd) != 0 || ::close(fd) != 0) {
        error = std::strerror(errno);
        ::unlink(name.c_str());
        return false;
    }
    if (::rename(name.c_str(), path.c_str()) != 0) {
        error = std::strerror(errno);
        ::unlink(name.c_str());
        return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    CLI::App app(DESCRIPTION, "mbview");
    cli::setUp(app);
    std::string htmlOut;
    bool json = false;
    auto* jsonFlag = app.add_flag("--json", json, "print the proof as JSON on standard output");
    auto* htmlOption =
        app.add_option("--html", htmlOut, "write the proof's page to OUT (\"-\": standard output)")
            ->option_text("OUT");
    std::vector<std::string> files;
    std::string error;
    cli::Outcome outcome = cli::read(app, argc, argv, error, &files);
    if (outcome == cli::Outcome::ok) {
        // The first failed test sets the message. Counts show that an option was given even when
        // its value is empty; an empty OUT without --json ends in the last test.
        if (files.size() != 1) {
            error = files.empty() ? "give the proof file (\"-\": standard input)"
                                  : "expected one proof file";
        } else if (jsonFlag->count() > 0 && htmlOption->count() > 0) {
            error = "--json and --html do not go together";
        } else if (!json && htmlOut.empty()) {
            error = "give an output: --json or --html OUT";
        }
        if (!error.empty()) outcome = cli::Outcome::refused;
    }
    if (outcome != cli::Outcome::ok) {
        const int status =
            cli::conclude("mbview", outcome, error, USAGE + std::string(DESCRIPTION) + "\n",
                          "(mbview --help explains the options)\n");
        // A status other than 0 and 2 becomes 4, so that trouble in printing the help or an error
        // cannot look like 1, an invalid proof.
        return status == EXIT_USAGE || status == 0 ? status : EXIT_OUTPUT_FAILED;
    }
    const std::string file = files.front();
    view::LoadedProof proof;
    view::Refusal refusal;
    const std::string readPath = file == "-" ? "/dev/stdin" : file;
    if (!view::loadProof(readPath, proof, refusal)) {
        std::string message = refusal.message;
        // The user typed "-", not the device path. Only a prefix is replaced; a shorter or empty
        // message compares unequal and stays as it is. The JSON line is passed on unchanged.
        if (file == "-" && message.compare(0, readPath.size(), readPath) == 0) {
            message.replace(0, readPath.size(), "standard input");
        }
        std::fprintf(stderr, "mbview: %s\n", message.c_str());
        std::cout << refusal.json << '\n' << std::flush;
        return std::cout ? refusal.status : EXIT_OUTPUT_FAILED;
    }
    try {
        if (json) {
            view::writeProofJson(proof, std::cout);
            // Buffered output can fail as late as the flush, so the stream is tested after it. A
            // failure here can leave part of the JSON already written.
            std::cout.flush();
            if (!std::cout) {
                std::fprintf(stderr, "mbview: cannot write the JSON to standard output\n");
                return EXIT_OUTPUT_FAILED;
            }
            return 0;
        }
        // The page is complete in memory before an output file is made, so running out of memory
        // here leaves an existing OUT untouched.
        const std::string page =
            view::proofPage(proof, file == "-" ? std::string("standard input") : baseName(file));
        if (htmlOut == "-") {
            std::cout << page << std::flush;
            if (!std::cout) {
                std::fprintf(stderr, "mbview: cannot write the page to standard output\n");
                return EXIT_OUTPUT_FAILED;
            }
            return 0;
        }
        std::string error;
        if (!writeWhole(htmlOut, page, error)) {
            std::fprintf(stderr, "mbview: cannot write %s: %s\n", htmlOut.c_str(), error.c_str());
            return EXIT_OUTPUT_FAILED;
        }
        return 0;
    } catch (const std::bad_alloc&) {
        std::fprintf(stderr, "mbview: out of memory while writing the %s\n",
                     json ? "JSON" : "page");
        return EXIT_OUTPUT_FAILED;
    }
}
