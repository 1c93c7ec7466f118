// mbcompact [--level N] IN OUT: the proof in IN (any version) written to OUT as version 4,
// the compact one. mbcompact --expand IN OUT: the proof in IN written to OUT as the
// version 2 or 3 file it stands for (a file of version 1 to 3 as it is).
// Exit status: 0 written, 2 bad usage or IN not a proof file, 5 OUT not written.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "byte_sink.h"
#include "compact.h"
#include "reader.h"
#include "version.h"

namespace {

const char USAGE[] =
    "usage: mbcompact [--level N] IN OUT   (IN as version 4, the compact form)\n"
    "       mbcompact --expand IN OUT      (IN as version 2 or 3)\n"
    "       mbcompact --help | --version\n";

int usage(const char* why) {
    std::fprintf(stderr, "mbcompact: %s\n%s", why, USAGE);
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    bool expand = false;
    int level = cert::CompactOptions().level;
    std::string paths[2];
    int n = 0;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--help") {
            std::fputs(USAGE, stdout);
            return 0;
        }
        if (a == "--version") {
            std::printf("mbcompact %s\n", toolset::VERSION_LONG);
            return 0;
        }
        if (a == "--expand") {
            expand = true;
        } else if (a == "--level" && i + 1 < argc) {
            char* end = nullptr;
            const long v = std::strtol(argv[++i], &end, 10);
            if (*end != '\0' || v < 1 || v > 22) return usage("--level takes 1 to 22");
            level = static_cast<int>(v);
        } else if (n < 2 && (a.empty() || a[0] != '-' || a == "-")) {
            paths[n++] = a;
        } else {
            return usage(("unexpected argument '" + a + "'").c_str());
        }
    }
    if (n != 2) return usage("expected IN and OUT");
    const auto t0 = std::chrono::steady_clock::now();
    proof_format::MappedProof bytes;
    std::string error;
    if (!bytes.open(paths[0].c_str(), error)) {
        std::fprintf(stderr, "mbcompact: %s: %s\n", paths[0].c_str(), error.c_str());
        return 2;
    }
    proof_format::ProofIndex index;
    proof_format::ProofError why;
    if (!proof_format::indexProof(bytes.data(), bytes.size(), index, why)) {
        std::fprintf(stderr, "mbcompact: %s: unreadable (%s): %s\n", paths[0].c_str(),
                     why.rule.c_str(), why.detail.c_str());
        return 2;
    }
    std::FILE* f = std::fopen(paths[1].c_str(), "wb");
    if (f == nullptr) {
        std::fprintf(stderr, "mbcompact: cannot open %s\n", paths[1].c_str());
        return 5;
    }
    FileSink sink(f);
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
    if (std::fclose(f) != 0 && ok) {
        ok = false;
        error = "closing failed";
    }
    if (!ok) {
        std::fprintf(stderr, "mbcompact: %s not written: %s\n", paths[1].c_str(), error.c_str());
        std::remove(paths[1].c_str());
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
