// mbprove and mbcheck run as a user runs them, their whole output compared. Only the
// elapsed times vary between runs; they are masked.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <future>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "proof_codec.h"
#include "support/mbsearch_report.h"
#include "support/provenance_text.h"
#include "support/run_program.h"
#include "support/sanitizers.h"
#include "version.h"

using namespace proof_test;
using test_support::describeArgs;
using test_support::maskProverOutput;
using test_support::maskSeconds;
using test_support::ProgramRun;
using test_support::readFile;
using test_support::TempDir;
using test_support::writeFile;

namespace {

using test_support::withWriter;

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

// The usage lines that follow a refusal of the command line's shape.
const char PROVE_SYNOPSIS[] =
    "usage: mbprove [--board RxC] [--k K] [--cell F [--answer G] | --position P]\n"
    "               [--limit T] [--out FILE [--compact]] [--search fixed|cost|stream|threat]\n"
    "               [--threat-budget C]\n"
    "               [--threat-space Q [--threat-depth D] [--threat-every-reply]]\n"
    "               [--forcing | --no-forcing]\n"
    "               [--memory MB] [--spill DIR]\n"
    "               [--answers [--threads N] [--budget B]] [--no-name-answer]\n"
    "               [--quiet | --progress]\n"
    "       mbprove --help | -h | --version\n"
    "(mbprove --help explains them)\n";

const char CHECK_USAGE[] =
    "usage: mbcheck FILE\n"
    "       mbcheck --help | -h | --version\n"
    "Verifies the Maker-Breaker proof in FILE (\"-\": standard input), written by mbprove,\n"
    "without trusting the search that made it, and prints one JSON line with the verdict.\n"
    "A proof shows that Breaker wins or that Maker wins: where the header was read, the\n"
    "line's \"winner\" is \"breaker\" or \"maker\", the side the file claims (proved when\n"
    "\"valid\" is true).\n"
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
        {{"0", "60", "25"}, {"--cell", "0", "--limit", "60", "--answer", "25"}, 0, 25, true},
        {{"6", "60", "25"}, {"--answer", "25", "--cell", "6"}, 6, 25, false},
        {{"0", "60", "25"}, {"--cell", "a1", "--answer", "E4"}, 0, 25, true},
        {{"24", "60", "31"}, {"--answer", "31"}, 24, 31, false},
        {{"37", "60", "-5"}, {"--cell", "37", "--answer", "-5", "--limit", "60"}, 37, -5, true},
        {{"37", "60"}, {"--cell", "37"}, 37, -1, false},
        // g = f, as mbsearch defines it: Breaker on f, Maker to move and owning nothing.
        {{"31", "60", "31"}, {"--cell", "31", "--answer", "d5"}, 31, 31, true},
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
            // mbsearch's line byte for byte, then, with Breaker to move, the answer's line.
            const std::size_t cut = prove.out.find('\n') + 1;
            EXPECT_EQ(maskSeconds(prove.out.substr(0, cut)), maskSeconds(search.out));
            const std::string rest = prove.out.substr(cut);
            EXPECT_EQ(rest.empty(), s.g >= 0 || s.g == s.f) << rest;
            if (!rest.empty()) {
                EXPECT_EQ(rest.rfind("{\"answer\":\"", 0), 0u) << rest;
            }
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
        EXPECT_EQ(check.out,
                  withWriter("{\"valid\":true,\"nodes\":" + std::to_string(nodes) +
                             ",\"f\":" + std::to_string(s.f) + ",\"g\":" + std::to_string(s.g) +
                             ",\"board\":\"7x7\",\"k\":5,\"winner\":\"breaker\"}\n"));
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
    const std::string f0g25 = maskSeconds(mbsearch({"0", "60", "25"}).out);
    const std::string refused8x8 = "lines=96\nmbprove: ";
    std::vector<Case> cases = {
        {{"--cell", "x"},
         2,
         "",
         refusedAt + "cell f must be a cell's number (0..48) or name (a1..g7), got \"x\"\n"},
        {{"--answer", "99999999999"},
         2,
         "",
         refusedAt + "cell g \"99999999999\" is out of range\n"},
        {{"--limit", "1e999"}, 2, "", refusedAt + "the time limit T \"1e999\" is out of range\n"},
        {{"--cell", "49"}, 2, "", refusedAt + "cell f must lie in 0..48, got 49\n"},
        {{"--limit", "soon"},
         2,
         "",
         refusedAt + "the time limit T must be a number of seconds, got \"soon\"\n"},
        {{"--limit=soon"},
         2,
         "",
         refusedAt + "the time limit T must be a number of seconds, got \"soon\"\n"},
        {{"--answers=1"}, 2, "", refusedAt + "option --answers takes no value\n" + PROVE_SYNOPSIS},
        {{"--quiet", "--progress"},
         2,
         "",
         refusedAt + "--quiet and --progress do not go together\n" + PROVE_SYNOPSIS},
        {{"--forcing", "--no-forcing"},
         2,
         "",
         refusedAt + "--forcing and --no-forcing do not go together\n" + PROVE_SYNOPSIS},
        {{"--forcing"},
         2,
         "",
         refusedAt + "--forcing belongs to --search cost or --search stream\n" + PROVE_SYNOPSIS},
        {{"--depth=3"}, 2, "", refusedAt + "unknown option \"--depth=3\"\n" + PROVE_SYNOPSIS},
        {{"--answer", "49"},
         2,
         "",
         refusedAt + "cell g must lie in 0..48 (or be negative), got 49\n"},
        {{"--depth", "3"}, 2, "", refusedAt + "unknown option \"--depth\"\n" + PROVE_SYNOPSIS},
        {{"--cell"}, 2, "", refusedAt + "option --cell needs a value\n" + PROVE_SYNOPSIS},
        {{"--cell", "3", "--cell", "4"},
         2,
         "",
         refusedAt + "option --cell is given twice\n" + PROVE_SYNOPSIS},
        {{"--out", ""}, 2, "", refusedAt + "option --out needs a file name\n" + PROVE_SYNOPSIS},
        // The board, the position and the portfolio's options.
        {{"--board", "17x17"},
         2,
         "",
         refusedAt + "the board must have 1 to 256 cells (R x C <= 256), got 17x17\n"},
        {{"--board", "7"},
         2,
         "",
         refusedAt + "the board must be given as RxC (for instance 7x7), got \"7\"\n"},
        {{"--k", "6", "--board", "4x4"},
         2,
         "",
         refusedAt + "the line length k must lie in 2..4 on a 4x4 board, got 6\n"},
        {{"--k", "1"},
         2,
         "",
         refusedAt + "the line length k must lie in 2..7 on a 7x7 board, got 1\n"},
        {{"--k", "5x"},
         2,
         "",
         refusedAt + "the line length k must be a whole number, got \"5x\"\n"},
        {{"--position", "maker=h1"},
         2,
         "",
         refusedAt + "position: cell \"h1\" lies off the 7x7 board\n"},
        {{"--board", "8x8", "--cell", "64"},
         2,
         "",
         refused8x8 + "cell f: cell \"64\" lies off the 8x8 board (cells 0..63)\n"},
        {{"--board", "8x8", "--position", "maker=d4 breaker=d4"},
         2,
         "",
         refused8x8 + "position: cell d4 is given twice\n"},
        {{"--position", "maker=a1,b1,c1"},
         2,
         "",
         refusedAt + "position: no game reaches 3 Maker cells against 0 Breaker cells (Maker "
                     "moves first: Maker holds as many cells as Breaker or one more)\n"},
        {{"--position", "maker=a1,b1 breaker=a2 tomove=maker"},
         2,
         "",
         refusedAt + "position: Maker holds one cell more, so Breaker is to move\n"},
        {{"--position", "maker=a1,a2,a3,a4,a5 breaker=g1,g2,g3,g4"},
         2,
         "",
         refusedAt + "position: Maker already owns the line a1,a2,a3,a4,a5\n"},
        {{"--position", "white=a1"},
         2,
         "",
         refusedAt + "position: unknown part \"white=a1\" (expected maker=CELLS, breaker=CELLS, "
                     "tomove=maker|breaker)\n"},
        {{"--position", "maker=\x1b[2Jd4"},
         2,
         "",
         refusedAt + "position: cell \"\\x1b[2Jd4\" is not a cell name (like d4) or number\n"},
        {{"--position", "maker=d4", "--cell", "3"},
         2,
         "",
         refusedAt + "--position gives the whole start: it does not go with --cell or --answer\n" +
             PROVE_SYNOPSIS},
        {{"--board", "4x4", "--k", "4", "--answer", "3"},
         2,
         "",
         std::string("lines=10\nmbprove: --answer needs --cell on a board other than 7x7 with "
                     "lines of five\n") +
             PROVE_SYNOPSIS},
        {{"--answers", "--answer", "5"},
         2,
         "",
         refusedAt + "--answers races Breaker's answers: it does not go with --answer\n" +
             PROVE_SYNOPSIS},
        {{"--answers", "--answers"},
         2,
         "",
         refusedAt + "option --answers is given twice\n" + PROVE_SYNOPSIS},
        {{"--threads", "2"},
         2,
         "",
         refusedAt + "option --threads belongs to --answers\n" + PROVE_SYNOPSIS},
        {{"--answers", "--threads", "0"},
         2,
         "",
         refusedAt + "the thread count N must lie in 1..256, got \"0\"\n"},
        {{"--answers", "--budget", "-5"},
         2,
         "",
         refusedAt + "the call budget B must be a whole number in 1..2^40, got \"-5\"\n"},
        {{"--answers", "--position", "maker=d4 breaker=e4"},
         2,
         "",
         refusedAt + "--answers needs a start where Breaker is to move\n"},
        // Nothing proved: the report as mbsearch prints it, and no file.
        {{"--limit", "-1", "--out", dir.file("none")},
         1,
         cutReport,
         refusedAt + "Breaker's win was not proved; no proof written\n"},
        // The proof file is made before the search: a path that cannot be written costs
        // no search and gives no report.
        {{"--cell", "0", "--answer", "25", "--out", dir.file("missing/p")},
         5,
         "",
         refusedAt + "cannot open the proof file \"" + dir.file("missing/p") +
             "\": No such file or directory\n"},
    };
    if (std::filesystem::exists("/dev/full")) {
        cases.push_back({{"--cell", "0", "--answer", "25", "--out", "/dev/full"},
                         5,
                         f0g25,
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

// --help prints the whole usage, which opens with the lines shown after a refusal.
TEST(ProveAndCheck, MbproveHelp) {
    for (const Args& a :
         {Args{"--help"}, Args{"--cell", "3", "--help"}, Args{"--answers", "--help"}, Args{"-h"},
          Args{"--limit", "soon", "-h"}, Args{"--version", "-h"}, Args{"--depth=3", "--help"},
          Args{"--depth", "3", "-h"}}) {
        SCOPED_TRACE(describeArgs(a));
        const ProgramRun o = mbprove(a);
        const std::string synopsis(PROVE_SYNOPSIS, std::strlen(PROVE_SYNOPSIS) - 31);
        EXPECT_EQ(o.out.compare(0, synopsis.size(), synopsis), 0) << o.out;
        EXPECT_NE(o.out.find("\nExit status: 0 proved, 1 not proved"), std::string::npos);
        EXPECT_NE(o.out.find("\n--search stream is the search by cost in bounded memory"),
                  std::string::npos);
        EXPECT_EQ(o.err, "");
        EXPECT_EQ(o.status, 0);
    }
}

std::string maskLines(const std::string& out);

// --version prints the toolset's version on standard output, wherever it stands.
TEST(ProveAndCheck, MbproveVersion) {
    for (const Args& a :
         {Args{"--version"}, Args{"--cell", "x", "--version"}, Args{"--cell=x", "--version"}}) {
        SCOPED_TRACE(describeArgs(a));
        const ProgramRun o = mbprove(a);
        EXPECT_EQ(o.out, std::string("mbprove ") + toolset::VERSION_LONG + "\n");
        EXPECT_EQ(o.err, "");
        EXPECT_EQ(o.status, 0);
    }
}

// --opt=value reads as --opt value, for every option that takes a value.
TEST(ProveAndCheck, BothOptionForms) {
    const TempDir dir;
    struct Pair {
        Args spaced, joined;
    };
    const std::vector<Pair> pairs = {
        {{"--cell", "d5", "--limit", "60"}, {"--cell=d5", "--limit=60"}},
        {{"--cell", "0", "--answer", "25"}, {"--cell=0", "--answer=25"}},
        {{"--board", "4x5", "--k", "4", "--position", "maker=b2 breaker=c2"},
         {"--board=4x5", "--k=4", "--position=maker=b2 breaker=c2"}},
        {{"--board", "4x5", "--k", "4", "--search", "cost", "--memory", "64"},
         {"--board=4x5", "--k=4", "--search=cost", "--memory=64"}},
        {{"--answers", "--cell", "31", "--threads", "1", "--budget", "500"},
         {"--answers", "--cell=31", "--threads=1", "--budget=500"}},
        // A value that looks like an option is taken whole in both forms.
        {{"--limit", "-1", "--out", "--x"}, {"--limit=-1", "--out=--x"}},
    };
    for (const Pair& p : pairs) {
        SCOPED_TRACE(describeArgs(p.joined));
        const ProgramRun spaced = mbprove(p.spaced), joined = mbprove(p.joined);
        EXPECT_EQ(maskProverOutput(joined.out), maskProverOutput(spaced.out));
        EXPECT_EQ(maskNumber(joined.err, " in ", "S"), maskNumber(spaced.err, " in ", "S"));
        EXPECT_EQ(joined.status, spaced.status);
        EXPECT_NE(joined.out, "");
    }
    std::filesystem::remove("--x");
    const ProgramRun written = mbprove({"--cell=31", "--out=" + dir.file("p")});
    EXPECT_EQ(written.status, 0) << written.err;
    EXPECT_EQ(mbcheck({dir.file("p")}).status, 0);
}

// An output that cannot be written is refused before the search starts: at once, with
// no report, status 5, and nothing left behind. The limit would let the search run for
// 30 s.
TEST(ProveAndCheck, UnwritableOutputIsRefusedBeforeSearching) {
    const TempDir dir;
    struct Case {
        std::string out, why;
    };
    const std::vector<Case> cases = {
        {"/nonexistent/x.proof", "No such file or directory"},
        {dir.path(), "Is a directory"},
        {dir.file("absent/x.proof"), "No such file or directory"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.out);
        const auto t0 = std::chrono::steady_clock::now();
        const ProgramRun o = mbprove(
            {"--board", "8x8", "--k", "5", "--cell", "27", "--limit", "30", "--out", c.out});
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        EXPECT_LT(seconds, 1.0);
        EXPECT_EQ(o.out, "");
        EXPECT_EQ(o.err, "lines=96\nmbprove: cannot open the proof file \"" + c.out +
                             "\": " + c.why + "\n");
        EXPECT_EQ(o.status, 5);
    }
    EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
}

// "--out -" writes the proof alone to standard output (the report line goes to standard
// error), so that it pipes into "mbcheck -"; a terminal is refused before searching.
TEST(ProveAndCheck, ProofToStandardOutput) {
    const TempDir dir;
    test_support::RunSettings settings;
    settings.stdinFromNull = true;
    settings.stdoutPath = dir.file("p.proof");
    const ProgramRun o = test_support::runProgram(
        MBPROVE_BIN, {"--board", "5x5", "--k", "4", "--cell", "b2", "--quiet", "--out", "-"},
        settings);
    EXPECT_EQ(o.status, 1);  // Maker wins
    EXPECT_NE(o.err.find("\n{\"board\":\"5x5\",\"k\":4,"), std::string::npos) << o.err;
    const ProgramRun c = mbcheck({dir.file("p.proof")});
    EXPECT_EQ(c.status, 0);
    EXPECT_NE(c.out.find("\"valid\":true"), std::string::npos) << c.out;
    EXPECT_NE(c.out.find("\"winner\":\"maker\""), std::string::npos) << c.out;

    const std::string pipe = std::string(MBPROVE_BIN) +
                             " --board 4x4 --k 4 --cell a1 --quiet --out - 2>/dev/null | " +
                             MBCHECK_BIN + " -";
    const ProgramRun piped = run("/bin/sh", {"-c", pipe});
    EXPECT_EQ(piped.status, 0);
    EXPECT_NE(piped.out.find("\"valid\":true,\"nodes\":1,\"f\":0,\"g\":-1,\"board\":\"4x4\""),
              std::string::npos)
        << piped.out;
}

// --compact writes the same proof as version 4: mbcheck accepts it with the same line, and
// it is a fraction of the size; without --out it is refused.
TEST(ProveAndCheck, CompactProofs) {
    const TempDir dir;
    const struct {
        Args start;
        const char* winner;
    } cases[] = {
        {{"--board", "7x7", "--k", "5", "--cell", "24"}, "breaker"},
        {{"--board", "5x5", "--k", "4", "--cell", "b2"}, "maker"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(test_support::describeArgs(c.start));
        Args plain = c.start, compact = c.start;
        plain.insert(plain.end(), {"--quiet", "--out", dir.file("plain.proof")});
        compact.insert(compact.end(), {"--quiet", "--out", dir.file("compact.proof"), "--compact"});
        const ProgramRun a = mbprove(plain), b = mbprove(compact);
        EXPECT_EQ(a.status, b.status) << b.err;
        const ProgramRun ca = mbcheck({dir.file("plain.proof")});
        const ProgramRun cb = mbcheck({dir.file("compact.proof")});
        EXPECT_EQ(cb.status, 0) << cb.err;
        EXPECT_NE(cb.out.find(std::string("\"winner\":\"") + c.winner + "\""), std::string::npos)
            << cb.out;
        // The same line but for the writer's version.
        EXPECT_EQ(ca.out.substr(0, ca.out.find("\"writer\"")),
                  cb.out.substr(0, cb.out.find("\"writer\"")));
        EXPECT_LT(std::filesystem::file_size(dir.file("compact.proof")) * 10,
                  std::filesystem::file_size(dir.file("plain.proof")));
    }
    const ProgramRun refused = mbprove({"--cell", "3", "--compact"});
    EXPECT_EQ(refused.status, 2);
    EXPECT_NE(refused.err.find("mbprove: --compact belongs to --out\n"), std::string::npos)
        << refused.err;
}

// The proof goes to a temporary file beside the final name, renamed when complete: a
// write cut short by a file-size limit leaves no file at all, and a complete one leaves
// the final file alone.
TEST(ProveAndCheck, AnInterruptedWriteLeavesNoFileUnderTheFinalName) {
    const TempDir dir;
    test_support::RunSettings settings;
    settings.stdinFromNull = true;
    settings.inChild = [] {
        std::signal(SIGXFSZ, SIG_DFL);
        const rlimit small{4 << 10, 4 << 10};
        return setrlimit(RLIMIT_FSIZE, &small) == 0;
    };
    for (const Args& a : {Args{"--cell", "24"}, Args{"--answers", "--cell", "24"},
                          Args{"--search", "stream", "--cell", "24"}}) {
        SCOPED_TRACE(describeArgs(a));
        Args args = a;
        args.insert(args.end(), {"--out", dir.file("p.proof")});
        const ProgramRun cut = test_support::runProgram(MBPROVE_BIN, args, settings);
        EXPECT_EQ(cut.status, 5);
        EXPECT_NE(cut.err.find("\" was not written: "), std::string::npos) << cut.err;
        EXPECT_NE(cut.err.find("File too large\n"), std::string::npos) << cut.err;
        EXPECT_TRUE(std::filesystem::is_empty(dir.path()));

        const ProgramRun whole = mbprove(args);
        EXPECT_EQ(whole.status, 0) << whole.err;
        std::vector<std::string> names;
        for (const auto& e : std::filesystem::directory_iterator(dir.path()))
            names.push_back(e.path().filename().string());
        EXPECT_EQ(names, std::vector<std::string>{"p.proof"});
        EXPECT_EQ(mbcheck({dir.file("p.proof")}).status, 0);
        std::filesystem::remove(dir.file("p.proof"));
    }
}

// Ctrl-C: mbprove says how far it got on standard error, prints no report, leaves no
// proof file and exits with 130.
TEST(ProveAndCheck, InterruptSaysHowFarItGot) {
    const TempDir dir;
    struct Case {
        Args args;
        std::string err;  // with the numbers masked
    };
    const std::vector<Case> cases = {
        {{"--cell", "27"},
         "lines=96\nmbprove: interrupted after N calls in N s; no report, no proof written\n"},
        {{"--answers", "--cell", "27", "--threads", "2"},
         "lines=96\nmbprove: interrupted after N s; no report, no proof written\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(describeArgs(c.args));
        std::vector<std::string> args = {MBPROVE_BIN, "--board", "8x8",
                                         "--k",       "5",       "--limit",
                                         "30",        "--out",   dir.file("x.proof")};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const std::string errPath = dir.file("err");
        const pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            const int devNull = open("/dev/null", O_RDWR);
            const int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            if (devNull < 0 || err < 0) _exit(126);
            dup2(devNull, 0);
            dup2(devNull, 1);
            dup2(err, 2);
            std::vector<char*> argv;
            for (std::string& a : args) argv.push_back(a.data());
            argv.push_back(nullptr);
            execv(argv[0], argv.data());
            _exit(127);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(700));
        ASSERT_EQ(kill(pid, SIGINT), 0);
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        ASSERT_TRUE(WIFEXITED(status)) << status;
        EXPECT_EQ(WEXITSTATUS(status), 130);
        const std::string err = readFile(errPath);
        EXPECT_EQ(maskNumber(maskNumber(err, "after ", "N"), "in ", "N"), c.err) << err;
        std::filesystem::remove(errPath);
        EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
    }
}

// Breaker's winning move at a Breaker-to-move root is named by default (--name-answer asks
// for it, --no-name-answer leaves it out). On mbsearch's starts a line of its own follows
// mbsearch's line, unchanged; elsewhere the report line ends with it and the version. Each
// named answer, played, is a Breaker win.
TEST(ProveAndCheck, NameAnswer) {
    const std::string version = std::string("\"version\":\"") + toolset::VERSION_LONG + "\"";
    for (const std::string cell : {"24", "31", "0"}) {
        SCOPED_TRACE(cell);
        const ProgramRun plain = mbprove({"--cell", cell, "--no-name-answer"});
        EXPECT_EQ(plain.out.find('\n'), plain.out.size() - 1) << plain.out;
        const ProgramRun named = mbprove({"--cell", cell});
        EXPECT_EQ(named.status, 0);
        if (cell == "24") {
            EXPECT_EQ(maskProverOutput(mbprove({"--cell", cell, "--name-answer"}).out),
                      maskProverOutput(named.out));
        }
        const std::size_t cut = named.out.find('\n') + 1;
        EXPECT_EQ(maskSeconds(named.out.substr(0, cut)), maskSeconds(plain.out));
        const std::string second = named.out.substr(cut);
        char name[8] = {};
        int number = -1;
        ASSERT_EQ(
            std::sscanf(second.c_str(), "{\"answer\":\"%3[a-g0-9]\",\"cell\":%d,", name, &number),
            2)
            << second;
        EXPECT_EQ(second, std::string("{\"answer\":\"") + name +
                              "\",\"cell\":" + std::to_string(number) + "," + version + "}\n");
        const ProgramRun played = mbprove({"--cell", cell, "--answer", name});
        EXPECT_NE(played.out.find("\"breaker\":true,\"timedout\":false"), std::string::npos);
    }
    // The known answer on 7x7 from the centre, and on 4x5 with lines of four from b2.
    EXPECT_NE(mbprove({}).out.find("\n{\"answer\":\"c3\",\"cell\":16,"), std::string::npos);
    const ProgramRun small = mbprove({"--board", "4x5", "--k", "4", "--cell", "b2"});
    EXPECT_EQ(small.status, 0);
    EXPECT_NE(small.out.find(",\"answer\":\"c2\"," + version + "}\n"), std::string::npos)
        << small.out;
    EXPECT_EQ(small.out.find('\n'), small.out.size() - 1);
    const ProgramRun played =
        mbprove({"--board", "4x5", "--k", "4", "--position", "maker=b2 breaker=c2"});
    EXPECT_NE(played.out.find("\"breaker\":true,\"timedout\":false"), std::string::npos);
    // No answer where Maker is to move, Maker wins or nothing is proved: mbsearch's line
    // alone on its starts, the version alone elsewhere.
    struct NoAnswer {
        Args args;
        bool versionMember;
    };
    for (const NoAnswer& c :
         {NoAnswer{{"--cell", "0", "--answer", "25"}, false},
          NoAnswer{{"--limit", "0.01", "--cell", "0"}, false},
          NoAnswer{{"--board", "5x5", "--k", "4", "--cell", "c3"}, true},
          NoAnswer{{"--board", "4x5", "--k", "4", "--position", "maker=b2 breaker=c2"}, true}}) {
        SCOPED_TRACE(describeArgs(c.args));
        Args args = c.args;
        args.push_back("--name-answer");
        const ProgramRun o = mbprove(args);
        EXPECT_EQ(o.out.find("\"answer\""), std::string::npos) << o.out;
        EXPECT_EQ(o.out.find('\n'), o.out.size() - 1) << o.out;
        EXPECT_EQ(o.out.find(version + "}\n") != std::string::npos, c.versionMember) << o.out;
    }
    EXPECT_EQ(mbprove({"--name-answer", "--no-name-answer"}).status, 2);
}

// Progress: with --progress, into a file, whole lines while the search runs (once a
// second from its second 2 on) and one at its end; none with --quiet; standard output is
// the same either way. The portfolio's lines sum its provers. The runs go at once: the
// lines follow the clock, not the processor.
TEST(ProveAndCheck, ProgressOnStandardError) {
    // A progress line with its numbers masked, and (`units`) the unit after each dropped:
    // a line of the running search has its counts in units and whole seconds, the end's
    // its counts in full and tenths of seconds.
    const auto shape = [](const std::string& line, bool units) {
        std::string out;
        for (std::size_t i = 0; i < line.size();) {
            if (std::isdigit(static_cast<unsigned char>(line[i])) == 0) {
                out += line[i++];
                continue;
            }
            while (i < line.size() &&
                   (std::isdigit(static_cast<unsigned char>(line[i])) != 0 || line[i] == '.'))
                ++i;
            out += 'N';
            if (units && i + 1 < line.size() && line[i] == ' ' &&
                std::string("kMG").find(line[i + 1]) != std::string::npos)
                i += 2;
        }
        return out;
    };
    const std::string progressShape = "mbprove: N calls, N proof nodes, N calls/s, N s";
    const auto running = [&](const std::string& line) {
        return shape(line, true) == progressShape &&
               line.substr(line.rfind(", ")).find('.') == std::string::npos;
    };
    const auto last = [&](const std::string& line) {
        return shape(line, false) == progressShape &&
               line.substr(line.rfind(", ")).find('.') != std::string::npos;
    };
    const std::vector<Args> slow = {
        {"--cell", "24", "--answer", "0", "--limit", "2.6"},
        {"--cell", "24", "--answer", "0", "--limit", "2.6", "--search", "stream", "--memory", "64"},
        {"--board", "8x8", "--k", "5", "--position", "maker=d4", "--answers", "--threads", "2",
         "--limit", "2.6"}};
    std::vector<std::future<ProgramRun>> loud, quiet;
    for (const Args& args : slow) {
        for (const char* flag : {"--progress", "--quiet"}) {
            Args a = args;
            a.push_back(flag);
            (flag[2] == 'p' ? loud : quiet).push_back(std::async(std::launch::async, [a] {
                return mbprove(a);
            }));
        }
    }
    const auto linesOf = [](const std::string& err) {
        std::vector<std::string> lines;
        std::istringstream in(err);
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        return lines;
    };
    for (std::size_t c = 0; c < slow.size(); ++c) {
        SCOPED_TRACE(describeArgs(slow[c]));
        const ProgramRun l = loud[c].get(), q = quiet[c].get();
        // The first line and what follows the end's line (the streamed search's own) are
        // the same with --quiet; between them, the lines of the running search.
        const std::vector<std::string> loudLines = linesOf(l.err), quietLines = linesOf(q.err);
        ASSERT_GE(loudLines.size(), quietLines.size() + 2) << l.err;
        ASSERT_FALSE(quietLines.empty());
        EXPECT_EQ(loudLines.front(), quietLines.front());
        const std::size_t end = loudLines.size() - quietLines.size();
        for (std::size_t i = 1; i < end; ++i) EXPECT_TRUE(running(loudLines[i])) << loudLines[i];
        EXPECT_TRUE(last(loudLines[end])) << loudLines[end];
        for (std::size_t i = 1; i < quietLines.size(); ++i)
            EXPECT_EQ(maskNumber(loudLines[end + i], " ", "N"),
                      maskNumber(quietLines[i], " ", "N"));
        EXPECT_EQ(l.err.back(), '\n');
        const auto report = [](const std::string& out) {
            return maskNumber(maskSeconds(out), "\":", "N");
        };
        EXPECT_EQ(report(l.out), report(q.out));
        EXPECT_EQ(l.status, q.status);
    }
}

// Off mbsearch's starts the report names the board and the position; a finished search
// is a verdict either way, and a Breaker win's proof names its board for mbcheck.
TEST(ProveAndCheck, OtherBoardsAndPositions) {
    const TempDir dir;
    struct Case {
        Args args;
        int status;
        std::string out;
        std::string check;  // mbcheck's line for the proof; empty: none is written
    };
    const Case cases[] = {
        // Four in a row on 4x4 is Breaker's: the potential closes every first move.
        {{"--board", "4x4", "--k", "4"},
         0,
         "{\"board\":\"4x4\",\"k\":4,\"position\":\"maker= breaker= tomove=maker\",\"f\":-1,"
         "\"g\":-1,\"breaker\":true,\"timedout\":false,\"calls\":17,\"tt\":17,\"nodes\":17,"
         "\"pairCalls\":17,\"pairFound\":0,\"potentialTerms\":16,\"reducePairs\":0,"
         "\"domPrunes\":0,\"rzSkips\":0,\"seconds\":S,\"version\":V}\n",
         "{\"valid\":true,\"nodes\":17,\"f\":-1,\"g\":-1,\"board\":\"4x4\",\"k\":4,"
         "\"position\":\"maker= breaker= tomove=maker\",\"winner\":\"breaker\"}\n"},
        // Three in a row on 4x4 is Maker's: not proved, and not cut either (mbsearch's
        // search deciding: the threat search not first); Maker's proof is the threat search's.
        {{"--board", "4x4", "--k", "3", "--threat-budget", "0"},
         1,
         "{\"board\":\"4x4\",\"k\":3,\"position\":\"maker= breaker= tomove=maker\",\"f\":-1,"
         "\"g\":-1,\"breaker\":false,\"timedout\":false,\"calls\":227,\"tt\":190,\"nodes\":348,"
         "\"pairCalls\":190,\"pairFound\":0,\"potentialTerms\":0,\"reducePairs\":3,"
         "\"domPrunes\":100,\"rzSkips\":0,\"seconds\":S,\"version\":V}\n",
         "{\"valid\":true,\"nodes\":10,\"f\":-1,\"g\":-1,\"board\":\"4x4\",\"k\":3,"
         "\"position\":\"maker= breaker= tomove=maker\",\"winner\":\"maker\"}\n"},
        // --cell and --answer on another board name f and g besides the position.
        {{"--board", "5x5", "--k", "4", "--cell", "c3", "--answer", "b2", "--threat-budget", "0"},
         1,
         "{\"board\":\"5x5\",\"k\":4,\"position\":\"maker=c3 breaker=b2 tomove=maker\","
         "\"f\":12,\"g\":6,\"breaker\":false,\"timedout\":false,\"calls\":1760,\"tt\":1114,"
         "\"nodes\":1958,\"pairCalls\":1114,\"pairFound\":0,\"potentialTerms\":0,"
         "\"reducePairs\":712,\"domPrunes\":4212,\"rzSkips\":0,\"seconds\":S,\"version\":V}\n",
         "{\"valid\":true,\"nodes\":34,\"f\":12,\"g\":6,\"board\":\"5x5\",\"k\":4,"
         "\"winner\":\"maker\"}\n"},
        // mbsearch's start (0, 25) written as a position: the same search, the general line.
        {{"--position", "breaker=e4 maker=A1"},
         0,
         "{\"board\":\"7x7\",\"k\":5,\"position\":\"maker=a1 breaker=e4 tomove=maker\","
         "\"f\":-1,\"g\":-1,\"breaker\":true,\"timedout\":false,\"calls\":265,\"tt\":264,"
         "\"nodes\":264,\"pairCalls\":252,\"pairFound\":122,\"potentialTerms\":0,"
         "\"reducePairs\":317,\"domPrunes\":571,\"rzSkips\":101,\"seconds\":S,\"version\":V}\n",
         "{\"valid\":true,\"nodes\":264,\"f\":-1,\"g\":-1,\"board\":\"7x7\",\"k\":5,"
         "\"position\":\"maker=a1 breaker=e4 tomove=maker\",\"winner\":\"breaker\"}\n"},
        // A start where a Maker node drops moves as dominated by a searched one: its zone
        // keeps the dominating cell, so the certificate holds (it was refused, rule
        // and-accounting, while the zone was the children's union alone).
        {{"--board", "4x7", "--k", "4", "--position",
          "maker=c1,e1,f1,f2,a3,g3,g4 breaker=a1,b1,d1,g1,a2,g2,a4 tomove=breaker"},
         0,
         "{\"board\":\"4x7\",\"k\":4,\"position\":\"maker=c1,e1,f1,f2,a3,g3,g4 "
         "breaker=a1,b1,d1,g1,a2,g2,a4 tomove=breaker\",\"f\":-1,\"g\":-1,\"breaker\":true,"
         "\"timedout\":false,\"calls\":134,\"tt\":115,\"nodes\":137,\"pairCalls\":100,"
         "\"pairFound\":6,\"potentialTerms\":11,\"reducePairs\":97,\"domPrunes\":178,"
         "\"rzSkips\":0,\"seconds\":S,\"answer\":\"f4\",\"version\":V}\n",
         "{\"valid\":true,\"nodes\":67,\"f\":-1,\"g\":-1,\"board\":\"4x7\",\"k\":4,"
         "\"position\":\"maker=c1,e1,f1,f2,a3,g3,g4 breaker=a1,b1,d1,g1,a2,g2,a4 "
         "tomove=breaker\",\"winner\":\"breaker\"}\n"},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(describeArgs(c.args));
        const std::string file = dir.file("p" + std::to_string(n++));
        Args args = c.args;
        args.insert(args.end(), {"--out", file});
        const ProgramRun o = mbprove(args);
        EXPECT_EQ(maskProverOutput(o.out), c.out);
        EXPECT_EQ(o.status, c.status);
        if (c.check.empty()) {
            EXPECT_NE(o.err.find("mbprove: Breaker's win was not proved; no proof written\n"),
                      std::string::npos);
            EXPECT_FALSE(std::filesystem::exists(file));
            continue;
        }
        const ProgramRun check = mbcheck({file});
        EXPECT_EQ(check.out, withWriter(c.check));
        EXPECT_EQ(check.status, 0);
    }
}

// The search by cost: its own counters (deterministic, as the fixed order's), a proof that
// mbcheck accepts, and a memory bound that holds on a start it cannot prove within it.
TEST(ProveAndCheck, SearchByCost) {
    const TempDir dir;
    const std::string file = dir.file("d1.proof");
    const ProgramRun prove = mbprove({"--cell", "3", "--search", "cost", "--out", file});
    EXPECT_EQ(maskProverOutput(prove.out),
              "{\"board\":\"7x7\",\"k\":5,\"position\":\"maker=d1 breaker= tomove=breaker\","
              "\"f\":3,\"g\":-1,\"breaker\":true,\"timedout\":false,\"calls\":8093,\"tt\":6020,"
              "\"nodes\":6020,\"pairCalls\":7036,\"pairFound\":2559,\"potentialTerms\":51,"
              "\"reducePairs\":5998,\"domPrunes\":31013,\"rzSkips\":1414,\"seconds\":S,"
              "\"answer\":\"d3\",\"version\":V}\n");
    EXPECT_EQ(prove.status, 0);
    const ProgramRun check = mbcheck({file});
    EXPECT_EQ(check.out,
              withWriter("{\"valid\":true,\"nodes\":775,\"f\":3,\"g\":-1,\"board\":\"7x7\",\"k\":5,"
                         "\"winner\":\"breaker\"}\n"));

    // Five in a row on 8x8 after d4 takes far more than 32 MiB: the bound stops the
    // search (a cut, not a verdict), and the process stays within it.
    const ProgramRun bounded = mbprove({"--board", "8x8", "--k", "5", "--cell", "d4", "--search",
                                        "cost", "--memory", "32", "--limit", "300"});
    EXPECT_EQ(bounded.status, 1);
    EXPECT_NE(bounded.out.find("\"breaker\":false,\"timedout\":true,"), std::string::npos)
        << bounded.out;
    EXPECT_NE(bounded.err.find("mbprove: memory bound of 32 MiB reached"), std::string::npos)
        << bounded.err;
#if !TEST_SUPPORT_ADDRESS_SANITIZER
    // The bound counts the tree and the table; the program's own code and buffers come on
    // top (about 8 MiB).
    EXPECT_LT(bounded.peakKB, (32 + 24) * 1024) << bounded.peakKB << " KiB";
#endif

    for (const Args& bad :
         {Args{"--search", "best"}, Args{"--answers", "--search", "cost"}, Args{"--memory", "0"}}) {
        SCOPED_TRACE(describeArgs(bad));
        EXPECT_EQ(mbprove(bad).status, 2);
    }
}

// The search by cost in bounded memory. On 8x8 after f3 d4 d5 against e4 d6 the search
// by cost holds more than 4 MiB of tree and table and stops at that bound; the streamed
// search proves the position with a table of 4 MiB, replacing entries all along, within
// a peak a little above the table, and mbcheck accepts the proof made from its spill.
TEST(ProveAndCheck, StreamedSearchInBoundedMemory) {
    const TempDir dir;
    const std::string file = dir.file("p.proof");
    const Args start = {"--board",  "8x8",        "--k",
                        "5",        "--position", "maker=f3,d4,d5 breaker=e4,d6 tomove=breaker",
                        "--memory", "4"};
    Args inMemory = start;
    inMemory.insert(inMemory.end(), {"--search", "cost"});
    const ProgramRun bounded = mbprove(inMemory);
    EXPECT_EQ(bounded.status, 1) << bounded.err;
    EXPECT_NE(bounded.err.find("mbprove: memory bound of 4 MiB reached"), std::string::npos)
        << bounded.err;

    Args streamed = start;
    streamed.insert(streamed.end(), {"--search", "stream", "--out", file});
    const ProgramRun prove = mbprove(streamed);
    EXPECT_EQ(prove.status, 0) << prove.err;
    EXPECT_EQ(prove.out.rfind("{\"board\":\"8x8\",\"k\":5,\"position\":\"maker=f3,d4,d5 "
                              "breaker=e4,d6 tomove=breaker\",\"f\":-1,\"g\":-1,\"breaker\":true,"
                              "\"timedout\":false,\"calls\":",
                              0),
              0u)
        << prove.out;
    EXPECT_NE(prove.err.find("mbprove: streamed search: a table of 87380 entries (4.0 MiB), "),
              std::string::npos)
        << prove.err;
    EXPECT_EQ(prove.err.find(" 0 replaced;"), std::string::npos) << prove.err;
    const ProgramRun check = mbcheck({file});
    EXPECT_EQ(check.status, 0) << check.out << check.err;
    EXPECT_EQ(check.out.rfind("{\"valid\":true,", 0), 0u) << check.out;
#if !TEST_SUPPORT_ADDRESS_SANITIZER
    // The table, then the program's code, the search's memos and buffers (about 10 MiB; the bound
    // leaves room).
    EXPECT_LT(prove.peakKB, (4 + 16) * 1024) << prove.peakKB << " KiB";
#endif
    // The spill file is unlinked as soon as it is made: nothing but the proof is left.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()),
                            std::filesystem::directory_iterator()),
              1);

    // A start far from proved (8x8 after d4) cut by the limit: the same bound holds, and
    // no proof is written.
    const ProgramRun cut =
        mbprove({"--board", "8x8", "--k", "5", "--cell", "d4", "--search", "stream", "--memory",
                 "4", "--limit", "3", "--out", dir.file("cut.proof")});
    EXPECT_EQ(cut.status, 1) << cut.err;
    EXPECT_NE(cut.out.find("\"breaker\":false,\"timedout\":true,"), std::string::npos) << cut.out;
    EXPECT_NE(cut.err.find("mbprove: Breaker's win was not proved; no proof written\n"),
              std::string::npos)
        << cut.err;
    EXPECT_FALSE(std::filesystem::exists(dir.file("cut.proof")));
#if !TEST_SUPPORT_ADDRESS_SANITIZER
    EXPECT_LT(cut.peakKB, (4 + 16) * 1024) << cut.peakKB << " KiB";
#endif
}

// Where the spill cannot be made or written, mbprove says why and exits with status 5
// without a proof file: before the search when the directory is missing or is a file, as
// soon as a write fails when the file may not grow (the search stops there).
TEST(ProveAndCheck, StreamedSearchWithAHostileSpillLocation) {
    const TempDir dir;
    const std::string file = dir.file("p.proof");
    writeFile(dir.file("plain"), "x");
    struct Case {
        std::string spill, message;
    };
    for (const Case& c :
         {Case{dir.file("missing"), "cannot create the spill file in \"" + dir.file("missing") +
                                        "\": No such file or directory\n"},
          Case{dir.file("plain"), "cannot create the spill file in \"" + dir.file("plain") +
                                      "\": Not a directory\n"}}) {
        SCOPED_TRACE(c.spill);
        const ProgramRun r =
            mbprove({"--cell", "10", "--search", "stream", "--out", file, "--spill", c.spill});
        EXPECT_EQ(r.status, 5);
        EXPECT_EQ(r.err, "lines=60\nmbprove: " + c.message);
        EXPECT_EQ(r.out, "");
        EXPECT_FALSE(std::filesystem::exists(file));
    }

    // Files of at most 64 KiB: the spill's first write fails with "File too large" (the
    // signal such a write raises does not end mbprove).
    test_support::RunSettings settings;
    settings.stdinFromNull = true;
    settings.inChild = [] {
        std::signal(SIGXFSZ, SIG_DFL);
        const rlimit small{64 << 10, 64 << 10};
        return setrlimit(RLIMIT_FSIZE, &small) == 0;
    };
    const ProgramRun r = test_support::runProgram(
        MBPROVE_BIN,
        {"--board", "8x8", "--k", "5", "--position", "maker=f3,d4,d5 breaker=e4,d6 tomove=breaker",
         "--search", "stream", "--out", file},
        settings);
    EXPECT_EQ(r.status, 5);
    EXPECT_NE(r.err.find("mbprove: writing the spill file failed: File too large; the search "
                         "stopped there\n"),
              std::string::npos)
        << r.err;
    EXPECT_NE(r.out.find("\"breaker\":false,\"timedout\":true,"), std::string::npos) << r.out;
    EXPECT_FALSE(std::filesystem::exists(file));
    // The same limit on the proof file of any search: status 5 and the reason.
    const ProgramRun big = test_support::runProgram(MBPROVE_BIN, {"--out", file}, settings);
    EXPECT_EQ(big.status, 5);
    EXPECT_NE(big.err.find("\" was not written: File too large\n"), std::string::npos) << big.err;

    for (const Args& bad :
         {Args{"--spill", "."}, Args{"--search", "cost", "--out", file, "--spill", "."},
          Args{"--search", "stream", "--spill", "."}, Args{"--answers", "--search", "stream"}}) {
        SCOPED_TRACE(describeArgs(bad));
        EXPECT_EQ(mbprove(bad).status, 2);
    }
}

// The report lines of a portfolio run, each with its time masked.
std::string maskLines(const std::string& out) {
    std::string masked;
    std::size_t start = 0;
    for (std::size_t end = out.find('\n'); end != std::string::npos; end = out.find('\n', start)) {
        masked += maskSeconds(out.substr(start, end - start + 1));
        start = end + 1;
    }
    return masked + out.substr(start);
}

// After Maker's 3 the search answers 24 first, which takes 315,327 calls to prove. The
// portfolio proves a cheap answer instead: the winning run's report (of f = 3 with that
// answer), the race's line, and the proof of (3, g*) that mbcheck accepts.
TEST(ProveAndCheck, PortfolioProvesACheapAnswer) {
    const TempDir dir;
    const std::string file = dir.file("race");
    const ProgramRun one = mbprove({"--cell", "3", "--answers", "--out", file});
    EXPECT_EQ(maskLines(one.out),
              "{\"f\":3,\"g\":17,\"breaker\":true,\"timedout\":false,\"calls\":2939,\"tt\":5673,"
              "\"nodes\":5683,\"pairCalls\":2445,\"pairFound\":939,\"potentialTerms\":29,"
              "\"reducePairs\":5475,\"domPrunes\":12608,\"rzSkips\":1013,\"seconds\":S}\n"
              "{\"portfolio\":true,\"breaker\":true,\"timedout\":false,\"answer\":17,\"name\":"
              "\"d3\",\"answers\":48,\"refuted\":0,\"rounds\":1,\"runs\":2,\"calls\":5939,"
              "\"threads\":1,\"seconds\":S}\n");
    EXPECT_EQ(one.status, 0);
    const ProgramRun check = mbcheck({file});
    EXPECT_EQ(check.out.find("{\"valid\":true,"), 0u) << check.out;
    EXPECT_NE(check.out.find(
                  ",\"f\":3,\"g\":17,\"board\":\"7x7\",\"k\":5,\"winner\":\"breaker\",\"writer\":"),
              std::string::npos);

    // On four threads the answer may differ; it is proved and certified all the same.
    const ProgramRun four = mbprove({"--cell", "3", "--answers", "--threads", "4", "--out", file});
    EXPECT_EQ(four.status, 0);
    EXPECT_NE(four.out.find("\"breaker\":true,\"timedout\":false,\"answer\":"), std::string::npos);
    EXPECT_NE(four.out.find("\"threads\":4,"), std::string::npos);
    EXPECT_EQ(mbcheck({file}).status, 0);

    // A start where Maker wins (three in a row on 4x4): every answer is refuted, a verdict.
    const ProgramRun maker = mbprove({"--board", "4x4", "--k", "3", "--cell", "b2", "--answers"});
    EXPECT_EQ(maskLines(maker.out),
              "{\"portfolio\":true,\"breaker\":false,\"timedout\":false,\"answer\":-1,"
              "\"name\":\"\",\"answers\":15,\"refuted\":15,\"rounds\":1,\"runs\":15,"
              "\"calls\":225,\"threads\":1,\"seconds\":S}\n");
    EXPECT_EQ(maker.status, 1);

    // A start the terminal test decides (on 4x4 four in a row is Breaker's by the potential
    // after any first cell): nothing to race, the start's own run and its proof.
    const std::string decided = dir.file("decided");
    const ProgramRun atOnce =
        mbprove({"--board", "4x4", "--k", "4", "--cell", "a1", "--answers", "--out", decided});
    EXPECT_EQ(
        maskLines(atOnce.out),
        "{\"board\":\"4x4\",\"k\":4,\"position\":\"maker=a1 breaker= tomove=breaker\","
        "\"f\":0,\"g\":-1,\"breaker\":true,\"timedout\":false,\"calls\":1,\"tt\":1,\"nodes\":1,"
        "\"pairCalls\":1,\"pairFound\":0,\"potentialTerms\":1,\"reducePairs\":0,"
        "\"domPrunes\":0,\"rzSkips\":0,\"seconds\":S}\n"
        "{\"portfolio\":true,\"breaker\":true,\"timedout\":false,\"answer\":-1,\"name\":\"\","
        "\"answers\":0,\"refuted\":0,\"rounds\":0,\"runs\":1,\"calls\":1,\"threads\":1,"
        "\"seconds\":S}\n");
    EXPECT_EQ(atOnce.status, 0);
    EXPECT_EQ(mbcheck({decided}).out,
              withWriter("{\"valid\":true,\"nodes\":1,\"f\":0,\"g\":-1,\"board\":\"4x4\",\"k\":4,"
                         "\"winner\":\"breaker\"}\n"));

    // Out of time before the first round: nothing decided, no proof.
    const std::string none = dir.file("none");
    const ProgramRun late = mbprove({"--cell", "3", "--answers", "--limit", "-1", "--out", none});
    EXPECT_EQ(maskLines(late.out),
              "{\"portfolio\":true,\"breaker\":false,\"timedout\":true,\"answer\":-1,"
              "\"name\":\"\",\"answers\":48,\"refuted\":0,\"rounds\":0,\"runs\":0,\"calls\":0,"
              "\"threads\":1,\"seconds\":S}\n");
    EXPECT_EQ(late.err, "lines=60\nmbprove: Breaker's win was not proved; no proof written\n");
    EXPECT_EQ(late.status, 1);
    EXPECT_FALSE(std::filesystem::exists(none));
}

TEST(ProveAndCheck, MbcheckReportsValidInvalidAndUnreadableFiles) {
    const TempDir dir;
    const std::string good = dir.file("good");
    ASSERT_EQ(mbprove({"--cell", "0", "--answer", "25", "--out", good}).status, 0);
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
        {{good},
         0,
         withWriter("{\"valid\":true,\"nodes\":" + std::to_string(n) +
                    ",\"f\":0,\"g\":25,\"board\":\"7x7\",\"k\":5,\"winner\":\"breaker\"}\n"),
         ""},
        {{dir.file("invalid")},
         1,
         withWriter("{\"valid\":false,\"nodes\":" + root +
                    ",\"f\":0,\"g\":25,\"board\":\"7x7\",\"k\":5,\"winner\":\"breaker\","
                    "\"node\":" +
                    root +
                    ",\"rule\":\"kind-side\",\"detail\":\"an OR node with Maker to move\"}\n"),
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
