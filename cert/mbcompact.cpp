// mbcompact [--level N] IN OUT: the proof in IN (any version) written to OUT as version 4,
// the compact one. mbcompact --expand IN OUT: the proof in IN written to OUT as the
// version 2 or 3 file it stands for (a file of version 1 to 3 as it is).
// Exit status: 0 written, 2 bad usage or IN not a proof file, 5 OUT not written.
#include <sys/stat.h>
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "byte_sink.h"
#include "command_line.h"
#include "compact.h"
#include "reader.h"
#include "replacing_file.h"

namespace {

const char USAGE[] =
    "usage: mbcompact [--level N] IN OUT   (OUT as version 4, the compact form)\n"
    "       mbcompact --expand IN OUT      (OUT as version 2 or 3)\n"
    "       mbcompact --help | -h | --version\n"
    "IN \"-\" is standard input, OUT \"-\" standard output (not a terminal). OUT is written\n"
    "under a temporary name beside it and renamed once complete. Every option that takes a\n"
    "value takes it as --opt VALUE or as --opt=VALUE.\n"
    "Exit status: 0 written, 2 bad usage or IN not a proof file, 5 OUT not written.\n";

// The output: a file written whole beside `path` and renamed onto it by commit();
// standard output for "-", refused when it is a terminal.
bool openOutput(cert::ReplacingFile& out, const std::string& path, std::string& error) {
    if (path != "-") return out.open(path, error);
    if (::isatty(STDOUT_FILENO) != 0) {
        error = "standard output is a terminal, and a proof is binary";
        return false;
    }
    out.adopt(stdout, false);
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    CLI::App app("", "mbcompact");
    cli::setUp(app);
    bool expand = false;
    std::string levelText;
    app.add_flag("--expand", expand);
    app.add_option("--level", levelText)->check(cli::wholeNumber(1, 22, "zstd level"));
    std::vector<std::string> paths;
    std::string error;
    cli::Outcome outcome = cli::read(app, argc, argv, error, &paths);
    if (outcome == cli::Outcome::ok && paths.size() != 2) {
        outcome = cli::Outcome::refused;
        error = "expected IN and OUT";
    }
    if (outcome == cli::Outcome::ok && expand && !levelText.empty()) {
        outcome = cli::Outcome::refused;
        error = "--level belongs to writing version 4, not to --expand";
    }
    if (outcome != cli::Outcome::ok)
        return cli::conclude("mbcompact", outcome, error, USAGE, USAGE);
    const int level =
        levelText.empty() ? cert::CompactOptions().level : std::atoi(levelText.c_str());
    const std::string in = paths[0] == "-" ? "/dev/stdin" : paths[0];
    const std::string inName = paths[0] == "-" ? "standard input" : paths[0];
    const std::string outName = paths[1] == "-" ? "standard output" : paths[1];
    const auto t0 = std::chrono::steady_clock::now();
    // The output is made before IN is read: a folder that is missing or not writable costs
    // no work.
    cert::ReplacingFile out;
    if (!openOutput(out, paths[1], error)) {
        std::fprintf(stderr, "mbcompact: cannot open %s: %s\n", outName.c_str(), error.c_str());
        return 5;
    }
    proof_format::MappedProof bytes;
    if (!bytes.open(in.c_str(), error)) {
        std::fprintf(stderr, "mbcompact: %s: %s\n", inName.c_str(), error.c_str());
        return 2;
    }
    proof_format::ProofIndex index;
    proof_format::ProofError why;
    if (!proof_format::indexProof(bytes.data(), bytes.size(), index, why)) {
        std::fprintf(stderr, "mbcompact: %s: unreadable (%s): %s\n", inName.c_str(),
                     why.rule.c_str(), why.detail.c_str());
        return 2;
    }
    FileSink sink(out.file());
    cert::CompactStats stats;
    bool ok;
    if (expand) {
        const std::uint8_t* p = index.expanded ? index.expanded->data : bytes.data();
        const std::size_t size = index.expanded ? index.expanded->size : bytes.size();
        ok = sink.write(p, size);
        if (!ok) error = sink.reason;
    } else {
        cert::CompactOptions options;
        options.level = level;
        ok = cert::compactProof(index, sink, error, options, &stats);
    }
    if (ok && !out.commit(error)) ok = false;
    if (!ok) {
        std::fprintf(stderr, "mbcompact: %s not written: %s\n", outName.c_str(), error.c_str());
        return 5;
    }
    const double ms =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    if (!expand) {
        std::fprintf(
            stderr, "mbcompact: %llu records (%llu merged), %llu references, %llu bytes, %.0f ms\n",
            static_cast<unsigned long long>(stats.records),
            static_cast<unsigned long long>(stats.merged),
            static_cast<unsigned long long>(stats.references),
            static_cast<unsigned long long>(stats.bytes), ms);
    }
    return 0;
}
