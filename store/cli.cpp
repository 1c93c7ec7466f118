/*
 * Parses one of four commands, runs it on a store folder and turns the outcome into a JSON report
 * and an exit status. The command functions share no state: each gets its values from runMbstore,
 * opens the stores it needs itself and returns the status for the process. Stores that are only
 * read (by stats, by get and as merge sources) are opened read-only. A proof file has to pass the
 * checker before put opens the store, and get maps what it finds from the canonical position back
 * to the one asked for.
 */
#include "cli.h"

#include <unistd.h>

#include <CLI/CLI.hpp>
#include <cstdio>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "check.h"
#include "entry.h"
#include "reader.h"
#include "store.h"
#include "symmetry.h"
#include "version.h"

namespace {

// DESCRIPTION spells these values out as digits for the user, so a change here needs the same
// change there.
constexpr int EXIT_NOT_FOUND = 1;
constexpr int EXIT_USAGE = 2;
constexpr int EXIT_FULL = 3;
constexpr int EXIT_OUTPUT = 4;

const char DESCRIPTION[] =
    "Inspects and fills a store of proved positions: an LMDB folder holding, per position\n"
    "canonical under the board's symmetry, the winner, the zone, the calls and the proof.\n"
    "  stats DIR             the entries and their bytes\n"
    "  merge DEST SRC...     adds every entry of the stores SRC that DEST lacks\n"
    "  get DIR --board RxC --k K --position P [--out FILE]\n"
    "                        the entry of P; --out writes its proof for P itself\n"
    "  put DIR FILE          checks the proof file FILE as mbcheck does and stores it\n"
    "Prints one JSON line. Exit status: 0 done, 1 not found (get) or the proof refused by\n"
    "the checker (put), 2 bad usage or an unusable file or store, 3 the store is full,\n"
    "4 output not written.";

// Hands the status back, so that a caller can report and leave in one statement.
int fail(const std::string& message, int status = EXIT_USAGE) {
    std::fprintf(stderr, "mbstore: %s\n", message.c_str());
    return status;
}

// The flush makes a write error show up here, while the exit status can still tell of it; without
// it the text could sit in the buffer until the process ends.
int printLine(const std::string& line) {
    if (std::printf("%s\n", line.c_str()) < 0 || std::fflush(stdout) != 0)
        return fail("cannot write the report to standard output", EXIT_OUTPUT);
    return 0;
}

using Json = nlohmann::ordered_json;

// The report as one compact line, its members in the order they were set; bytes of a
// path that are not UTF-8 become U+FFFD, so the line stays JSON.
int printLine(const Json& line) {
    // dump returns a std::string, so this calls the overload above and not itself.
    return printLine(line.dump(-1, ' ', false, Json::error_handler_t::replace));
}

// Writes `bytes` to `path` under a temporary name beside it, renamed once complete.
bool writeWhole(const std::string& path, const std::vector<std::uint8_t>& bytes,
                std::string& error) {
    // The process id keeps two runs writing the same path from sharing a temporary file. Staying
    // in the same folder lets the rename replace the target in one step, without a copy.
    const std::string temp = path + ".part." + std::to_string(::getpid());
    std::FILE* f = std::fopen(temp.c_str(), "wb");
    if (f == nullptr) {
        error = "cannot write " + path;
        return false;
    }
    // The file is closed even after a short write, and the close counts as well, since it flushes
    // the last buffered bytes. The rename is reached only when both succeeded, so an existing file
    // at the path is not replaced by a partial one.
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    const bool closed = std::fclose(f) == 0;
    if (!written || !closed || std::rename(temp.c_str(), path.c_str()) != 0) {
        std::remove(temp.c_str());
        error = "cannot write " + path;
        return false;
    }
    return true;
}

// A position that was already present counts as done. The switch has no default, so compilers that
// warn about unhandled enumerators point here when a status is added.
int exitFor(store::Status s) {
    switch (s) {
        case store::Status::inserted:
        case store::Status::present:
            return 0;
        case store::Status::full:
            return EXIT_FULL;
        case store::Status::refused:
        case store::Status::failed:
            return EXIT_USAGE;
    }
    return EXIT_USAGE;
}

int stats(const std::string& dir, const store::OpenOptions& options) {
    store::Store s;
    std::string error;
    store::OpenOptions o = options;
    o.readOnly = true;
    if (!s.open(dir, o, error)) return fail(error);
    store::Stats st;
    if (!s.stats(st, error)) return fail(error);
    // The average of key and value bytes together, rounded down: 3 entries with 100 key and 900
    // value bytes give 333. An empty store gives 0 instead of a division by zero.
    const std::uint64_t perEntry = st.entries ? (st.keyBytes + st.valueBytes) / st.entries : 0;
    Json line;
    line["entries"] = st.entries;
    line["key_bytes"] = st.keyBytes;
    line["value_bytes"] = st.valueBytes;
    line["bytes_per_entry"] = perEntry;
    line["proof_bytes"] = st.proofBytes;
    line["file_bytes"] = st.fileBytes;
    line["used_bytes"] = st.pages * st.pageBytes;
    line["map_bytes"] = st.mapBytes;
    return printLine(line);
}

// Takes the sources in the order given and sums their counts. A source that cannot be opened ends
// the run without a report line, while a merge that stops as full or failed still reports the
// totals reached.
int merge(const std::string& destDir, const std::vector<std::string>& sources,
          const store::OpenOptions& options) {
    store::Store dest;
    std::string error;
    if (!dest.open(destDir, options, error)) return fail(error);
    std::uint64_t added = 0, kept = 0, bad = 0;
    store::Status status = store::Status::inserted;
    for (const std::string& dir : sources) {
        store::Store src;
        store::OpenOptions o = options;
        o.readOnly = true;
        if (!src.open(dir, o, error)) return fail(error);
        std::uint64_t a = 0, k = 0, b = 0;
        status = dest.merge(src, a, k, b, error);
        added += a;
        kept += k;
        bad += b;
        // Leaving the loop here keeps the status and error of the source that stopped the merge;
        // another round would overwrite both. The counts of that source are already in the totals.
        if (status == store::Status::full || status == store::Status::failed) break;
    }
    Json line;
    line["added"] = added;
    line["kept"] = kept;
    line["bad"] = bad;
    line["status"] = store::statusText(status);
    const int written = printLine(line);
    // The store's own failure outranks a failed write of the report. Damaged entries alone are
    // only mentioned on standard error and leave the exit status as it is.
    if (status == store::Status::full || status == store::Status::failed)
        return fail(destDir + ": " + error, exitFor(status));
    if (bad > 0)
        std::fprintf(stderr, "mbstore: %llu damaged entries skipped\n",
                     static_cast<unsigned long long>(bad));
    return written;
}

int get(const std::string& dir, const std::string& boardText, int k, const std::string& position,
        const std::string& out, const store::OpenOptions& options) {
    int rows = 0, cols = 0;
    std::string error;
    board::Geometry g;
    // The board comes first because the position's cells can only be read against a geometry.
    if (!board::parseBoardName(boardText, rows, cols, error) ||
        !board::makeGeometry(rows, cols, k, g, error))
        return fail(error);
    board::Position p;
    if (!board::parsePosition(g, position, p, error)) return fail(error);
    store::Store s;
    store::OpenOptions o = options;
    o.readOnly = true;
    if (!s.open(dir, o, error)) return fail(error);
    store::Found found;
    const int rc = s.lookup(g, p, found, error);
    // A negative result is an error and zero means there is no such entry; past both tests, found
    // is filled.
    if (rc < 0) return fail(error);
    if (rc == 0) {
        const int written = printLine(Json{{"found", false}});
        // A report that could not be written outranks the missing entry: the status is then 4, not
        // 1.
        return written ? written : EXIT_NOT_FOUND;
    }
    const Symmetry sym(g);
    const store::Entry& e = found.entry;
    // The proof file is written before the report, so a line saying the entry was found also means
    // that a requested file is in place.
    if (!out.empty()) {
        std::vector<std::uint8_t> proof;
        if (!store::proofFor(found, proof, error)) return fail(error);
        if (!writeWhole(out, proof, error)) return fail(error, EXIT_OUTPUT);
    }
    Json line;
    line["found"] = true;
    line["winner"] = e.winner == store::Winner::maker ? "maker" : "breaker";
    // The zone is stored for the canonical position, so it goes through the same symmetry that
    // leads from there to the position asked for.
    line["zone"] = board::cellList(g, sym.image(found.toAsked, e.zone));
    line["calls"] = e.calls;
    line["symmetry"] = found.toAsked;
    line["canonical"] = board::positionText(g, found.canonical);
    // A reference holds a path instead of the proof, and its proofBytes is 0, so the sizes are
    // reported only for a proof held inline.
    if (e.holding == store::ProofHolding::reference) {
        line["reference"] = e.referencePath();
    } else {
        line["proof_bytes"] = e.proofBytes;
        line["stored_bytes"] = e.payload.size();
    }
    return printLine(line);
}

int put(const std::string& dir, const std::string& path, std::uint64_t calls,
        const store::OpenOptions& options) {
    std::vector<std::uint8_t> bytes;
    std::string error;
    if (!proof_format::readProofBytes(path.c_str(), bytes, error)) return fail(path + ": " + error);
    const CheckResult r = checkProof(bytes.data(), bytes.size());
    // Only an invalid verdict means the proof was refused and gives 1; any other verdict short of
    // valid gives 2, like an unusable file.
    if (r.verdict != Verdict::valid) {
        return fail(path + ": refused by the checker (" + r.rule + "): " + r.detail,
                    r.verdict == Verdict::invalid ? EXIT_NOT_FOUND : EXIT_USAGE);
    }
    // The file is decoded for its start position, board, winner and root zone, which the insert
    // below needs beside the raw bytes.
    proof_format::ProofFile file;
    if (!proof_format::decodeProof(bytes.data(), bytes.size(), file, error))
        return fail(path + ": " + error);
    board::Position p;
    p.maker = file.startMaker;
    p.breaker = file.startBreaker;
    p.breakerToMove = file.startBreakerToMove;
    // The start's zone is the root's: its cells inside the position and those its
    // reduction took out.
    const board::Cells zone = file.nodes[file.root].zone;
    store::Store s;
    if (!s.open(dir, options, error)) return fail(error);
    const store::Status status =
        s.insert(file.board, p, file.makerWins ? store::Winner::maker : store::Winner::breaker,
                 zone, calls, bytes.data(), bytes.size(), error);
    // What remains after this test is inserted or present; both are reported as done, and the
    // status member tells them apart.
    if (status == store::Status::full || status == store::Status::failed ||
        status == store::Status::refused) {
        return fail(dir + ": " + store::statusText(status) + ": " + error, exitFor(status));
    }
    Json line;
    line["status"] = store::statusText(status);
    line["position"] = board::positionText(file.board, p);
    line["board"] = file.board.name();
    line["k"] = file.board.k;
    return printLine(line);
}

}  // namespace

// Binds the options to local variables, parses, then runs the chosen command. The variables are
// bound by reference, so they have to outlive the parse.
int runMbstore(int argc, const char* const* argv) {
    CLI::App app(DESCRIPTION, "mbstore");
    app.get_formatter()->column_width(30);
    app.set_version_flag("--version", std::string("mbstore ") + toolset::VERSION_LONG,
                         "print the version and end");
    // Exactly one subcommand is required, which is why the last command below can run without a
    // test of its own.
    app.require_subcommand(1);
    std::uint64_t mapMB = 1024;
    app.add_option("--map-size", mapMB, "the store's size bound in MB (default 1024)")
        ->check(CLI::Range(std::uint64_t{1}, std::uint64_t{1} << 40));

    // Each subcommand binds its first positional to dir; they can share it because only one of
    // them runs.
    std::string dir, file, boardText = "7x7", position, out;
    std::vector<std::string> sources;
    int k = 5;
    std::uint64_t calls = 0;
    CLI::App* statsCmd = app.add_subcommand("stats", "the entries and their bytes");
    statsCmd->add_option("DIR", dir, "the store's folder")->required();
    CLI::App* mergeCmd = app.add_subcommand("merge", "adds the entries DEST lacks");
    mergeCmd->add_option("DEST", dir, "the store merged into")->required();
    mergeCmd->add_option("SRC", sources, "the stores merged from")->required();
    CLI::App* getCmd = app.add_subcommand("get", "the entry of a position");
    getCmd->add_option("DIR", dir, "the store's folder")->required();
    getCmd->add_option("--board", boardText, "board RxC (default 7x7)");
    getCmd->add_option("--k", k, "line length (default 5)");
    getCmd->add_option("--position", position, "\"maker=d4,c3 breaker=e5 [tomove=...]\"")
        ->required();
    getCmd->add_option("--out", out, "writes the stored proof, for the position asked");
    CLI::App* putCmd = app.add_subcommand("put", "checks and stores a proof file");
    putCmd->add_option("DIR", dir, "the store's folder")->required();
    putCmd->add_option("FILE", file, "the proof file")->required();
    putCmd->add_option("--calls", calls, "the search calls the proof cost (default 0)");
    // Lets --map-size, which belongs to the program, also stand after a subcommand, as in: mbstore
    // stats DIR --map-size 2048.
    for (CLI::App* sub : {statsCmd, mergeCmd, getCmd, putCmd}) sub->fallthrough();

    try {
        // The help and version requests derive from ParseError, so their handlers have to come
        // before its own, or asking for help would end as bad usage.
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp& e) {
        return app.exit(e) == 0 && std::fflush(stdout) == 0 ? 0 : EXIT_USAGE;
    } catch (const CLI::CallForAllHelp& e) {
        return app.exit(e) == 0 && std::fflush(stdout) == 0 ? 0 : EXIT_USAGE;
    } catch (const CLI::CallForVersion& e) {
        return app.exit(e) == 0 && std::fflush(stdout) == 0 ? 0 : EXIT_USAGE;
    } catch (const CLI::ParseError& e) {
        // Every other refusal is bad usage, said after the program's name as every program
        // of ours says it.
        std::fprintf(stderr, "mbstore: %s\n(mbstore --help explains the options)\n", e.what());
        return EXIT_USAGE;
    }
    store::OpenOptions options;
    // MB to bytes: the default 1024 becomes 1073741824. The option's upper limit of 2^40 MB
    // becomes 2^60, which still fits in 64 bits.
    options.mapBytes = mapMB << 20;
    try {
        if (*statsCmd) return stats(dir, options);
        if (*mergeCmd) return merge(dir, sources, options);
        if (*getCmd) return get(dir, boardText, k, position, out, options);
        return put(dir, file, calls, options);
    } catch (const std::bad_alloc&) {
        return fail("out of memory");
    }
}
