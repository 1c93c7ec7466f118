// The theorem command end to end: the driver from the build tree (and installed), run
// from an unrelated folder on classes that prove in a fraction of a second, compared on
// its whole table, its exit status, its output folder and its picture. The picture is
// read by xmllint, an XML parser of its own.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "answers.h"
#include "runreport.h"
#include "support/run_program.h"
#include "support/ssh_stand_in.h"
#include "symmetry.h"
#include "version.h"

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
    // An executable script in the test's folder: a stand-in for one of the programs.
    void script(const std::string& name, const std::string& text) {
        writeFile(dir_ / name, text);
        fs::permissions(dir_ / name, fs::perms::owner_all);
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
const Symmetry& SYM = standardSymmetry();
constexpr int BOARD_CELLS = 49;

std::vector<std::string> expectedKinds(const std::set<int>& own, const std::set<int>& chosen) {
    std::vector<std::string> kinds;
    for (int cell = 0; cell < BOARD_CELLS; ++cell) {
        if (own.count(cell)) {
            kinds.push_back("own-proof");
        } else if (chosen.count(SYM.classOfCell(cell).representative)) {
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

// The files a run leaves besides the reports: each run's standard error, the stop and
// failure marks, the record, the job log, GNU parallel's messages, the table and the
// picture (and with --certify the proofs and checks); no raw or half-made output is left.
bool knownFile(const std::string& name) {
    static const std::set<std::string> folderFiles = {"joblog",  "table.txt",    "theorem.svg",
                                                      "run.txt", "parallel.log", "index.html"};
    if (folderFiles.count(name)) return true;
    const std::size_t dot = name.find('.');
    const std::string suffix = dot == std::string::npos ? "" : name.substr(dot);
    return suffix == ".err" || suffix == ".stopped" || suffix == ".failed" || suffix == ".proof" ||
           suffix == ".check" || suffix == ".html";
}

// The checker's line in a file, as the driver reads it (whatever else the checker adds,
// such as the board): "valid N nodes, f F, g G".
std::string checkLine(const fs::path& file) {
    CheckLine c;
    std::string error;
    if (!parseCheckLine(readFile(file), board::standard7x7(), c, error)) return error;
    return std::string(c.valid ? "valid " : "refused ") + std::to_string(c.nodes) + " nodes, f " +
           std::to_string(c.f) + ", g " + std::to_string(c.g);
}

// The report files in the folder, by first cell (and answer: -1 for none), each read by
// the strict reader and named after its start.
std::set<std::pair<int, int>> reportedRuns(const fs::path& out) {
    std::set<std::pair<int, int>> runs;
    for (const auto& entry : fs::directory_iterator(out)) {
        const std::string name = entry.path().filename().string();
        if (name.size() > 5 && name.compare(name.size() - 5, 5, ".json") == 0) {
            RunReport r;
            std::string error;
            EXPECT_TRUE(parseRunReport(readFile(entry.path()), board::standard7x7(), r, error))
                << name << ": " << error;
            char expected[32];
            if (r.g >= 0) {
                std::snprintf(expected, sizeof expected, "cell-%02d-%02d.json", r.f, r.g);
            } else {
                std::snprintf(expected, sizeof expected, "cell-%02d.json", r.f);
            }
            EXPECT_EQ(name, expected);
            runs.insert({r.f, r.g});
        } else {
            EXPECT_TRUE(knownFile(name)) << name;
        }
    }
    return runs;
}

std::set<int> reportedCells(const fs::path& out) {
    std::set<int> cells;
    for (const auto& run : reportedRuns(out)) cells.insert(run.first);
    return cells;
}

TEST_F(Theorem, OneRunPerClassProvesTheChosenClasses) {
    const Result r = theorem("--strategy search --classes 24,9 --limit 60 --jobs 2");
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
    for (int m : SYM.classOfCell(9).members) EXPECT_EQ(calls[m], "6412") << m;
    EXPECT_EQ(calls[0], "0");
    EXPECT_EQ(xpathValues(svg, "//*[local-name()='g'][@id='representatives']/*/@data-cell"),
              (std::vector<std::string>{"9", "24"}));
}

TEST_F(Theorem, AllCellsShowTheFastestAndSlowestOrientation) {
    const Result r = theorem(
        "--strategy search --classes 9,24 --all --limit 60 --jobs 2 --out runs --svg board.svg");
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
    const Result r = theorem("--strategy search --classes 24,9 --race --limit 60 --out race");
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
    const Result r = theorem("--strategy search --classes 24,9 --limit 60 --certify --out cert");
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
    EXPECT_EQ(checkLine(out / "cell-24.check"), "valid 4001 nodes, f 24, g -1");
    EXPECT_NE(readFile(out / "cell-24.check").find("\"board\":\"7x7\",\"k\":5"), std::string::npos);
    EXPECT_EQ(checkLine(out / "cell-09.check").rfind("valid ", 0), 0u);
    EXPECT_TRUE(fs::file_size(out / "cell-24.proof") > 0);
    // The picture shows the size of the certificate (4,001 nodes), not the search's 4,019.
    EXPECT_EQ(cellAttribute(out / "theorem.svg", "data-nodes")[24], "4001");

    const Result refused = theorem(
        "--strategy search --classes 24 --limit 60 --certify --out refused --mbcheck /bin/false");
    EXPECT_EQ(refused.status, 1) << refused.err;
    const auto refusedLines = splitLines(refused.out);
    ASSERT_GE(refusedLines.size(), 2u) << refused.out;
    EXPECT_EQ(refusedLines[refusedLines.size() - 2],
              "certificates: 0 of 1 proofs valid (mbcheck); refused: 24");
    EXPECT_NE(refusedLines.back().find("cell 24: "), std::string::npos) << refused.out;

    // The progress lines read the cell from mbprove's command line as well; a stale
    // proof of an earlier run's other class in the folder is removed with --clear.
    writeFile(out / "cell-09.proof", "stale");
    const Result raced =
        run(quote(MBTHEOREM_SCRIPT) +
            " --strategy search --classes 24 --race --limit 60 --certify --out cert --clear");
    EXPECT_EQ(raced.status, 0) << raced.err;
    EXPECT_NE(raced.err.find("mbtheorem: class 24 proved by cell 24 (1 of 1 runs started) in "),
              std::string::npos)
        << raced.err;
    EXPECT_NE(raced.err.find("; 1 of 1 classes done\n"), std::string::npos) << raced.err;
    EXPECT_FALSE(fs::exists(out / "cell-09.proof"));

    const Result remote = theorem("--classes 24 --certify --sshlogin 1/somewhere");
    EXPECT_EQ(remote.status, 2);
    EXPECT_EQ(remote.err, "mbtheorem: --certify runs on this machine only; leave out --sshlogin\n");
}

// The certificate count holds each accepted proof to the seal written when the checker
// accepted it: a proof cut short or deleted afterwards is no certificate.
TEST_F(Theorem, CertificatesCountOnlyTheProofFilesTheCheckerAccepted) {
    const Result r = theorem("--strategy search --classes 24,9 --limit 60 --certify --out cert");
    ASSERT_EQ(r.status, 0) << r.err;
    const fs::path out = dir_ / "cert";
    // The proof's size: the search's records and the provenance block naming the run.
    const std::string size = std::to_string(fs::file_size(out / "cell-24.proof"));
    EXPECT_EQ(readFile(out / "cell-24.seal").rfind("bytes " + size + " fnv1a ", 0), 0u)
        << readFile(out / "cell-24.seal");
    fs::resize_file(out / "cell-24.proof", fs::file_size(out / "cell-24.proof") - 1);
    fs::remove(out / "cell-09.proof");
    const Result again = run(quote(MBTHEOREM_REPORT_BIN) + " cert");
    EXPECT_EQ(again.status, 1) << again.err;
    const auto lines = splitLines(again.out);
    ASSERT_GE(lines.size(), 3u) << again.out;
    EXPECT_EQ(lines[lines.size() - 3],
              "certificates: 0 of 2 proofs valid (mbcheck); refused: 9 24");
    EXPECT_NE(lines[lines.size() - 2].find("cell-09.proof: cannot be read"), std::string::npos)
        << again.out;
    EXPECT_NE(lines.back().find("cell-24.proof: changed since the checker accepted it"),
              std::string::npos)
        << again.out;

    // A check that gave no verdict (the checker could not write its line) is not checked,
    // not refused.
    script("check", "#!/bin/bash\nexit 4\n");
    const Result unchecked =
        theorem("--strategy search --classes 24 --limit 60 --certify --out u --mbcheck ./check");
    EXPECT_EQ(unchecked.status, 1) << unchecked.err;
    EXPECT_EQ(unchecked.out.find("refused"), std::string::npos) << unchecked.out;
    const auto uncheckedLines = splitLines(unchecked.out);
    ASSERT_GE(uncheckedLines.size(), 2u) << unchecked.out;
    EXPECT_EQ(uncheckedLines[uncheckedLines.size() - 2],
              "certificates: 0 of 1 proofs valid (mbcheck); not checked: 24");
    EXPECT_EQ(uncheckedLines.back(),
              "cell 24: not checked: mbcheck ended with status 4 before its verdict (stopped, or "
              "it could not write its line)");
}

// A race over a login that runs nothing (its ssh ends with status 0): no run left a
// report, and no progress line says the cell was proved.
TEST_F(Theorem, ARaceOverALoginThatRunsNothingProvesNothing) {
    script("ssh", "#!/bin/bash\nexit 0\n");
    const Result r =
        run("PARALLEL_SSH=" + quote((dir_ / "ssh").string()) + " " + quote(MBTHEOREM_SCRIPT) +
            " --classes 24 --answers 2 --limit 60 --sshlogin 1/fake --out f");
    EXPECT_NE(r.status, 0) << r.out << r.err;
    EXPECT_EQ(r.err.find("cell 24 proved"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("cell 24 not proved"), std::string::npos) << r.err;
}

// A signal to mbtheorem's own process ends every process it started (GNU parallel, the
// race's jobs, the provers) and the run, with 128 + n; in a race and in plain runs.
TEST_F(Theorem, ASignalToTheDriverEndsItsProvers) {
    for (const char* strategy : {"race", "search"}) {
        SCOPED_TRACE(strategy);
        const fs::path pids = dir_ / (std::string("pids-") + strategy);
        script("prover", "#!/bin/bash\necho $$ >>" + quote(pids.string()) + "\nexec sleep 300\n");
        const Result r = run(
            "sh -c " +
            quote("MBSEARCH=" + quote((dir_ / "prover").string()) + " " + quote(MBTHEOREM_SCRIPT) +
                  " --quiet --strategy " + strategy + " --classes 24,9 --limit 300 --out " +
                  strategy + " & pid=$!; i=0; while [ $i -lt 200 ] && [ \"$(cat " +
                  quote(pids.string()) +
                  " 2>/dev/null | wc -l)\" -lt 2 ]; do sleep 0.05; i=$((i+1)); done; sleep 0.3; "
                  "kill -TERM $pid; wait $pid; echo $? >status"));
        EXPECT_EQ(readFile(dir_ / "status"), "143\n") << r.err;
        const auto started = splitLines(readFile(pids));
        EXPECT_GE(started.size(), 2u);
        for (const std::string& pid : started) {
            for (int i = 0; i < 100 && fs::exists("/proc/" + pid); ++i) {
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            }
            EXPECT_FALSE(fs::exists("/proc/" + pid)) << "prover " << pid << " outlived the run";
        }
    }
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
    const Result r =
        run("LOCPATH=" + quote(loc.string()) + " LC_ALL=de_DE.UTF-8 " + quote(MBTHEOREM_SCRIPT) +
            " --strategy search --classes 24 --limit 60 --out de");
    EXPECT_EQ(r.status, 0) << r.err;
    const auto lines = splitLines(r.err);
    ASSERT_EQ(lines.size(), 2u) << r.err;
    // "proved in 0.08s" (or, in a slow build, "1.50s"): digits, a point, two digits.
    const std::string head = "mbtheorem: cell 24 proved in ";
    ASSERT_EQ(lines[0].rfind(head, 0), 0u) << lines[0];
    const std::size_t point = lines[0].find_first_not_of("0123456789", head.size());
    ASSERT_NE(point, std::string::npos) << lines[0];
    EXPECT_TRUE(point > head.size() && lines[0][point] == '.' && isDigit(lines[0][point + 1]) &&
                isDigit(lines[0][point + 2]) && lines[0][point + 3] == 's')
        << lines[0];
    const std::string tail = "s (here); 1 of 1 runs done, 1 proved, 0 left";
    ASSERT_GT(lines[0].size(), tail.size());
    EXPECT_EQ(lines[0].substr(lines[0].size() - tail.size()), tail);
    EXPECT_EQ(lines[1].rfind("mbtheorem: wall ", 0), 0u) << lines[1];
}

TEST_F(Theorem, NothingProvesWithinAMicrosecond) {
    const Result r = theorem("--strategy search --classes 24 --limit 0.000001 --out short");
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
// through the engine's remote execution (the stand-in sets SHELL, as sshd does).
TEST_F(Theorem, RunsGoThroughTheEnginesRemoteLogins) {
    script("ssh", test_support::SSH_STAND_IN);
    writeFile(dir_ / "logins", "1/alpha\n1/beta\n");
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
        {"--strategy fastest", "--strategy: expected race, search or portfolio"},
        {"--answers 0", "--answers: '0'"},
        {"--threads 2", "--threads is for --strategy portfolio"},
        {"--board 7", "--board: '7' is not a board"},
        {"--board 17x16", "the board must have 1 to 256 cells"},
        {"--k x", "--k: 'x'"},
        {"--k 8", "the line length k must lie in 2..7"},
        {"--classes 24,", "expected cells separated by commas"},
        {"--classes x", "'x' is not a cell"},
        {"--all --race", "exclude each other"},
        {"--out a-file", "'a-file' exists and is not a folder"},
        {"--out 'x{1}'", "braces"},
        {"--svg no-such-folder/board.svg", "--svg: 'no-such-folder/board.svg'"},
        {"--sshloginfile no-such-file", "'no-such-file' is not a readable file"},
        {"--mbsearch no-such-prover", "no prover at 'no-such-prover'"},
        {"--report no-such-report", "no report program at 'no-such-report'"},
        {"--frobnicate", "unknown option \"--frobnicate\""},
        // The split's options, and the other strategies' options with it.
        {"--split --strategy portfolio", "--strategy does not go with --split"},
        {"--split --strategy race", "--strategy does not go with --split"},
        {"--split --all", "--all does not go with --split"},
        {"--split --race", "--race does not go with --split"},
        {"--split --answers 2", "--answers does not go with --split"},
        {"--depth 2", "--depth is for --split"},
        {"--split-args --eager=2", "--split-args is for --split"},
        {"--return-files", "--return-files is for --split"},
        {"--split --depth 65", "--depth: '65' is not a number of plies 0..64"},
        {"--split --depth x", "--depth: 'x'"},
        {"--split --memory 0", "--memory: '0'"},
        {"--split --split-args '--eager 2 --out elsewhere'",
         "--split-args: --out is set by mbtheorem itself"},
        {"--split --split-args --cell=3", "--split-args: --cell is set by mbtheorem itself"},
        {"--split --mbsplit no-such-split", "no split driver at 'no-such-split'"},
        {"--scheduler slurm --sshlogin 1/x",
         "--sshlogin and --sshloginfile do not go with --scheduler slurm"},
        {"--scheduler pbs", "--scheduler: expected parallel or slurm, got 'pbs'"},
        {"--split --scheduler pbs", "--scheduler: expected parallel or slurm, got 'pbs'"},
        {"--split --slurm-args '--time 5'", "--slurm-args goes with --scheduler slurm"},
    };
    for (const Case& c : cases) {
        const Result r = theorem(c.args);
        EXPECT_EQ(r.status, 2) << c.args;
        EXPECT_EQ(r.out, "") << c.args;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << c.args << ": " << r.err;
    }
    EXPECT_FALSE(fs::exists(dir_ / "mbtheorem-out")) << "a refused command ran";
    // The cells are read by the report program; its refusal is the driver's own.
    const Result r = theorem("--classes 49");
    EXPECT_EQ(r.err,
              "mbtheorem: --classes: '49' is not a cell 0..48 or a cell's name (see --help)\n");
}

// Split tables: the figures that differ from run to run (CPU and wall seconds, memory and
// megabytes) are the ones with a decimal point; each becomes " S" with the blanks before.
std::string maskDecimals(const std::string& table) {
    std::string out;
    std::size_t i = 0;
    while (i < table.size()) {
        std::size_t j = i;
        while (j < table.size() && table[j] == ' ') ++j;
        std::size_t k = j;
        while (k < table.size() && isDigit(table[k])) ++k;
        if (k > j && k + 1 < table.size() && table[k] == '.' && isDigit(table[k + 1])) {
            k += 1;
            while (k < table.size() && isDigit(table[k])) ++k;
            out += " S";
            i = k;
        } else {
            out += table[i];
            ++i;
        }
    }
    return out;
}

// A class Maker wins, split: mbsplit's answers at the start are all refuted, so it proves
// Maker's win (every reply, equal ones by symmetry once); the stitched proof is the class's
// certificate when mbcheck names Maker the winner for the first cell, and the class is
// certified so. A checker's line for Breaker's win in its place is no certificate.
TEST_F(Theorem, ASplitProvingMakersWinCertifiesTheClass) {
    const Result r = run(quote(MBTHEOREM_SCRIPT) +
                         " --board 5x5 --k 4 --split --classes 12 --depth 1 --jobs 4 --certify "
                         "--quiet --out m");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(maskDecimals(r.out),
              "class  size  cell  status        jobs     ran        calls      cpu s  proof nodes"
              "  proof MB  peak MB     wall s    left\n"
              "   12     1    12  maker            6       6        44155 S          811 S S S"
              "       -\n"
              "\n"
              "0 of 1 chosen classes proved (1 of the 6 classes chosen); Maker wins after each, "
              "certified.\n"
              "class 12 Maker wins, certified\n"
              "splits reported: 1; jobs used: 6 (6 run now); calls: 44155; job CPU seconds: S; "
              "wall seconds, summed: S\n"
              "certificates: 1 of 1 proofs valid (mbcheck)\n");
    const fs::path out = dir_ / "m";
    EXPECT_NE(readFile(out / "cell-12.check")
                  .find("\"f\":12,\"g\":-1,\"board\":\"5x5\",\"k\":4,\"winner\":\"maker\""),
              std::string::npos);
    EXPECT_EQ(readFile(out / "cell-12.proof"), readFile(out / "cell-12-split" / "split.proof"));
    // The checker's line altered to Breaker's win: the class is not certified.
    std::string check = readFile(out / "cell-12.check");
    check.replace(check.find("\"maker\""), 7, "\"breaker\"");
    writeFile(out / "cell-12.check", check);
    const Result report = run(quote(MBTHEOREM_REPORT_BIN) + " m");
    EXPECT_EQ(report.out.find("Maker wins, certified"), std::string::npos) << report.out;
}

// The split proves each class's representative with mbsplit, at depth 2 here (47 jobs a
// class), stitches and checks its proof; certified, the stitched proof and the checker's
// line stay as cell-NN.proof and cell-NN.check. The same command again resumes: every
// job is taken from the split's folder (none run) and the table is the same. (Without the
// store, whose answers depend on which class proves a shared position first, the figures
// are the same from run to run.)
TEST_F(Theorem, SplitProofsPerClassAreCertifiedAndResume) {
    const std::string args =
        "--split --classes 24,9 --depth 2 --limit 60 --jobs 4 --certify --split-args --no-store "
        "--out s";
    const Result r = run(quote(MBTHEOREM_SCRIPT) + " " + args);
    EXPECT_EQ(r.status, 0) << r.err;
    const auto table = [](const std::string& ran) {
        return "class  size  cell  status        jobs     ran        calls      cpu s  proof nodes"
               "  proof MB  peak MB     wall s    left\n"
               "    9     8     9  proved          47  " +
               ran +
               "         7047 S         2003 S S S"
               "       -\n"
               "   24     1    24  proved          47  " +
               ran +
               "         9649 S         3532 S S S"
               "       -\n"
               "\n"
               "2 of 2 chosen classes proved (2 of the 10 classes chosen).\n"
               "splits reported: 2; jobs used: 94 (" +
               std::string(ran == "    47" ? "94" : "0") +
               " run now); calls: 16696; job CPU seconds: S; wall seconds, summed: S\n"
               "certificates: 2 of 2 proofs valid (mbcheck)\n";
    };
    EXPECT_EQ(maskDecimals(r.out), table("    47"));
    // mbsplit's progress passes through, and a line per class starts and ends it.
    EXPECT_NE(r.err.find("mbtheorem: class 9: split of cell 9 started (1 of 2), in "),
              std::string::npos)
        << r.err;
    EXPECT_NE(r.err.find("\nmbsplit: job 0046 proved in "), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("(47 jobs, 47 run now); 2 of 2 classes done\n"), std::string::npos)
        << r.err;
    const fs::path out = dir_ / "s";
    EXPECT_EQ(checkLine(out / "cell-24.check"), "valid 3532 nodes, f 24, g -1");
    EXPECT_EQ(checkLine(out / "cell-09.check"), "valid 2003 nodes, f 9, g -1");
    EXPECT_EQ(readFile(out / "cell-24.proof"), readFile(out / "cell-24-split" / "split.proof"));
    EXPECT_EQ(readFile(out / "run.txt"),
              "mbtheorem run\nboard 7x7\nk 5\nmode reps\nstrategy split\nclasses 24,9\n"
              "certify yes\nversion " +
                  std::string(toolset::VERSION_LONG) +
                  "\ncommand mbtheorem --split --classes 24,9 --depth 2 --limit 60 --jobs 4 "
                  "--certify --split-args --no-store --out s\n");
    const fs::path svg = out / "theorem.svg";
    expectWellFormedBoard(svg);
    EXPECT_EQ(cellAttribute(svg, "data-kind"), expectedKinds({9, 24}, {9, 24}));
    EXPECT_EQ(cellAttribute(svg, "data-nodes")[11], "2003");  // by symmetry from 9
    // Each split names Breaker's first answer, which the picture marks.
    EXPECT_EQ(xpathValues(svg, "//*[local-name()='g'][@id='answers']/*/@data-cell"),
              (std::vector<std::string>{"9", "24"}));
    for (const char* cell : {"09", "24"}) {
        const std::string summary = readFile(out / ("cell-" + std::string(cell) + ".json"));
        EXPECT_NE(summary.find(",\"answer\":\""), std::string::npos) << summary;
    }

    const Result again = theorem(args);
    EXPECT_EQ(again.status, 0) << again.err;
    EXPECT_EQ(maskDecimals(again.out), table("     0"));
    EXPECT_EQ(again.err, "");
    EXPECT_EQ(checkLine(out / "cell-24.check"), "valid 3532 nodes, f 24, g -1");
}

// Every class's split runs at once, their jobs writing one store of proved positions
// (DIR/store) at once and holding slots of one pool (DIR/slots, --jobs of them); each class
// is certified. A class run later on that store in a folder of its own is answered by it
// where the earlier class proved the same position: the centre class, one job at a time
// (so that each of its own symmetric twins is answered too), takes more answers from the
// store that class 9 filled than from its own alone.
TEST_F(Theorem, ClassesRunAtOnceAndShareOneStore) {
    Result r = theorem("--split --classes 9,10,24 --depth 2 --limit 60 --jobs 4 --certify --out a");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("certificates: 3 of 3 proofs valid (mbcheck)"), std::string::npos)
        << r.out;
    EXPECT_TRUE(fs::exists(dir_ / "a" / "store" / "data.mdb"));
    int slots = 0;
    for (const auto& e : fs::directory_iterator(dir_ / "a" / "slots")) {
        const std::string name = e.path().filename().string();
        slots += name.find_first_not_of("0123456789") == std::string::npos;  // not its queue
    }
    EXPECT_EQ(slots, 4);
    long long hits = 0;
    for (const char* cell : {"09", "10", "24"}) {
        const std::string summary = readFile(dir_ / "a" / ("cell-" + std::string(cell) + ".json"));
        const std::size_t at = summary.find("\"storeHits\":");
        ASSERT_NE(at, std::string::npos) << summary;
        hits += std::stoll(summary.substr(at + 12));
    }
    EXPECT_LE(hits, 141 - 47);  // every position is searched at least once

    const auto centreHits = [&](const std::string& folder, const std::string& store) {
        const Result c =
            theorem("--split --classes 24 --depth 2 --limit 60 --jobs 1 --out " + folder +
                    (store.empty() ? "" : " --split-args '--store " + store + "'"));
        EXPECT_EQ(c.status, 0) << c.err;
        const std::string summary = readFile(dir_ / folder / "cell-24.json");
        const std::size_t at = summary.find("\"storeHits\":");
        return at == std::string::npos ? -1 : std::stoll(summary.substr(at + 12));
    };
    r = theorem("--split --classes 9 --depth 2 --limit 60 --jobs 1 --out nine");
    EXPECT_EQ(r.status, 0) << r.err;
    const long long alone = centreHits("alone", "");
    const long long shared = centreHits("shared", (dir_ / "nine" / "store").string());
    EXPECT_GT(alone, 0);
    EXPECT_GT(shared, alone);

    // A pool named in the split arguments replaces the run's own: its jobs take the slots
    // of the first run, and the run makes none of its own.
    r = theorem("--split --classes 9 --depth 2 --limit 60 --out pooled --split-args '--pool " +
                (dir_ / "a" / "slots").string() + "'");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_FALSE(fs::exists(dir_ / "pooled" / "slots"));
    EXPECT_NE(readFile(dir_ / "pooled" / "cell-09.json").find("\"status\":\"proved\""),
              std::string::npos);
}

// What a split ends with besides a proof: a position given up (here every job is cut at
// one call and none may be split), a refused or foreign certificate, arguments mbsplit
// refuses, a summary of another start; and the jobs go through GNU parallel's logins.
TEST_F(Theorem, SplitsNotProvedCertificatesRefusedAndLogins) {
    Result r = theorem(
        "--split --classes 24 --depth 1 --split-args '--calls 1 --max-depth 1' "
        "--out g");
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_EQ(maskDecimals(r.out),
              "class  size  cell  status        jobs     ran        calls      cpu s  proof nodes"
              "  proof MB  peak MB     wall s    left\n"
              "   24     1    24  failed           3       3            3 S            -         -"
              " S S       0\n"
              "\n"
              "0 of 1 chosen classes proved (1 of the 10 classes chosen).\n"
              "class 24 not proved (split failed: a position was given up, 0 positions left)\n"
              "splits reported: 1; jobs used: 3 (3 run now); calls: 3; job CPU seconds: S; wall "
              "seconds, summed: S\n");
    const fs::path svg = dir_ / "g" / "theorem.svg";
    expectWellFormedBoard(svg);
    EXPECT_EQ(cellAttribute(svg, "data-kind")[24], "not-proved");
    EXPECT_EQ(cellAttribute(svg, "data-left"), (std::vector<std::string>{"0"}));
    EXPECT_NE(readFile(svg).find(">given up</text>"), std::string::npos);
    EXPECT_TRUE(fs::exists(dir_ / "g" / "cell-24-split" / "frontier.txt"));

    // A checker that refuses makes the split's proof a fault (status 3); one whose line
    // names another start leaves the class proved but not certified (status 1).
    struct Case {
        std::string line;
        int status;
        std::string row, why;
    };
    const Case cases[] = {
        {"{\"valid\":false,\"nodes\":1,\"f\":24,\"g\":-1}", 3, "   24     1    24  error  ",
         "failed: cell 24: mbcheck refused the stitched proof (a fault of the split)\n"},
        {"{\"valid\":true,\"nodes\":1,\"f\":16,\"g\":-1}", 1, "   24     1    24  unchecked  ",
         "cell 24: the checker's line is of the start f = 16, g = -1, not f = 24, g = -1\n"},
    };
    for (const Case& c : cases) {
        script("check",
               "#!/bin/sh\necho '" + c.line + "'\n" + (c.status == 3 ? "exit 1\n" : "exit 0\n"));
        r = theorem("--split --classes 24 --depth 1 --certify --mbcheck ./check --out c");
        EXPECT_EQ(r.status, c.status) << c.line << ": " << r.err;
        EXPECT_NE(r.out.find(c.row), std::string::npos) << r.out;
        EXPECT_NE(r.out.find(c.why), std::string::npos) << r.out;
    }

    r = theorem("--split --classes 24 --split-args --frobnicate --out bad");
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err.rfind("mbtheorem: mbsplit refused to split cell 24: ", 0), 0u) << r.err;

    // The report refuses a summary of another start under the cell's name.
    fs::copy_file(dir_ / "g" / "cell-24.json", dir_ / "g" / "cell-09.json");
    r = run(quote(MBTHEOREM_REPORT_BIN) + " --classes 24,9 g");
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("g/cell-09.json: the split's start is first cell 24, not 9"),
              std::string::npos)
        << r.err;

    // Over logins (a stand-in for ssh, the folder shared), certified: the check runs here.
    script("ssh", test_support::SSH_STAND_IN);
    writeFile(dir_ / "logins", "2/alpha\n");
    r = run("PARALLEL_SSH=" + quote((dir_ / "ssh").string()) + " " + quote(MBTHEOREM_SCRIPT) +
            " --quiet --split --classes 24 --depth 1 --certify --sshloginfile logins --out far");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("certificates: 1 of 1 proofs valid (mbcheck)"), std::string::npos)
        << r.out;
    EXPECT_NE(readFile(dir_ / "hosts-used").find("alpha"), std::string::npos);
}

// A signal to mbtheorem alone reaches its splits (every class runs at once), which stop
// their jobs: a class still running is told as stopped (status 3), and no process of the
// splits is left behind. (Class 2 at depth 0 searched in fixed order is one job of several
// seconds.)
TEST_F(Theorem, ASignalStopsTheSplitAndNothingIsLeftRunning) {
    const fs::path out = dir_ / "stop";
    const Result r =
        run("sh -c " +
            quote(quote(MBTHEOREM_SCRIPT) +
                  " --quiet --split --classes 2,24 --depth 0 --split-args '--search fixed' --out " +
                  quote(out.string()) +
                  " & pid=$!; sleep 1.5; kill -TERM $pid; wait $pid; "
                  "echo $? >status"));
    EXPECT_EQ(readFile(dir_ / "status"), "3\n") << r.err;
    EXPECT_EQ(readFile(out / "cell-02.failed"),
              "stopped by signal 15 (SIGTERM) (what its jobs finished is kept: run the same "
              "command again to resume)\n");
    const Result left = run("ps -eo args | grep -F " + quote(out.string()) + " | grep -v grep");
    EXPECT_EQ(left.out, "");
}

// A split that ends in a way mbsplit does not end when it works is a failure (status 3),
// told as it happened; a stand-in mbsplit shows each ending.
TEST_F(Theorem, SplitsThatEndAmissAreFailures) {
    const std::string proved =
        "echo '{\"board\":\"7x7\",\"k\":5,\"start\":\"maker=d4 breaker= tomove=breaker\","
        "\"status\":\"proved\",\"checked\":true,\"proofNodes\":1,\"proofBytes\":1,\"depth\":0,"
        "\"jobs\":0,\"ran\":0,\"provedJobs\":0,\"cut\":0,\"refuted\":0,\"calls\":0,"
        "\"jobSeconds\":0,\"cpu\":0,\"peakKB\":0,\"wall\":0}'\n";
    struct Case {
        std::string body, story;
    };
    const Case cases[] = {
        {"kill -KILL $$",
         "stopped by signal 9 (SIGKILL) (what its jobs finished is kept: run the same command "
         "again to resume)"},
        {"exit 3", "the stitch of the jobs' proofs failed (status 3)"},
        {"exit 4", "could not write its summary (status 4)"},
        {"exit 7", "ended with status 7, which mbsplit does not give"},
        {"exit 0", "ended with status 0 and printed no summary"},
        {proved + "exit 1", "its exit status 1 and its summary line disagree"},
    };
    for (const Case& c : cases) {
        script("fake", "#!/bin/bash\n" + c.body + "\n");
        const Result r = theorem("--split --classes 24 --mbsplit ./fake --out f");
        EXPECT_EQ(r.status, 3) << c.body << ": " << r.err;
        EXPECT_NE(r.out.find("   24     1    24  error  "), std::string::npos) << r.out;
        EXPECT_NE(r.out.find("class 24 failed\nfailed: cell 24: " + c.story + "\n"),
                  std::string::npos)
            << c.body << ": " << r.out;
        EXPECT_FALSE(fs::exists(dir_ / "f" / "cell-24.json")) << c.body;
    }
    // The stand-in's proved line with status 0 is a proof.
    script("fake", "#!/bin/bash\n" + proved);
    const Result r = theorem("--split --classes 24 --mbsplit ./fake --out f");
    EXPECT_EQ(r.status, 0) << r.err;

    // A summary names its version and its command line, which may be far longer than a
    // report line (20,000 bytes here): it is read all the same.
    std::string named = proved;
    named.replace(named.find("}'"), 2,
                  ",\"version\":\"0.20.0 (git abc1234)\",\"command\":\"mbsplit --out " +
                      std::string(20000, 'x') + "\"}'");
    script("fake", "#!/bin/bash\n" + named);
    const Result longCommand = theorem("--split --classes 24 --mbsplit ./fake --out long");
    EXPECT_EQ(longCommand.status, 0) << longCommand.out << longCommand.err;

    // A proved split whose check gave no verdict is not proved (status 1) and no failure:
    // not "error", not "refused".
    std::string unchecked = proved;
    unchecked.replace(unchecked.find("\"checked\":true"), 14,
                      "\"checked\":false,\"unchecked\":\"the check was stopped by signal 2\"");
    script("fake", "#!/bin/bash\n" + unchecked + "exit 1\n");
    const Result notChecked =
        run(quote(MBTHEOREM_SCRIPT) + " --split --classes 24 --certify --mbsplit ./fake --out f");
    EXPECT_EQ(notChecked.status, 1) << notChecked.out << notChecked.err;
    EXPECT_EQ(notChecked.out.find("error"), std::string::npos) << notChecked.out;
    EXPECT_EQ(notChecked.out.find("refused"), std::string::npos) << notChecked.out;
    EXPECT_NE(notChecked.out.find("   24     1    24  unchecked "), std::string::npos)
        << notChecked.out;
    EXPECT_NE(notChecked.out.find("class 24 not proved (proved, not checked: the check was "
                                  "stopped by signal 2; run again to check)"),
              std::string::npos)
        << notChecked.out;
    EXPECT_NE(notChecked.err.find("class 24 proved but not checked (the check was stopped by "
                                  "signal 2)"),
              std::string::npos)
        << notChecked.err;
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
    EXPECT_NE(r.err.find("d/cell-09.json: not a report line of a run"), std::string::npos) << r.err;

    write("cell-09.json", line);  // the centre's report under another cell's name
    r = run(report + " --classes 24,9 d");
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("d/cell-09.json: reports the start f = 24, g = -1, not f = 9, g = -1"),
              std::string::npos)
        << r.err;

    // A folder that is not there is an error of its own; the folder's record sets the
    // mode, the strategy and the classes.
    r = run(report + " no-such-folder");
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, "mbtheorem-report: no-such-folder: no such folder\n");
    write("cell-09.json", line.substr(0, 100));
    write("run.txt",
          "mbtheorem run\nboard 7x7\nk 5\nmode reps\nstrategy search\nclasses 24\ncertify no\n");
    r = run(report + " d");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("1 of 1 chosen classes proved"), std::string::npos) << r.out;
    write("run.txt",
          "mbtheorem run\nboard 7x7\nk 5\nmode all\nstrategy search\nclasses 24\ncertify no\n");
    r = run(report + " d");
    EXPECT_NE(r.out.find("per class, by calls"), std::string::npos) << r.out;
    write("run.txt", "mbtheorem run\nboard 7x7\nk 5\nmode sometimes\n");
    r = run(report + " d");
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("d/run.txt: the line \"mode sometimes\" cannot be read"),
              std::string::npos)
        << r.err;
    // The picture is written under a temporary name and renamed when complete: a rename
    // that fails (the name is a folder) leaves neither a picture nor the temporary file.
    write("run.txt",
          "mbtheorem run\nboard 7x7\nk 5\nmode reps\nstrategy search\nclasses 24\ncertify no\n");
    fs::create_directory(dir_ / "d" / "pic.svg");
    r = run(report + " --svg d/pic.svg d");
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("cannot write d/pic.svg"), std::string::npos) << r.err;
    for (const auto& e : fs::directory_iterator(dir_ / "d")) {
        EXPECT_EQ(e.path().filename().string().find(".part."), std::string::npos) << e.path();
    }
    r = run(report + " --svg d/good.svg d");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(readFile(dir_ / "d" / "good.svg").rfind("<?xml", 0), 0u);
    // The version and the command line follow, in that order, each at most once.
    const std::string record =
        "mbtheorem run\nboard 7x7\nk 5\nmode reps\nstrategy search\nclasses 24\ncertify no\n";
    for (const auto& [tail, status] : std::vector<std::pair<std::string, int>>{
             {"version 0.1 (git x)\ncommand mbtheorem --k 5\n", 0},
             {"command mbtheorem --k 5\n", 0},
             {"version 0.1\n", 0},
             {"command mbtheorem\nversion 0.1\n", 2},
             {"version 0.1\nversion 0.2\n", 2},
             {"version 0.1", 2},
             {"colour blue\n", 2}}) {
        write("run.txt", record + tail);
        r = run(report + " d");
        EXPECT_EQ(r.status, status) << tail << r.err;
    }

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
    EXPECT_NE(r.err.find("--list: expected reps, all, classes, answers or images"),
              std::string::npos);
}

// The default strategy races Breaker's answers in the search's order. With two at once,
// cell 0 runs the centre 24 (an expensive proof) beside 16, cell 3 runs 24 (315,327 calls
// alone) beside 17: the cheap answer proves first and the race stops the other one long
// before its limit, and the table names the answer that won. Under a limit too short for
// any proof every answer of the list is run (the first round, then the rest).
TEST_F(Theorem, TheRaceOfAnswersStopsTheOthersAndNamesTheWinner) {
    ASSERT_EQ(rootAnswers(board::standard7x7(), 0)[1], 16);
    ASSERT_EQ(rootAnswers(board::standard7x7(), 3)[1], 17);
    const Result r = theorem("--classes 3,0 --answers 2 --limit 60 --out r");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(maskSeconds(r.out),
              "class  size  cell  answer    verdict     timed out      calls      nodes    seconds"
              "  answers\n"
              "    0     4     0  16 (c3)   proved      no              1335       1318 S"
              "     2/48\n"
              "    3     4     3  17 (d3)   proved      no              2939       2833 S"
              "     2/48\n"
              "\n"
              "2 of 2 chosen classes proved (2 of the 10 classes chosen).\n"
              "runs reported: 2 of 4 started (2 stopped by the race); search seconds, summed: S\n");
    const fs::path out = dir_ / "r";
    EXPECT_EQ(reportedRuns(out), (std::set<std::pair<int, int>>{{0, 16}, {3, 17}}));
    EXPECT_TRUE(fs::exists(out / "cell-00-24.stopped"));
    EXPECT_TRUE(fs::exists(out / "cell-03-24.stopped"));
    // What was run, by what version and with which command line.
    EXPECT_EQ(readFile(out / "run.txt"),
              "mbtheorem run\nboard 7x7\nk 5\nmode reps\nstrategy race\nclasses 3,0\n"
              "certify no\nversion " +
                  std::string(toolset::VERSION_LONG) +
                  "\ncommand mbtheorem --quiet --classes 3,0 --answers 2 --limit 60 --out r\n");
    // The folder records its run: the report program needs no options to read it again.
    const Result again = run(quote(MBTHEOREM_REPORT_BIN) + " r");
    EXPECT_EQ(again.status, 0) << again.err;
    EXPECT_EQ(again.out, r.out);

    const fs::path svg = out / "theorem.svg";
    expectWellFormedBoard(svg);
    EXPECT_EQ(cellAttribute(svg, "data-kind"), expectedKinds({0, 3}, {0, 3}));
    EXPECT_EQ(cellAttribute(svg, "data-nodes")[3], "2833");
    EXPECT_EQ(cellAttribute(svg, "data-nodes")[45], "2833");  // by symmetry
    EXPECT_EQ(xpathValues(svg, "//*[local-name()='g'][@id='answers']/*/@data-answer"),
              (std::vector<std::string>{"16", "17"}));
    // The legend shows the kinds present: no "not proved" key in a run where all proved.
    const std::string picture = readFile(svg);
    EXPECT_EQ(picture.find("not proved ("), std::string::npos);
    EXPECT_NE(picture.find("class not run"), std::string::npos);
    EXPECT_NE(picture.find(">a</text>"), std::string::npos);  // the column letters

    const Result cut = theorem("--classes 24 --answers 2 --limit 0.000001 --out cut");
    EXPECT_EQ(cut.status, 1) << cut.err;
    const auto lines = splitLines(cut.out);
    ASSERT_GE(lines.size(), 2u) << cut.out;
    const auto row = words(lines[1]);
    ASSERT_EQ(row.size(), 11u) << lines[1];
    EXPECT_EQ(row[3] + " " + row[4] + " " + row[5] + " " + row[6], "- not proved yes");
    EXPECT_EQ(row[8] + " " + row[9] + " " + row[10], "- - 48/48");
    EXPECT_EQ(reportedRuns(dir_ / "cut").size(), 48u);
    // The picture keeps the cell's spent calls and shows the key for what did not prove.
    EXPECT_EQ(cellAttribute(dir_ / "cut" / "theorem.svg", "data-kind")[24], "not-proved");
    EXPECT_NE(readFile(dir_ / "cut" / "theorem.svg").find("not proved (the figure: calls"),
              std::string::npos);
}

// With --all, the other cells of a class run the image of their representative's winning
// answer alone first: a Breaker win mapped by a symmetry is a Breaker win.
TEST_F(Theorem, AllCellsRunTheImageOfTheirRepresentativesAnswerFirst) {
    const Result r = theorem("--all --classes 3 --answers 2 --limit 60 --out all");
    EXPECT_EQ(r.status, 0) << r.err;
    const auto lines = splitLines(r.out);
    ASSERT_GE(lines.size(), 5u) << r.out;
    const Symmetry& sym = SYM;
    const std::vector<int> members = {3, 21, 27, 45};
    for (std::size_t i = 0; i < members.size(); ++i) {
        const auto row = words(lines[i + 1]);
        ASSERT_EQ(row.size(), 10u) << lines[i + 1];
        EXPECT_EQ(row[1], std::to_string(members[i]));
        const int answer = i == 0 ? 17 : sym.apply(sym.mapping(3, members[i]), 17);
        EXPECT_EQ(row[2], std::to_string(answer)) << lines[i + 1];
        EXPECT_EQ(row[4], "proved") << lines[i + 1];
        EXPECT_EQ(row[9], i == 0 ? "2/48" : "1/48") << lines[i + 1];
    }
    EXPECT_NE(r.out.find("runs reported: 4 of 5 started (1 stopped by the race)"),
              std::string::npos)
        << r.out;
}

// Certified, the winning run's proof becomes the cell's, checked by mbcheck, and counts
// only when the checker's line names that start: a proof of another answer (left from
// an earlier run) or of another cell is refused. With a viewer at hand every proof gets
// its page and the folder an index that links them.
TEST_F(Theorem, CertifiedRacesCountOnlyTheProofOfTheWinningStart) {
    script("view", "#!/bin/sh\n[ \"$2\" = --html ] && echo \"page of $1\" >\"$3\"\n");
    const Result r = theorem("--classes 0 --answers 2 --certify --out c --mbview ./view");
    EXPECT_EQ(r.status, 0) << r.err;
    const fs::path out = dir_ / "c";
    EXPECT_EQ(checkLine(out / "cell-00.check"), "valid 1318 nodes, f 0, g 16");
    EXPECT_FALSE(fs::exists(out / "cell-00-16.proof"));
    EXPECT_FALSE(fs::exists(out / "cell-00-24.proof"));
    EXPECT_EQ(splitLines(r.out).back(), "certificates: 1 of 1 proofs valid (mbcheck)");
    EXPECT_EQ(readFile(out / "cell-00.html"), "page of " + (out / "cell-00.proof").string() + "\n");
    const std::string index = readFile(out / "index.html");
    EXPECT_NE(index.find("href=\"cell-00.html\""), std::string::npos);
    EXPECT_NE(index.find("<pre id=\"table\">"), std::string::npos);

    struct Case {
        std::string line, why;
    };
    const Case cases[] = {
        {"{\"valid\":true,\"nodes\":1,\"f\":24,\"g\":17}",
         "cell 24: the checker's line is of the start f = 24, g = 17, not f = 24, g = 16"},
        {"{\"valid\":true,\"nodes\":1,\"f\":16,\"g\":24}",
         "cell 24: the checker's line is of the start f = 16, g = 24, not f = 24, g = 16"},
        {"{\"valid\":false,\"nodes\":1,\"f\":24,\"g\":16}",
         "cell 24: the checker refused the proof"},
    };
    for (const Case& c : cases) {
        script("check", "#!/bin/sh\necho '" + c.line + "'\n");
        const Result bad =
            theorem("--classes 24 --answers 1 --certify --out c --mbcheck ./check --clear");
        EXPECT_EQ(bad.status, 1) << c.line;
        const auto lines = splitLines(bad.out);
        ASSERT_GE(lines.size(), 2u) << bad.out;
        EXPECT_EQ(lines[lines.size() - 2],
                  "certificates: 0 of 1 proofs valid (mbcheck); refused: 24");
        EXPECT_EQ(lines.back(), c.why);
        EXPECT_NE(bad.out.find("   24     1    24  16 (c3)   unchecked"), std::string::npos)
            << bad.out;
    }
}

// A prover that crashes, is killed, runs out of memory or ends with a status no prover
// gives is not a run that was not proved: the cell says "failed", the story is told, and
// the status is 3.
TEST_F(Theorem, CrashedProversAreToldFromUnprovedRuns) {
    struct Case {
        std::string body, story;
    };
    const Case cases[] = {
        {"kill -KILL $$", "killed by signal 9 (SIGKILL)"},
        {"kill -SEGV $$", "killed by signal 11 (SIGSEGV)"},
        {"exit 3", "ran out of memory (status 3)"},
        {"exit 7", "ended with status 7, which a prover does not give"},
        {"exit 0", "ended with status 0 and printed no report"},
    };
    for (const Case& c : cases) {
        script("fake", "#!/bin/bash\n" + c.body + "\n");
        const Result r =
            theorem("--strategy search --classes 24 --limit 60 --out f --mbsearch ./fake");
        EXPECT_EQ(r.status, 3) << c.body << ": " << r.err;
        EXPECT_NE(r.out.find("   24     1    24  failed      -"), std::string::npos)
            << c.body << ": " << r.out;
        EXPECT_NE(r.out.find("class 24 failed\nfailed: cell 24: " + c.story + "\n"),
                  std::string::npos)
            << c.body << ": " << r.out;
        EXPECT_EQ(readFile(dir_ / "f" / "cell-24.failed"), c.story + "\n");
    }
    // In a race, a crash of one answer does not hide another answer's proof.
    script("fake", "#!/bin/bash\n[ \"$3\" = 16 ] && kill -KILL $$\nexec " + quote(MBSEARCH_BIN) +
                       " \"$@\"\n");
    const Result r = theorem("--classes 24 --answers 1 --limit 60 --out f --mbsearch ./fake");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("   24     1    24  17 (d3)   proved"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("failed: cell 24, answer 16 (c3): killed by signal 9 (SIGKILL)\n"),
              std::string::npos)
        << r.out;
}

// Installed, the driver finds its programs beside itself; a lone copy of it finds them on
// PATH.
TEST_F(Theorem, InstalledTheDriverFindsItsPrograms) {
    const fs::path prefix = dir_ / "prefix";
    const Result install = run(quote(CMAKE_COMMAND) + " --install " + quote(BUILD_DIR) +
                               " --prefix " + quote(prefix.string()));
    ASSERT_EQ(install.status, 0) << install.out << install.err;
    for (const char* program : {"mbsearch", "kinrow", "mbprove", "mbcheck", "mbtheorem",
                                "mbtheorem-report", "mbtheorem-job", "mbtheorem-run"}) {
        EXPECT_TRUE(fs::exists(prefix / "bin" / program)) << program;
    }
    EXPECT_TRUE(fs::exists(prefix / "share" / "doc" / "kinrow_solvers" / "README.md"));
    EXPECT_TRUE(fs::exists(prefix / "share" / "doc" / "kinrow_solvers" / "proof-format.md"));

    const std::string plainPath = "PATH=/usr/local/bin:/usr/bin:/bin ";
    Result r = run(plainPath + quote((prefix / "bin" / "mbtheorem").string()) +
                   " --quiet --classes 24 --certify --out installed");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("certificates: 1 of 1 proofs valid (mbcheck)"), std::string::npos)
        << r.out;

    fs::create_directory(dir_ / "alone");
    fs::copy_file(prefix / "bin" / "mbtheorem", dir_ / "alone" / "mbtheorem");
    r = run("PATH=" + quote((prefix / "bin").string()) + ":/usr/local/bin:/usr/bin:/bin " +
            quote((dir_ / "alone" / "mbtheorem").string()) +
            " --quiet --classes 24 --out alone-out");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("1 of 1 chosen classes proved"), std::string::npos) << r.out;
}

// Other boards go through mbprove's --board and --k (skipped while mbprove has none).
// Under --certify a class where Maker wins is decided by the checker too: its certificate
// is the proof that Maker wins from its first cell with Breaker to move (mbcheck names the
// winner). On 5x5 with lines of four Breaker wins three classes and Maker three, on 6x6
// Maker every class; the run exits 0 with every class certified, and a proof changed
// afterwards is certified no longer.
TEST_F(Theorem, MakerWinsAreCertified) {
    if (run(quote(MBPROVE_BIN) + " --help").out.find("--threat") == std::string::npos) {
        GTEST_SKIP() << "mbprove writes no proofs of Maker's win yet";
    }
    Result r = theorem("--board 5x5 --k 4 --certify --out five");
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_NE(r.out.find("3 of 6 classes proved; Maker wins after the other 3, certified.\n"
                         "class 6 Maker wins, certified\nclass 7 Maker wins, certified\n"
                         "class 12 Maker wins, certified\n"),
              std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("certificates: 6 of 6 proofs valid (mbcheck)"), std::string::npos)
        << r.out;
    EXPECT_NE(readFile(dir_ / "five" / "cell-12.check").find("\"f\":12,\"g\":-1,"),
              std::string::npos);
    EXPECT_NE(readFile(dir_ / "five" / "cell-12.check").find("\"winner\":\"maker\""),
              std::string::npos);
    // Only the certificates are kept: no proof of a run that did not win.
    for (const auto& e : fs::directory_iterator(dir_ / "five")) {
        const std::string name = e.path().filename().string();
        if (name.size() > 6 && name.substr(name.size() - 6) == ".proof") {
            EXPECT_EQ(name.size(), std::string("cell-12.proof").size()) << name;
        }
    }
    const auto kinds = cellAttribute(dir_ / "five" / "theorem.svg", "data-kind");
    EXPECT_EQ(kinds[12], "maker-wins");
    EXPECT_EQ(kinds[0], "own-proof");
    EXPECT_NE(readFile(dir_ / "five" / "theorem.svg").find("c3 (cell 12): Maker wins, certified ("),
              std::string::npos);

    r = theorem("--board 6x6 --k 4 --certify --strategy search --out six");
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_NE(r.out.find("0 of 6 classes proved; Maker wins four in a row on 6x6 whatever cell "
                         "Maker takes first, certified.\n"),
              std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("certificates: 6 of 6 proofs valid (mbcheck)"), std::string::npos)
        << r.out;
    // A split that refutes its start is certified the same way.
    r = theorem("--board 5x5 --k 4 --split --depth 0 --certify --classes 12 --out split");
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_NE(r.out.find("; Maker wins after each, certified.\nclass 12 Maker wins, certified\n"),
              std::string::npos)
        << r.out;
    EXPECT_NE(readFile(dir_ / "split" / "cell-12.check").find("\"winner\":\"maker\""),
              std::string::npos);
    // A certificate whose proof changed since the check counts no longer.
    const std::string proof = readFile(dir_ / "six" / "cell-14.proof");
    writeFile(dir_ / "six" / "cell-14.proof", proof.substr(0, proof.size() / 2));
    r = run(quote(MBTHEOREM_REPORT_BIN) + " six");
    EXPECT_EQ(r.status, 1) << r.out << r.err;
    EXPECT_NE(r.out.find("class 14 refuted (Maker's win not certified: "), std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("certificates: 5 of 6 proofs valid (mbcheck); refused: 14"),
              std::string::npos)
        << r.out;
}

TEST_F(Theorem, OtherBoardsAndLineLengths) {
    const Result help = run(quote(MBPROVE_BIN) + " --help");
    if (help.out.find("--board") == std::string::npos) {
        GTEST_SKIP() << "mbprove takes no --board yet";
    }
    Result r = theorem("--board 4x4 --k 4 --limit 60 --certify --out b");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("3 of 3 classes proved: Breaker wins four in a row on 4x4 whatever cell"),
              std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("certificates: 3 of 3 proofs valid (mbcheck)"), std::string::npos)
        << r.out;
    // On 5x5 with lines of four Maker wins after the inner cells: every answer refuted.
    // One answer at a time makes the winner of each race the first answer that proves.
    r = theorem("--board 5x5 --k 4 --answers 1 --limit 60 --out b --clear");
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_NE(r.out.find("    0     4     0  12 (c3)   proved"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("   12     1    12  -         refuted     no"), std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("3 of 6 classes proved.\nclass 6 refuted\nclass 7 refuted\n"
                         "class 12 refuted\n"),
              std::string::npos)
        << r.out;
    EXPECT_EQ(readFile(dir_ / "b" / "run.txt"),
              "mbtheorem run\nboard 5x5\nk 4\nmode reps\nstrategy race\nclasses all\n"
              "certify no\nversion " +
                  std::string(toolset::VERSION_LONG) +
                  "\ncommand mbtheorem --quiet --board 5x5 --k 4 --answers 1 --limit 60 --out b "
                  "--clear\n");
    // The picture marks Maker's wins apart from what ran out of time.
    const auto kinds = cellAttribute(dir_ / "b" / "theorem.svg", "data-kind");
    ASSERT_EQ(kinds.size(), 25u);
    for (int cell : {6, 7, 12}) EXPECT_EQ(kinds[static_cast<std::size_t>(cell)], "maker-wins");
    EXPECT_EQ(std::count(kinds.begin(), kinds.end(), "not-proved"), 0);
}

// The portfolio strategy: one mbprove --answers per cell, whose two lines (the winning
// run's report, then the portfolio's) give the answer, the rounds and the total calls. A
// stand-in prints what mbprove's portfolio prints.
TEST_F(Theorem, ThePortfolioNamesItsAnswerRoundsAndTotalCalls) {
    script("prove",
           "#!/bin/bash\n"
           "[ \"$1\" = --help ] && { echo 'usage: mbprove [--cell F] [--answers]'; exit 0; }\n"
           "[ \"$1 $3\" = '--cell --answers' ] || exit 2\n"
           "echo '{\"f\":'$2',\"g\":25,\"breaker\":true,\"timedout\":false,\"calls\":1796,"
           "\"tt\":1790,\"nodes\":1780,\"pairCalls\":1,\"pairFound\":1,\"potentialTerms\":0,"
           "\"reducePairs\":0,\"domPrunes\":0,\"rzSkips\":0,\"seconds\":0.041}'\n"
           "echo '{\"portfolio\":true,\"breaker\":true,\"timedout\":false,\"answer\":25,"
           "\"name\":\"e4\",\"answers\":48,\"refuted\":0,\"rounds\":3,\"runs\":20,"
           "\"calls\":9000,\"threads\":1,\"seconds\":0.2}'\n");
    const Result r = theorem("--strategy portfolio --classes 24 --out p --mbprove ./prove");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(maskSeconds(r.out),
              "class  size  cell  answer    verdict     timed out      calls      nodes    seconds"
              "  rounds  all calls\n"
              "   24     1    24  25 (e4)   proved      no              1796       1780 S"
              "       3       9000\n"
              "\n"
              "1 of 1 chosen classes proved (1 of the 10 classes chosen).\n"
              "runs reported: 1; search seconds, summed: S\n");
    // A prover without the portfolio is refused before anything runs.
    const Result none =
        theorem("--strategy portfolio --classes 24 --out p --mbprove " + quote(MBPROVE_BIN));
    if (run(quote(MBPROVE_BIN) + " --help").out.find("--answers") == std::string::npos) {
        EXPECT_EQ(none.status, 2);
        EXPECT_NE(none.err.find("has no portfolio (--answers)"), std::string::npos) << none.err;
    }
}

// The index page opens in a real browser: the picture is there and each proved cell
// links to its proof's page (skipped where chromium is not installed).
TEST_F(Theorem, TheIndexPageOpensInABrowser) {
    if (run("command -v chromium").status != 0) GTEST_SKIP() << "no chromium";
    script("view", "#!/bin/sh\necho '<!DOCTYPE html><title>proof</title>' >\"$3\"\n");
    const Result r = theorem("--classes 24,9 --certify --out page --mbview ./view");
    ASSERT_EQ(r.status, 0) << r.err;
    const Result dom = run("timeout 60 chromium --headless --no-sandbox --disable-gpu --dump-dom " +
                           quote("file://" + (dir_ / "page" / "index.html").string()));
    ASSERT_EQ(dom.status, 0) << dom.err;
    EXPECT_NE(dom.out.find("<svg"), std::string::npos);
    EXPECT_NE(dom.out.find("href=\"cell-24.html\""), std::string::npos);
    EXPECT_NE(dom.out.find("href=\"cell-09.html\""), std::string::npos);
    EXPECT_EQ(dom.out.find("href=\"cell-11.html\""), std::string::npos);  // by symmetry only
    EXPECT_NE(dom.out.find("2 of 2 chosen classes proved"), std::string::npos);
}

// The job of a race: it ends as its program ends, marks the race won on a proof (status
// 0), stops its program once the race is won elsewhere, and starts nothing in a race
// already won.
TEST_F(Theorem, ARaceJobStopsWhenItsRaceIsWon) {
    const std::string job = quote(MBTHEOREM_JOB_BIN);
    Result r = run(job + " won stopped -- sh -c 'exit 7'");
    EXPECT_EQ(r.status, 7);
    EXPECT_FALSE(fs::exists(dir_ / "won"));
    EXPECT_FALSE(fs::exists(dir_ / "stopped"));
    r = run(job + " won stopped -- sh -c 'echo proof'");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "proof\n");
    EXPECT_TRUE(fs::exists(dir_ / "won"));
    EXPECT_FALSE(fs::exists(dir_ / "stopped"));
    r = run(job + " won stopped -- touch ran");
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(fs::exists(dir_ / "stopped"));
    EXPECT_FALSE(fs::exists(dir_ / "ran"));
    // A long run stops within moments of the mark; a killed program's signal is the job's.
    fs::remove(dir_ / "won");
    fs::remove(dir_ / "stopped");
    r = run("sh -c " +
            quote("(sleep 0.2; touch won) & " + job + " won stopped -- sleep 30; echo $? >status"));
    EXPECT_EQ(readFile(dir_ / "status"), "0\n");
    EXPECT_TRUE(fs::exists(dir_ / "stopped"));
    r = run("sh -c " +
            quote(job + " elsewhere stopped2 -- sh -c 'kill -KILL $$'; echo $? >status"));
    EXPECT_EQ(readFile(dir_ / "status"), "137\n");
    r = run(job + " won");
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("usage: mbtheorem-job FLAG STOPPED -- PROGRAM"), std::string::npos);
}

}  // namespace
