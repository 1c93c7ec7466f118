// mbprove on boards past 64 cells, run as a user would run it: a Breaker win and a Maker
// win decided with every search, cells given by number, and the boards it refuses.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/mbsearch_report.h"
#include "support/run_program.h"

namespace {

// Runs mbprove as a child process on a table of command lines and compares its exit status,
// standard output and standard error with fixed expectations. Each case passes through one loop,
// which masks standard output before comparing it and takes standard error as it comes. Search
// counters are part of the expected text, so a change to the search can fail a case even when its
// verdict stays the same.
test_support::ProgramRun mbprove(const std::vector<std::string>& args) {
    test_support::RunSettings settings;
    settings.stdinFromNull = true;
    return test_support::runProgram(MBPROVE_BIN, args, settings);
}

struct Case {
    std::vector<std::string> args;
    // 0 when Breaker wins, 1 when Maker wins, 2 when the arguments are refused.
    int status;
    // out holds the masked form, with S for the seconds and V for the version; err must match to
    // the byte.
    std::string out, err;
};

}  // namespace

TEST(LargeBoard, MbproveDecidesBoardsPast64CellsAndRefusesThosePast256) {
    // Cell 40 is 4 * 9 + 4, the fifth column of the fifth row, hence e5.
    const std::string breakerWin =
        "{\"board\":\"9x9\",\"k\":6,\"position\":\"maker=e5 breaker= tomove=breaker\",\"f\":40,"
        "\"g\":-1,\"breaker\":true,\"timedout\":false,";
    // The arguments give e5 before d5 and no side to move; the report lists d5 (39) before e5 (40)
    // and has Maker to move.
    const std::string laterWin =
        "{\"board\":\"9x9\",\"k\":6,\"position\":\"maker=d5,e5 breaker=d4,f6 tomove=maker\","
        "\"f\":-1,\"g\":-1,\"breaker\":true,\"timedout\":false,";
    // Cells 80 to 82 lie in the last row, 60..89, so Breaker can block 79 or 83 but not both.
    const std::string makerWin =
        "{\"board\":\"3x30\",\"k\":4,\"position\":\"maker=80,81,82 breaker=1,2 "
        "tomove=breaker\",\"f\":-1,\"g\":-1,\"breaker\":false,\"timedout\":false,";
    // The lines= figure counts winning lines: 9x9 with k 6 has 36 across, 36 up and 32 diagonal,
    // 104 in all. On 3x30 with k 4 only the 3 * 27 = 81 horizontal ones fit.
    const std::vector<Case> cases = {
        {{"--board", "9x9", "--k", "6", "--cell", "40"},
         0,
         breakerWin + "\"calls\":948,\"tt\":940,\"nodes\":940,\"pairCalls\":940,\"pairFound\":520,"
                      "\"potentialTerms\":0,\"reducePairs\":226,\"domPrunes\":1357,"
                      "\"rzSkips\":450,\"seconds\":S,\"answer\":\"d4\",\"version\":V}\n",
         "lines=104\n"},
        // Breaker wins by cost, in memory and streamed (a table that keeps every entry:
        // the same calls).
        {{"--board", "9x9", "--k", "6", "--position", "maker=e5,d5 breaker=d4,f6", "--search",
          "cost"},
         0,
         laterWin + "\"calls\":173,\"tt\":173,\"nodes\":173,\"pairCalls\":173,\"pairFound\":92,"
                    "\"potentialTerms\":0,\"reducePairs\":82,\"domPrunes\":596,\"rzSkips\":90,"
                    "\"seconds\":S,\"version\":V}\n",
         "lines=104\n"},
        {{"--board", "9x9", "--k", "6", "--position", "maker=e5,d5 breaker=d4,f6", "--search",
          "stream", "--memory", "16"},
         0,
         laterWin + "\"calls\":173,\"tt\":173,\"nodes\":173,\"pairCalls\":173,\"pairFound\":92,"
                    "\"potentialTerms\":0,\"reducePairs\":82,\"domPrunes\":596,\"rzSkips\":90,"
                    "\"seconds\":S,\"version\":V}\n",
         "lines=104\nmbprove: streamed search: a table of 233016 entries (16.0 MiB), 0 "
         "replaced; 173 records (0 bytes) spilled\n"},
        // Maker's open three on the strip's last row, cells by number past 64, decided by
        // mbsearch's search (the threat search not first).
        {{"--board", "3x30", "--k", "4", "--position", "maker=80,81,82 breaker=1,2 tomove=breaker",
          "--threat-budget", "0"},
         1,
         makerWin + "\"calls\":67,\"tt\":67,\"nodes\":133,\"pairCalls\":67,\"pairFound\":0,"
                    "\"potentialTerms\":0,\"reducePairs\":18,\"domPrunes\":1441,\"rzSkips\":0,"
                    "\"seconds\":S,\"version\":V}\n",
         "lines=81\n"},
        {{"--board", "17x16"},
         2,
         "",
         "lines=60\nmbprove: the board must have 1 to 256 cells (R x C <= 256), got 17x16\n"},
        {{"--board", "9x9", "--k", "10"},
         2,
         "",
         "lines=60\nmbprove: the line length k must lie in 2..9 on a 9x9 board, got 10\n"},
        {{"--board", "9x9", "--position", "maker=81"},
         2,
         "",
         "lines=140\nmbprove: position: cell \"81\" lies off the 9x9 board (cells 0..80)\n"},
    };
    for (const Case& c : cases) {
        std::string line;
        for (const std::string& a : c.args) line += a + " ";
        // Names the arguments in a failure message, since the cases share the same checks.
        SCOPED_TRACE(line);
        const test_support::ProgramRun r = mbprove(c.args);
        EXPECT_EQ(test_support::maskProverOutput(r.out), c.out);
        EXPECT_EQ(r.err, c.err);
        EXPECT_EQ(r.status, c.status);
    }
}
