// mbprove and mbcheck run as a user runs them, their whole output compared. Only the
// elapsed times vary between runs; they are masked.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "proof_codec.h"
#include "support/mbsearch_report.h"
#include "support/run_program.h"

using namespace proof_test;
using test_support::describeArgs;
using test_support::maskSeconds;
using test_support::ProgramRun;
using test_support::readFile;
using test_support::TempDir;
using test_support::writeFile;

namespace {

using Args = std::vector<std::string>;

// Runs `program` with `a`, standard input read from /dev/null.
ProgramRun run(const char* program, const Args& a) {
    test_support::RunSettings settings;
    settings.stdinFromNull = true;
    return test_support::runProgram(program, a, settings);
}
ProgramRun mbsearch(const Args& a) {
    return run(MBSEARCH_BIN, a);
}
ProgramRun mbprove(const Args& a) {
    return run(MBPROVE_BIN, a);
}
ProgramRun mbcheck(const Args& a) {
    return run(MBCHECK_BIN, a);
}

// `text` with the number after each `key` replaced by `mask`; the text is left as it is
// where no number follows, so that a comparison fails.
std::string maskNumber(const std::string& text, const std::string& key, const std::string& mask) {
    std::string out;
    std::size_t done = 0;
    for (std::size_t at = text.find(key); at != std::string::npos; at = text.find(key, at + 1)) {
        const std::size_t start = at + key.size();
        std::size_t end = start;
        while (end < text.size() &&
               std::string("0123456789.e+-").find(text[end]) != std::string::npos) {
            ++end;
        }
        if (end == start) continue;
        out.append(text, done, start - done);
        out += mask;
        done = end;
    }
    return out.append(text, done, std::string::npos);
}

const char PROVE_USAGE[] =
    "usage: mbprove [--cell F] [--limit T] [--answer G] [--out FILE]\n"
    "Runs the Maker-Breaker proof search of mbsearch on the 7x7 board with lines of five,\n"
    "from the start where Maker holds cell F (0..48, default 24) and, with --answer,\n"
    "Breaker holds cell G (a negative G: Breaker has not answered), for at most T seconds\n"
    "(default 300). Prints mbsearch's report line. With --out, a proved Breaker win is\n"
    "written to FILE as a proof that mbcheck verifies.\n"
    "Exit status: 0 proved, 1 not proved, 2 bad argument, 3 out of memory,\n"
    "4 report not written, 5 proof file not written.\n";

const char CHECK_USAGE[] =
    "usage: mbcheck FILE\n"
    "Verifies the Maker-Breaker proof in FILE, written by mbprove, without trusting the\n"
    "search that made it, and prints one JSON line with the verdict.\n"
    "Exit status: 0 valid, 1 invalid, 2 unreadable, 4 report not written.\n";

struct Start {
    Args positional;  // mbsearch's arguments
    Args options;     // the same start for mbprove
    int f, g;
    bool sameReport;  // compare the report with mbsearch's
};

}  // namespace

// Every proved start of mbsearch's end-to-end runs: mbprove writes a proof, and mbcheck
// accepts it, counting every node the writer wrote. For a start of each kind mbprove's
// report is mbsearch's.
TEST(ProveAndCheck, EveryProvedStartGivesAProofThatMbcheckAccepts) {
    const Start starts[] = {
        {{}, {}, 24, -1, true},
        {{"31", "60", "31"}, {"--cell", "31", "--limit", "60", "--answer", "31"}, 31, 31, true},
        {{"6", "60", "25"}, {"--answer", "25", "--cell", "6"}, 6, 25, false},
        {{"0", "60", "25"}, {"--cell", "0", "--answer", "25"}, 0, 25, false},
        {{"24", "60", "31"}, {"--answer", "31"}, 24, 31, false},
        {{"37", "60", "-5"}, {"--cell", "37", "--answer", "-5", "--limit", "60"}, 37, -5, true},
        {{"37", "60"}, {"--cell", "37"}, 37, -1, false},
    };
    const TempDir dir;
    for (const Start& s : starts) {
        const std::string file = dir.file("p" + std::to_string(s.f) + "_" + std::to_string(s.g));
        SCOPED_TRACE(file);
        Args options = s.options;
        options.insert(options.end(), {"--out", file});
        const ProgramRun prove = mbprove(options);
        EXPECT_EQ(prove.status, 0);
        if (s.sameReport) {
            const ProgramRun search = mbsearch(s.positional);
            EXPECT_EQ(search.status, 0);
            EXPECT_EQ(maskSeconds(prove.out), maskSeconds(search.out));
        }

        unsigned nodes = 0;
        unsigned long long bytes = 0;
        ASSERT_EQ(std::sscanf(prove.err.c_str(), "lines=60\nmbprove: proof of %u nodes, %llu bytes",
                              &nodes, &bytes),
                  2)
            << prove.err;
        EXPECT_EQ(maskNumber(prove.err, "\" in ", "T"),
                  "lines=60\nmbprove: proof of " + std::to_string(nodes) + " nodes, " +
                      std::to_string(bytes) + " bytes, written to \"" + file + "\" in T s\n");
        EXPECT_EQ(bytes, readFile(file).size());

        const ProgramRun check = mbcheck({file});
        EXPECT_EQ(check.out, "{\"valid\":true,\"nodes\":" + std::to_string(nodes) + ",\"f\":" +
                                 std::to_string(s.f) + ",\"g\":" + std::to_string(s.g) + "}\n");
        EXPECT_EQ(check.err, "");
        EXPECT_EQ(check.status, 0);
    }
}

TEST(ProveAndCheck, MbproveRefusesBadOptionsAndReportsAProofItCouldNotWrite) {
    const TempDir dir;
    const std::string refusedAt = "lines=60\nmbprove: ";
    struct Case {
        Args args;
        int status;
        std::string out, err;
    };
    const std::string cutReport = test_support::cutReport("24", "-1");
    const std::string f31g31 = maskSeconds(mbsearch({"31", "60", "31"}).out);
    std::vector<Case> cases = {
        {{"--help"}, 0, PROVE_USAGE, ""},
        {{"--cell", "x"}, 2, "", refusedAt + "invalid argument: stoi (cell f \"x\")\n"},
        {{"--cell", "49"}, 2, "", refusedAt + "cell f must lie in 0..48, got 49\n"},
        {{"--limit", "soon"},
         2,
         "",
         refusedAt + "invalid argument: stod (time limit T \"soon\")\n"},
        {{"--answer", "49"},
         2,
         "",
         refusedAt + "cell g must lie in 0..48 (or be negative), got 49\n"},
        {{"--depth", "3"}, 2, "", refusedAt + "unknown option \"--depth\"\n" + PROVE_USAGE},
        {{"--cell"}, 2, "", refusedAt + "option --cell needs a value\n" + PROVE_USAGE},
        {{"--cell", "3", "--cell", "4"},
         2,
         "",
         refusedAt + "option --cell is given twice\n" + PROVE_USAGE},
        {{"--out", ""}, 2, "", refusedAt + "option --out needs a file name\n" + PROVE_USAGE},
        // Nothing proved: the report as mbsearch prints it, and no file.
        {{"--limit", "-1", "--out", dir.file("none")},
         1,
         cutReport,
         refusedAt + "Breaker's win was not proved; no proof written\n"},
        {{"--cell", "31", "--answer", "31", "--out", dir.file("missing/p")},
         5,
         f31g31,
         refusedAt + "cannot open the proof file \"" + dir.file("missing/p") +
             "\": No such file or directory\n"},
    };
    if (std::filesystem::exists("/dev/full")) {
        cases.push_back({{"--cell", "31", "--answer", "31", "--out", "/dev/full"},
                         5,
                         f31g31,
                         refusedAt + "the proof file \"/dev/full\" was not written: No space "
                                     "left on device\n"});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(describeArgs(c.args));
        const ProgramRun o = mbprove(c.args);
        EXPECT_EQ(maskSeconds(o.out), c.out);
        EXPECT_EQ(o.err, c.err);
        EXPECT_EQ(o.status, c.status);
    }
    EXPECT_FALSE(std::filesystem::exists(dir.file("none")));
}

TEST(ProveAndCheck, MbcheckReportsValidInvalidAndUnreadableFiles) {
    const TempDir dir;
    const std::string good = dir.file("good");
    ASSERT_EQ(mbprove({"--cell", "31", "--answer", "31", "--out", good}).status, 0);
    const Bytes bytes = [&] {
        const std::string s = readFile(good);
        return Bytes(s.begin(), s.end());
    }();
    const std::size_t n = decode(bytes).nodes.size();

    // The root (last) turned into an OR node while Maker is to move, sealed again.
    PFile broken = decode(bytes);
    broken.nodes.back().kind = BREAKER_OR;
    const Bytes b = encode(broken);
    writeFile(dir.file("invalid"), std::string(b.begin(), b.end()));
    Bytes flipped = bytes;
    flipped[40] ^= 4;
    writeFile(dir.file("damaged"), std::string(flipped.begin(), flipped.end()));

    const std::string root = std::to_string(n - 1);
    struct Case {
        Args args;
        int status;
        std::string out, err;
    };
    const Case cases[] = {
        {{good}, 0, "{\"valid\":true,\"nodes\":" + std::to_string(n) + ",\"f\":31,\"g\":31}\n", ""},
        {{dir.file("invalid")},
         1,
         "{\"valid\":false,\"nodes\":" + root + ",\"f\":31,\"g\":31,\"node\":" + root +
             ",\"rule\":\"kind-side\",\"detail\":\"an OR node with Maker to move\"}\n",
         "mbcheck: " + dir.file("invalid") + ": invalid: node " + root +
             " breaks rule kind-side: an OR node with Maker to move\n"},
        {{dir.file("damaged")},
         2,
         "{\"valid\":false,\"unreadable\":true,\"nodes\":0,\"rule\":\"checksum\",\"detail\":"
         "\"checksum mismatch: the file is damaged or cut short\"}\n",
         "mbcheck: " + dir.file("damaged") +
             ": unreadable (checksum): checksum mismatch: the file is damaged or cut short\n"},
        {{dir.file("absent")},
         2,
         "{\"valid\":false,\"unreadable\":true,\"nodes\":0,\"rule\":\"file\",\"detail\":"
         "\"cannot open: No such file or directory\"}\n",
         "mbcheck: " + dir.file("absent") + ": cannot open: No such file or directory\n"},
        {{dir.file("")},
         2,
         "{\"valid\":false,\"unreadable\":true,\"nodes\":0,\"rule\":\"file\",\"detail\":"
         "\"cannot read: Is a directory\"}\n",
         "mbcheck: " + dir.file("") + ": cannot read: Is a directory\n"},
        {{"--help"}, 0, CHECK_USAGE, ""},
        {{}, 2, "", std::string("mbcheck: expected one proof file\n") + CHECK_USAGE},
        {{good, good}, 2, "", std::string("mbcheck: expected one proof file\n") + CHECK_USAGE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(describeArgs(c.args));
        const ProgramRun o = mbcheck(c.args);
        EXPECT_EQ(o.out, c.out);
        EXPECT_EQ(o.err, c.err);
        EXPECT_EQ(o.status, c.status);
    }
}
