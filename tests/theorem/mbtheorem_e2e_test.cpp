// The theorem command end to end: the driver from the build tree, run from an unrelated
// folder on the centre class and the class of cell 9 (both prove in a fraction of a
// second), compared on its whole table, its exit status, its output folder and its
// picture. The picture is read by xmllint, an XML parser of its own.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "runreport.h"
#include "support/run_program.h"
#include "symmetry.h"

namespace fs = std::filesystem;

namespace {

using test_support::readFile;
using test_support::writeFile;

std::string quote(const std::string& s) {
    std::string q = "'";
    for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

struct Result {
    int status = -1;
    std::string out, err;
};

// A fresh folder per test, removed afterwards; commands run inside it.
class Theorem : public ::testing::Test {
  protected:
    Result run(const std::string& command) {
        const std::string line = "cd " + quote(dir_.string()) + " && " + command + " >" +
                                 quote((dir_ / "stdout").string()) + " 2>" +
                                 quote((dir_ / "stderr").string()) + " </dev/null";
        const int raw = std::system(line.c_str());
        Result r;
        r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
        r.out = readFile(dir_ / "stdout");
        r.err = readFile(dir_ / "stderr");
        return r;
    }
    Result theorem(const std::string& args) {
        return run(quote(MBTHEOREM_SCRIPT) + " --quiet " + args);
    }

    const test_support::TempDir tmp_;
    const fs::path dir_ = tmp_.path();
};

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// Run times differ from run to run; every figure with three decimals is one. Such a
// figure and the blanks before it become " S".
std::string maskSeconds(const std::string& table) {
    std::string out;
    std::size_t i = 0;
    while (i < table.size()) {
        std::size_t j = i;
        while (j < table.size() && table[j] == ' ') ++j;
        std::size_t k = j;
        while (k < table.size() && isDigit(table[k])) ++k;
        const bool seconds = j > i && k > j && k + 3 < table.size() + 1 && table[k] == '.' &&
                             isDigit(table[k + 1]) && isDigit(table[k + 2]) &&
                             isDigit(table[k + 3]) &&
                             (k + 4 == table.size() || !isDigit(table[k + 4]));
        if (seconds) {
            out += " S";
            i = k + 4;
        } else {
            out += table[i];
            ++i;
        }
    }
    return out;
}

std::vector<std::string> splitLines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// The blank-separated words of a line.
std::vector<std::string> words(const std::string& line) {
    std::vector<std::string> w;
    std::istringstream in(line);
    for (std::string word; in >> word;) w.push_back(word);
    return w;
}

bool isNumber(const std::string& s) {
    return !s.empty() && std::all_of(s.begin(), s.end(), isDigit);
}

// The values of the attributes that an XPath expression selects, in document order.
std::vector<std::string> xpathValues(const fs::path& file, const std::string& expr) {
    const fs::path out = file.parent_path() / "xpath.out";
    const std::string line = "xmllint --xpath " + quote(expr) + " " + quote(file.string()) + " >" +
                             quote(out.string()) + " 2>&1";
    EXPECT_EQ(std::system(line.c_str()), 0) << "xmllint (package libxml2-utils): " << readFile(out);
    const std::string text = readFile(out);
    std::vector<std::string> values;
    // xmllint prints each attribute as name="value".
    for (std::size_t at = text.find("=\""); at != std::string::npos; at = text.find("=\"", at)) {
        const std::size_t end = text.find('"', at + 2);
        if (end == std::string::npos) break;
        values.push_back(text.substr(at + 2, end - at - 2));
        at = end + 1;
    }
    return values;
}

std::vector<std::string> cellAttribute(const fs::path& svg, const std::string& name) {
    return xpathValues(svg, "//*[local-name()='g'][@id='cells']/*[local-name()='rect']/@" + name);
}

// What each cell of the picture should say, given the cells with their own proof.
std::vector<std::string> expectedKinds(const std::set<int>& own, const std::set<int>& chosen) {
    std::vector<std::string> kinds;
    for (int cell = 0; cell < BOARD_CELLS; ++cell) {
        if (own.count(cell)) {
            kinds.push_back("own-proof");
        } else if (chosen.count(cellClasses()[classIndexOf(cell)].representative)) {
            kinds.push_back("by-symmetry");
        } else {
            kinds.push_back("not-run");
        }
    }
    return kinds;
}

void expectWellFormedBoard(const fs::path& svg) {
    ASSERT_TRUE(fs::exists(svg));
    const std::string line = "xmllint --noout " + quote(svg.string()) + " 2>&1";
    ASSERT_EQ(std::system(line.c_str()), 0) << "not well-formed XML: " << svg;
    std::vector<std::string> ids, cells;
    for (int cell = 0; cell < BOARD_CELLS; ++cell) {
        char id[32];
        std::snprintf(id, sizeof id, "cell-%02d", cell);
        ids.push_back(id);
        cells.push_back(std::to_string(cell));
    }
    EXPECT_EQ(cellAttribute(svg, "id"), ids);
    EXPECT_EQ(cellAttribute(svg, "data-cell"), cells);
}

// The report files in the folder, by first cell, each read by the strict reader.
std::set<int> reportedCells(const fs::path& out) {
    std::set<int> cells;
    for (const auto& entry : fs::directory_iterator(out)) {
        const std::string name = entry.path().filename().string();
        const bool cellFile = name.size() > 7 && name.compare(0, 5, "cell-") == 0 &&
                              isDigit(name[5]) && isDigit(name[6]);
        const std::string suffix = cellFile ? name.substr(7) : "";
        if (suffix == ".json") {
            RunReport r;
            std::string error;
            EXPECT_TRUE(parseRunReport(readFile(entry.path()), r, error)) << name << ": " << error;
            EXPECT_EQ(r.f, std::stoi(name.substr(5, 2)));
            cells.insert(r.f);
        } else {
            // Besides the reports: each run's standard error, the job log, the table and
            // the picture; no raw or half-made output is left.
            EXPECT_TRUE(suffix == ".err" || name == "joblog" || name == "table.txt" ||
                        name == "theorem.svg")
                << name;
        }
    }
    return cells;
}

TEST_F(Theorem, OneRunPerClassProvesTheChosenClasses) {
    const Result r = theorem("--classes 24,9 --limit 60 --jobs 2");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(maskSeconds(r.out),
              "class  size  cell  verdict     timed out      calls      nodes    seconds\n"
              "    9     8     9  proved      no              6412       6265 S\n"
              "   24     1    24  proved      no              4160       4019 S\n"
              "\n"
              "2 of 2 chosen classes proved (2 of the 10 classes chosen).\n"
              "runs reported: 2; search seconds, summed: S\n");
    // The default output folder is in the current directory.
    const fs::path out = dir_ / "mbtheorem-out";
    EXPECT_EQ(reportedCells(out), (std::set<int>{9, 24}));
    EXPECT_EQ(readFile(out / "table.txt"), r.out);
    EXPECT_EQ(readFile(out / "cell-24.err"), "lines=60\n");

    const fs::path svg = out / "theorem.svg";
    expectWellFormedBoard(svg);
    EXPECT_EQ(cellAttribute(svg, "data-kind"), expectedKinds({9, 24}, {9, 24}));
    const auto calls = cellAttribute(svg, "data-calls");
    ASSERT_EQ(calls.size(), 49u);
    EXPECT_EQ(calls[24], "4160");
    for (int m : cellClasses()[classIndexOf(9)].members) EXPECT_EQ(calls[m], "6412") << m;
    EXPECT_EQ(calls[0], "0");
    EXPECT_EQ(xpathValues(svg, "//*[local-name()='g'][@id='representatives']/*/@data-cell"),
              (std::vector<std::string>{"9", "24"}));
}

TEST_F(Theorem, AllCellsShowTheFastestAndSlowestOrientation) {
    const Result r = theorem("--classes 9,24 --all --limit 60 --jobs 2 --out runs --svg board.svg");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(maskSeconds(r.out),
              "class  cell  verdict     timed out      calls      nodes    seconds\n"
              "    9     9  proved      no              6412       6265 S\n"
              "    9    11  proved      no              6932       6642 S\n"
              "    9    15  proved      no              5181       5041 S\n"
              "    9    19  proved      no              1154       1128 S\n"
              "    9    29  proved      no              1688       1615 S\n"
              "    9    33  proved      no              1400       1329 S\n"
              "    9    37  proved      no              1025        987 S\n"
              "    9    39  proved      no              1333       1290 S\n"
              "   24    24  proved      no              4160       4019 S\n"
              "\n"
              "per class, by calls (fastest: fewest calls):\n"
              "class  size  proved  verdict     fastest      calls    seconds  slowest      calls"
              "    seconds  slowest/fastest\n"
              "    9     8     8/8  proved           37       1025 S       11       6932 S"
              "              6.8\n"
              "   24     1     1/1  proved           24       4160 S       24       4160 S"
              "              1.0\n"
              "\n"
              "2 of 2 chosen classes proved (2 of the 10 classes chosen).\n"
              "runs reported: 9; search seconds, summed: S\n");
    EXPECT_EQ(reportedCells(dir_ / "runs"), (std::set<int>{9, 11, 15, 19, 24, 29, 33, 37, 39}));
    const fs::path svg = dir_ / "board.svg";
    expectWellFormedBoard(svg);
    EXPECT_EQ(cellAttribute(svg, "data-kind"),
              expectedKinds({9, 11, 15, 19, 24, 29, 33, 37, 39}, {9, 24}));
    EXPECT_EQ(cellAttribute(svg, "data-calls")[37], "1025");
}

TEST_F(Theorem, ARaceStopsTheOtherMembersAtTheFirstProof) {
    const Result r = theorem("--classes 24,9 --race --limit 60 --out race");
    EXPECT_EQ(r.status, 0) << r.err;
    // Which orientation of class 9 proves first depends on the machine; every one proves.
    const auto lines = splitLines(maskSeconds(r.out));
    ASSERT_EQ(lines.size(), 6u) << r.out;
    EXPECT_EQ(lines[0],
              "class  size  cell  verdict     timed out      calls      nodes    seconds  stopped");
    const auto row = words(lines[1]);
    ASSERT_EQ(row.size(), 9u) << lines[1];
    const std::set<std::string> members = {"9", "11", "15", "19", "29", "33", "37", "39"};
    EXPECT_EQ(row[0] + " " + row[1], "9 8");
    EXPECT_TRUE(members.count(row[2])) << lines[1];
    EXPECT_EQ(row[3] + " " + row[4], "proved no");
    EXPECT_TRUE(isNumber(row[5]) && isNumber(row[6]) && row[7] == "S" && isNumber(row[8]))
        << lines[1];
    EXPECT_EQ(lines[2],
              "   24     1    24  proved      no              4160       4019 S        0");
    EXPECT_EQ(lines[3], "");
    EXPECT_EQ(lines[4], "2 of 2 chosen classes proved (2 of the 10 classes chosen).");
    const std::string reportsPrefix = "runs reported: ";
    ASSERT_EQ(lines[5].compare(0, reportsPrefix.size(), reportsPrefix), 0) << lines[5];
    const int winner = std::stoi(row[2]), stopped = std::stoi(row[8]);
    const int reports = std::stoi(lines[5].substr(reportsPrefix.size()));
    const std::set<int> cells = reportedCells(dir_ / "race");
    EXPECT_TRUE(cells.count(winner) && cells.count(24));
    EXPECT_EQ(static_cast<int>(cells.size()), reports);
    EXPECT_EQ(stopped, 8 - (reports - 1));
    // Cell 11 takes seven times the calls of cell 37: a race that stops nobody did not
    // race.
    EXPECT_GE(stopped, 1);
    EXPECT_FALSE(cells.count(11));
    expectWellFormedBoard(dir_ / "race" / "theorem.svg");
}

// With --certify every proved run leaves its proof, and mbcheck verifies each one; a
// checker that refuses them makes the theorem fail.
TEST_F(Theorem, CertifyKeepsAndChecksAProofPerClass) {
    const Result r = theorem("--classes 24,9 --limit 60 --certify --out cert");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(maskSeconds(r.out),
              "class  size  cell  verdict     timed out      calls      nodes    seconds\n"
              "    9     8     9  proved      no              6412       6265 S\n"
              "   24     1    24  proved      no              4160       4019 S\n"
              "\n"
              "2 of 2 chosen classes proved (2 of the 10 classes chosen).\n"
              "runs reported: 2; search seconds, summed: S\n"
              "certificates: 2 of 2 proofs valid (mbcheck)\n");
    const fs::path out = dir_ / "cert";
    EXPECT_EQ(readFile(out / "cell-24.check"),
              "{\"valid\":true,\"nodes\":4001,\"f\":24,\"g\":-1,\"board\":\"7x7\",\"k\":5}\n");
    EXPECT_EQ(readFile(out / "cell-09.check").rfind("{\"valid\":true,", 0), 0u);
    EXPECT_TRUE(fs::file_size(out / "cell-24.proof") > 0);

    const Result refused =
        theorem("--classes 24 --limit 60 --certify --out refused --mbcheck /bin/false");
    EXPECT_EQ(refused.status, 1) << refused.err;
    EXPECT_EQ(splitLines(refused.out).back(),
              "certificates: 0 of 1 proofs valid (mbcheck); refused: 24");

    // The progress lines read the cell from mbprove's command line as well; a stale
    // proof of an earlier run in the folder is removed.
    writeFile(out / "cell-09.proof", "stale");
    const Result raced =
        run(quote(MBTHEOREM_SCRIPT) + " --classes 24 --race --limit 60 --certify --out cert");
    EXPECT_EQ(raced.status, 0) << raced.err;
    EXPECT_NE(raced.err.find("mbtheorem: cell 24 proved in "), std::string::npos) << raced.err;
    EXPECT_NE(raced.err.find("1 of 1 classes proved"), std::string::npos) << raced.err;
    EXPECT_FALSE(fs::exists(out / "cell-09.proof"));

    const Result remote = theorem("--classes 24 --certify --sshlogin 1/somewhere");
    EXPECT_EQ(remote.status, 2);
    EXPECT_EQ(remote.err, "mbtheorem: --certify runs on this machine only; leave out --sshlogin\n");
}

// Run times are printed with a decimal point in a locale that writes a decimal comma
// (built here with localedef; skipped where the machine has no locale sources).
TEST_F(Theorem, ProgressLinesReadTheRunTimesInAnyLocale) {
    const fs::path loc = dir_ / "loc";
    fs::create_directory(loc);
    const std::string made =
        "localedef -i de_DE -f UTF-8 " + quote((loc / "de_DE.UTF-8").string()) + " >/dev/null 2>&1";
    if (std::system(made.c_str()) != 0 || !fs::exists(loc / "de_DE.UTF-8")) {
        GTEST_SKIP() << "no de_DE locale could be built";
    }
    const Result r = run("LOCPATH=" + quote(loc.string()) + " LC_ALL=de_DE.UTF-8 " +
                         quote(MBTHEOREM_SCRIPT) + " --classes 24 --limit 60 --out de");
    EXPECT_EQ(r.status, 0) << r.err;
    const auto lines = splitLines(r.err);
    ASSERT_EQ(lines.size(), 2u) << r.err;
    EXPECT_EQ(lines[0].rfind("mbtheorem: cell 24 proved in 0.", 0), 0u) << lines[0];
    const std::string tail = "s (here); 1 of 1 runs done, 1 proved, 0 left";
    ASSERT_GT(lines[0].size(), tail.size());
    EXPECT_EQ(lines[0].substr(lines[0].size() - tail.size()), tail);
    EXPECT_EQ(lines[1].rfind("mbtheorem: wall ", 0), 0u) << lines[1];
}

TEST_F(Theorem, NothingProvesWithinAMicrosecond) {
    const Result r = theorem("--classes 24 --limit 0.000001 --out short");
    EXPECT_EQ(r.status, 1) << r.err;
    const auto lines = splitLines(maskSeconds(r.out));
    ASSERT_EQ(lines.size(), 6u) << r.out;
    EXPECT_EQ(lines[0],
              "class  size  cell  verdict     timed out      calls      nodes    seconds");
    const auto row = words(lines[1]);
    ASSERT_EQ(row.size(), 9u) << lines[1];
    EXPECT_EQ(row[0] + " " + row[1] + " " + row[2] + " " + row[3] + " " + row[4] + " " + row[5],
              "24 1 24 not proved yes");
    EXPECT_TRUE(isNumber(row[6]) && isNumber(row[7]) && row[8] == "S") << lines[1];
    EXPECT_EQ(lines[3], "0 of 1 chosen classes proved (1 of the 10 classes chosen).");
    EXPECT_EQ(lines[4], "class 24 not proved");
    EXPECT_EQ(lines[5], "runs reported: 1; search seconds, summed: S");
    const fs::path svg = dir_ / "short" / "theorem.svg";
    expectWellFormedBoard(svg);
    EXPECT_EQ(cellAttribute(svg, "data-kind")[24], "not-proved");
}

// GNU parallel reaches other machines through ssh (PARALLEL_SSH names the program); a
// stand-in that runs the command here shows the runs and their reports coming back
// through the engine's remote execution. Like sshd it sets SHELL for the login: the
// engine's remote wrapper starts each run with it, and the environment this test runs
// in need not have it.
TEST_F(Theorem, RunsGoThroughTheEnginesRemoteLogins) {
    {
        std::ofstream ssh(dir_ / "ssh");
        ssh << "#!/bin/bash\n"
               "while [[ $# -gt 0 && $1 == -* ]]; do shift; done\n"
               "echo \"$1\" >>\"$(dirname \"$0\")/hosts-used\"\n"
               "shift\n"
               "[[ ${1-} == -- ]] && shift\n"
               "export SHELL=/bin/bash\n"
               "exec bash -c \"$*\"\n";
        std::ofstream logins(dir_ / "logins");
        logins << "1/alpha\n1/beta\n";
    }
    fs::permissions(dir_ / "ssh", fs::perms::owner_all);
    const Result r =
        run("PARALLEL_SSH=" + quote((dir_ / "ssh").string()) + " " + quote(MBTHEOREM_SCRIPT) +
            " --classes 24,9 --limit 60 --sshloginfile logins --out far");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("2 of 2 chosen classes proved"), std::string::npos) << r.out;
    EXPECT_EQ(reportedCells(dir_ / "far"), (std::set<int>{9, 24}));
    const std::string joblog = readFile(dir_ / "far" / "joblog");
    EXPECT_TRUE(joblog.find("\talpha\t") != std::string::npos ||
                joblog.find("\tbeta\t") != std::string::npos)
        << joblog;
    EXPECT_NE(readFile(dir_ / "hosts-used").find("alpha"), std::string::npos);
}

TEST_F(Theorem, BadArgumentsAreRefusedWithAMessage) {
    ASSERT_EQ(run("touch a-file").status, 0);
    struct Case {
        std::string args;
        std::string message;
    };
    const Case cases[] = {
        {"--limit abc", "--limit: 'abc' is not a positive number"},
        {"--limit 0", "--limit: '0' is not a positive number"},
        {"--limit -5", "--limit: '-5'"},
        {"--limit", "--limit needs a value"},
        {"--jobs 0", "--jobs: '0'"},
        {"--jobs 2x", "--jobs: '2x'"},
        {"--classes 49", "'49' is not a cell 0..48"},
        {"--classes 24,", "expected cells separated by commas"},
        {"--classes x", "'x' is not a cell"},
        {"--all --race", "exclude each other"},
        {"--out a-file", "'a-file' exists and is not a folder"},
        {"--out 'x{1}'", "braces"},
        {"--svg no-such-folder/board.svg", "--svg: 'no-such-folder/board.svg'"},
        {"--sshloginfile no-such-file", "'no-such-file' is not a readable file"},
        {"--mbsearch no-such-prover", "no prover at 'no-such-prover'"},
        {"--report no-such-report", "no report program at 'no-such-report'"},
        {"--frobnicate", "unknown argument '--frobnicate'"},
    };
    for (const Case& c : cases) {
        const Result r = theorem(c.args);
        EXPECT_EQ(r.status, 2) << c.args;
        EXPECT_EQ(r.out, "") << c.args;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << c.args << ": " << r.err;
    }
    EXPECT_FALSE(fs::exists(dir_ / "mbtheorem-out")) << "a refused command ran";
}

// The report program on folders made by hand.
TEST_F(Theorem, ReportRefusesDamagedFoldersAndListsTheCells) {
    const std::string report = quote(MBTHEOREM_REPORT_BIN);
    const std::string line =
        "{\"f\":24,\"g\":-1,\"breaker\":true,\"timedout\":false,\"calls\":4160,\"tt\":4014,"
        "\"nodes\":4019,\"pairCalls\":3416,\"pairFound\":1189,\"potentialTerms\":95,"
        "\"reducePairs\":9034,\"domPrunes\":17329,\"rzSkips\":1230,\"seconds\":0.215362}\n";
    fs::create_directory(dir_ / "d");
    auto write = [&](const std::string& name, const std::string& text) {
        std::ofstream(dir_ / "d" / name, std::ios::binary) << text;
    };

    write("cell-24.json", line);
    Result r = run(report + " --classes 24 d");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(maskSeconds(r.out),
              "class  size  cell  verdict     timed out      calls      nodes    seconds\n"
              "   24     1    24  proved      no              4160       4019 S\n"
              "\n"
              "1 of 1 chosen classes proved (1 of the 10 classes chosen).\n"
              "runs reported: 1; search seconds, summed: S\n");

    // A missing report is a class not proved; a damaged one refuses the whole folder.
    r = run(report + " --classes 24,9 d");
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.out.find("    9     8     9  no report   -"), std::string::npos) << r.out;
    EXPECT_NE(r.err.find("d/cell-09.json: missing"), std::string::npos) << r.err;

    write("cell-09.json", line.substr(0, 100));
    r = run(report + " --classes 24,9 d");
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find("d/cell-09.json: not a report line of mbsearch"), std::string::npos)
        << r.err;

    write("cell-09.json", line);  // the centre's report under another cell's name
    r = run(report + " --classes 24,9 d");
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("d/cell-09.json: reports first cell 24, not 9"), std::string::npos)
        << r.err;

    struct Listing {
        std::string args, out;
    };
    const Listing listings[] = {
        {"--list reps", "0\n1\n2\n3\n8\n9\n10\n16\n17\n24\n"},
        {"--list reps --classes 48,5,24", "0\n1\n24\n"},
        {"--list all --classes 24,16", "16\n18\n30\n32\n24\n"},
        {"--list classes --classes 9,3", "3 21 27 45\n9 11 15 19 29 33 37 39\n"},
    };
    for (const Listing& l : listings) {
        r = run(report + " " + l.args);
        EXPECT_EQ(r.status, 0) << l.args;
        EXPECT_EQ(r.out, l.out) << l.args;
    }
    r = run(report + " --list all");
    EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 49);
    r = run(report + " --list everything");
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("--list: expected reps, all or classes"), std::string::npos);
}

}  // namespace
