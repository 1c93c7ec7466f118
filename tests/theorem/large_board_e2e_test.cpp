// mbtheorem on a board past 99 cells, with stand-ins for the prover and the checker: the
// files of cells and answers from 100 on are named by three digits, are cleared before a
// run like those of two, and each winning proof becomes its cell's own and is checked.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "support/run_program.h"
#include "symmetry.h"

namespace fs = std::filesystem;

namespace {

using test_support::readFile;
using test_support::writeFile;

// Proves a start exactly when Breaker's answer is 100 or more; with --out it writes the
// start as the proof.
const char* PROVE =
    "#!/bin/bash\n"
    "[ \"$1\" = --help ] && { echo 'usage: mbprove [--board RxC] [--k K] [--cell F] [--answer "
    "G] [--out P]'; exit 0; }\n"
    "out=\n"
    "while [ $# -gt 0 ]; do case $1 in --cell) f=$2; shift 2;; --answer) g=$2; shift 2;;\n"
    "  --out) out=$2; shift 2;; *) shift;; esac; done\n"
    "name() { printf \"\\\\x$(printf %x $((97 + $1 % 11)))$(($1 / 11 + 1))\"; }\n"
    "b=false; [ \"$g\" -ge 100 ] && b=true\n"
    "echo '{\"board\":\"11x11\",\"k\":5,\"position\":\"maker='$(name $f)' breaker='$(name $g)' "
    "tomove=maker\",\"f\":'$f',\"g\":'$g',\"breaker\":'$b',\"timedout\":false,\"calls\":7,"
    "\"tt\":1,\"nodes\":3,\"pairCalls\":0,\"pairFound\":0,\"potentialTerms\":0,"
    "\"reducePairs\":0,\"domPrunes\":0,\"rzSkips\":0,\"seconds\":0.001}'\n"
    "[ $b = true ] || exit 1\n"
    "[ -z \"$out\" ] || echo \"$f $g\" > \"$out\"\n";

// Accepts every proof the stand-in wrote, naming the start it holds.
const char* CHECK =
    "#!/bin/bash\n"
    "read f g < \"$1\" || exit 2\n"
    "echo '{\"valid\":true,\"nodes\":3,\"f\":'$f',\"g\":'$g',\"board\":\"11x11\",\"k\":5}'\n";

int shell(const std::string& line) {
    const int raw = std::system(line.c_str());
    return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
}

TEST(TheoremPast99Cells, ThreeDigitCellsAndAnswers) {
    const test_support::TempDir tmp;
    const fs::path dir = tmp.path();
    writeFile((dir / "prove").string(), PROVE);
    writeFile((dir / "check").string(), CHECK);
    fs::permissions(dir / "prove", fs::perms::owner_all);
    fs::permissions(dir / "check", fs::perms::owner_all);
    // An earlier run's files, which this run must not read.
    fs::create_directory(dir / "o");
    for (const char* stale :
         {"cell-110-101.json", "cell-120.json", "cell-110.check", "cell-00-103.json"}) {
        writeFile((dir / "o" / stale).string(), "{\"f\":110,\"g\":101,\"breaker\":true}\n");
    }
    const std::string command = "cd '" + dir.string() + "' && '" + MBTHEOREM_SCRIPT +
                                "' --quiet --board 11x11 --k 5 --mbprove ./prove --mbcheck ./check "
                                "--mbview ./no-viewer --all --classes 120 --answers 1 --certify "
                                "--limit 5 --out o >out.txt 2>err.txt </dev/null";
    ASSERT_EQ(shell(command), 0) << readFile((dir / "err.txt").string());
    const std::string table = readFile((dir / "out.txt").string());

    // The class of the corner: 0, 10, 110 and 120. Only answers of three digits prove.
    board::Geometry g;
    std::string error;
    ASSERT_TRUE(board::makeGeometry(11, 11, 5, g, error)) << error;
    const std::vector<int> members = Symmetry(g).classOfCell(120).members;
    EXPECT_EQ(members, (std::vector<int>{0, 10, 110, 120}));
    for (const int cell : members) {
        char name[24];
        std::snprintf(name, sizeof name, "cell-%02d", cell);
        const fs::path base = dir / "o" / name;
        SCOPED_TRACE(base.string());
        // The winner's proof is the cell's own, and the checker read it.
        std::istringstream proof(readFile(base.string() + ".proof"));
        int f = -1, first = -1;
        proof >> f >> first;
        EXPECT_EQ(f, cell);
        ASSERT_GE(first, 100);
        EXPECT_NE(
            readFile(base.string() + ".check")
                .find("\"f\":" + std::to_string(cell) + ",\"g\":" + std::to_string(first) + ","),
            std::string::npos);
        EXPECT_NE(readFile(base.string() + "-" + std::to_string(first) + ".json")
                      .find("\"breaker\":true"),
                  std::string::npos);
        EXPECT_TRUE(fs::exists(base.string() + "-" + std::to_string(first) + ".json"));
        EXPECT_FALSE(fs::exists(base.string() + "-" + std::to_string(first) + ".proof"));
        // The stale reports are gone or are this run's.
        for (const char* stale : {"-101.json", ".json"}) {
            const std::string text = readFile(base.string() + stale);
            EXPECT_TRUE(text.empty() || text.find("\"board\":\"11x11\"") != std::string::npos)
                << stale << ": " << text;
        }
        const std::string row = std::to_string(cell) + "  " + std::to_string(first) + " (";
        EXPECT_NE(table.find(row), std::string::npos) << row << "\n" << table;
    }
    EXPECT_FALSE(fs::exists(dir / "o" / "cell-11.proof"));
    EXPECT_FALSE(fs::exists(dir / "o" / "cell-12.proof"));
    EXPECT_NE(table.find("certificates: 4 of 4 proofs valid"), std::string::npos) << table;
}

// The report program reads cells, classes and line lengths of three digits, and refuses
// one past the board.
TEST(TheoremPast99Cells, TheReportProgramReadsThreeDigits) {
    const test_support::TempDir tmp;
    const std::string out = tmp.file("out.txt");
    const auto report = [&](const std::string& args) {
        const int status = shell("'" + std::string(MBTHEOREM_REPORT_BIN) + "' " + args + " >'" +
                                 out + "' 2>&1 </dev/null");
        return std::to_string(status) + ": " + readFile(out);
    };
    EXPECT_EQ(report("--list classes --board 15x15 --k 5 --classes 224,112"),
              "0: 0 14 210 224\n112\n");
    EXPECT_EQ(report("--list reps --board 1x256 --k 256 --classes 255,130"), "0: 0\n125\n");
    EXPECT_EQ(report("--list reps --board 16x16 --k 5 --classes 255"), "0: 0\n");
    EXPECT_EQ(
        report("--list reps --board 15x15 --k 5 --classes 225")
            .rfind("2: mbtheorem-report: --classes: '225' is not a cell 0..224 or a cell's name\n",
                   0),
        0u);
    EXPECT_EQ(
        report("--list reps --board 1x256 --k 257")
            .rfind("2: mbtheorem-report: the line length k must lie in 2..256 on a 1x256 board", 0),
        0u);
    EXPECT_EQ(report("--list reps --board 17x16 --k 5")
                  .rfind("2: mbtheorem-report: the board must have 1 to 256 cells", 0),
              0u);
}

}  // namespace
