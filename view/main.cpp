// mbview FILE (--json | --html OUT.html): shows a proof written by mbprove. The proof is
// checked first; a file the checker refuses is refused with the checker's report line,
// message and exit status.
#include <CLI/CLI.hpp>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <new>
#include <string>

#include "load.h"
#include "proof_json.h"
#include "proof_page.h"

namespace {

constexpr int EXIT_USAGE = 2;
constexpr int EXIT_OUTPUT_FAILED = 4;

const char DESCRIPTION[] =
    "Shows the Maker-Breaker proof in FILE (written by mbprove) after checking it as mbcheck "
    "does.\n"
    "  --json prints the proof as one JSON object (docs/proof-json.md).\n"
    "  --html OUT writes one self-contained page that walks Breaker's strategy.\n"
    "A file mbcheck refuses is refused with mbcheck's JSON line, message and exit status.\n"
    "Exit status: 0 written, 1 invalid proof, 2 unreadable proof or bad usage,\n"
    "4 output not written.";

std::string baseName(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

int main(int argc, char** argv) {
    CLI::App app(DESCRIPTION, "mbview");
    std::string file, htmlOut;
    bool json = false;
    app.add_option("FILE", file, "the proof file")->required();
    auto* jsonFlag = app.add_flag("--json", json, "print the proof as JSON on standard output");
    auto* htmlOption =
        app.add_option("--html", htmlOut, "write the proof's page to OUT")->option_text("OUT");
    jsonFlag->excludes(htmlOption);
    htmlOption->excludes(jsonFlag);
    try {
        app.parse(argc, argv);
        if (!json && htmlOut.empty()) throw CLI::RequiredError("--json or --html");
    } catch (const CLI::CallForHelp& e) {
        return app.exit(e) == 0 && std::fflush(stdout) == 0 ? 0 : EXIT_OUTPUT_FAILED;
    } catch (const CLI::ParseError& e) {
        app.exit(e);
        return EXIT_USAGE;
    }
    view::LoadedProof proof;
    view::Refusal refusal;
    if (!view::loadProof(file, proof, refusal)) {
        std::fprintf(stderr, "mbview: %s\n", refusal.message.c_str());
        std::cout << refusal.json << '\n' << std::flush;
        return std::cout ? refusal.status : EXIT_OUTPUT_FAILED;
    }
    try {
        if (json) {
            view::writeProofJson(proof, std::cout);
            std::cout.flush();
            if (!std::cout) {
                std::fprintf(stderr, "mbview: cannot write the JSON to standard output\n");
                return EXIT_OUTPUT_FAILED;
            }
            return 0;
        }
        const std::string page = view::proofPage(proof, baseName(file));
        std::ofstream out(htmlOut, std::ios::binary | std::ios::trunc);
        out << page;
        out.close();
        if (!out) {
            std::fprintf(stderr, "mbview: cannot write %s\n", htmlOut.c_str());
            return EXIT_OUTPUT_FAILED;
        }
        return 0;
    } catch (const std::bad_alloc&) {
        std::fprintf(stderr, "mbview: out of memory while writing the %s\n",
                     json ? "JSON" : "page");
        return EXIT_OUTPUT_FAILED;
    }
}
