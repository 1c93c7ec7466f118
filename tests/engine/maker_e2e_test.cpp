// mbprove and mbcheck end to end on Maker's wins, as a user runs them: the threat search
// decides and writes the proof, the checker accepts it naming Maker as the winner. The
// whole outputs are compared, times masked; the counters and the proof are deterministic.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/mbsearch_report.h"
#include "support/provenance_text.h"
#include "support/run_program.h"

namespace {

using test_support::ProgramRun;
using Args = std::vector<std::string>;

// Drives the two binaries as child processes and compares their exit status, stdout and stderr
// with recorded text. In the first test each table entry is given an output path, the prover
// writes a proof there, and the checker then reads that same path, so the prover has to run first.
// The other two tests run the prover alone, on a start it writes no proof for and on refused
// options. Changing parts are masked before the comparison, so a difference in any call, node or
// line count fails the test.
ProgramRun run(const char* program, const Args& a) {
    test_support::RunSettings settings;
    settings.stdinFromNull = true;
    return test_support::runProgram(program, a, settings);
}

// `text` with the number after each `marker` replaced by T.
std::string maskAfter(std::string text, const std::string& marker) {
    // The search resumes one character past the last match, so it moves forward even though the
    // text changes length. With the marker `" in `, the text `" in 0.042 s` becomes `" in T s`. A
    // marker with no number after it still gets a T, since an empty range is replaced.
    for (std::size_t at = text.find(marker); at != std::string::npos;
         at = text.find(marker, at + 1)) {
        const std::size_t from = at + marker.size();
        std::size_t to = from;
        // The letter e and the signs count as part of the number, so a time such as 1.5e-05 is
        // taken whole. The space before the unit ends it.
        while (to < text.size() &&
               std::string("0123456789.e-+").find(text[to]) != std::string::npos)
            ++to;
        text.replace(from, to - from, "T");
    }
    return text;
}

// One start and what is expected of it: `report` is mbprove's masked stdout, `err` its stderr,
// `check` mbcheck's stdout. `args` leaves out --out, which the loop adds.
struct Case {
    Args args;
    std::string report, err, check;
};

TEST(ThreatProofs, MbproveWritesThemAndMbcheckAcceptsThem) {
    const test_support::TempDir dir;
    // The path is needed before the table is built, because the expected stderr quotes it.
    const std::string file = dir.file("p.proof");
    // The end shared by the reports where the threat search decides: the counters listed here stay
    // at zero. S and V are what masking leaves for the seconds and the version. The 4x4 case
    // spells out its own counters because some are not zero there.
    const std::string zeros =
        "\"pairCalls\":0,\"pairFound\":0,\"potentialTerms\":0,\"reducePairs\":0,\"domPrunes\":0,"
        "\"rzSkips\":0,\"seconds\":S,\"version\":V}\n";
    // The field f is the first cell's index counted row by row from 0: c3 is 2*6+2 = 14 on 6x6 and
    // 2*5+2 = 12 on 5x5. It is -1 when the start is not given by --cell, and then mbcheck's output
    // names the position instead. The number after lines= can be checked by hand: 6x6 with k=4 has
    // 18 rows, 18 columns and 18 diagonals, 54 in all.
    const Case cases[] = {
        // After a first cell: Breaker to move at the root, Breaker's pass at once.
        {{"--board", "6x6", "--k", "4", "--cell", "c3"},
         "{\"board\":\"6x6\",\"k\":4,\"position\":\"maker=c3 breaker= tomove=breaker\",\"f\":14,"
         "\"g\":-1,\"breaker\":false,\"timedout\":false,\"calls\":686,\"tt\":59,\"nodes\":311," +
             zeros,
         "lines=54\nmbprove: proof that Maker wins (threat search: 686 calls, depth 4), 287 "
         "nodes, 14446 bytes, written to \"" +
             file +
             "\" in T s\nmbprove: decided by the threat search: Maker wins (depth 4, 686 "
             "calls)\n",
         "{\"valid\":true,\"nodes\":287,\"f\":14,\"g\":-1,\"board\":\"6x6\",\"k\":4,"
         "\"winner\":\"maker\"}\n"},
        // The empty board, Maker to move.
        {{"--board", "7x7", "--k", "4", "--search", "threat"},
         "{\"board\":\"7x7\",\"k\":4,\"position\":\"maker= breaker= tomove=maker\",\"f\":-1,"
         "\"g\":-1,\"breaker\":false,\"timedout\":false,\"calls\":2782,\"tt\":665,\"nodes\":496," +
             zeros,
         "lines=88\nmbprove: proof that Maker wins (threat search: 2782 calls, depth 5), 288 "
         "nodes, 16799 bytes, written to \"" +
             file +
             "\" in T s\nmbprove: decided by the threat search: Maker wins (depth 5, 2782 "
             "calls)\n",
         "{\"valid\":true,\"nodes\":288,\"f\":-1,\"g\":-1,\"board\":\"7x7\",\"k\":4,"
         "\"position\":\"maker= breaker= tomove=maker\",\"winner\":\"maker\"}\n"},
        // The threat-space search: one quiet move, then threats only.
        {{"--board", "9x9", "--k", "5", "--position", "maker=d4,e5,f6 breaker=a1,i9", "--search",
          "threat", "--threat-space", "1"},
         "{\"board\":\"9x9\",\"k\":5,\"position\":\"maker=d4,e5,f6 breaker=a1,i9 "
         "tomove=breaker\",\"f\":-1,\"g\":-1,\"breaker\":false,\"timedout\":false,\"calls\":"
         "58000,\"tt\":7400,\"nodes\":11875," +
             zeros,
         "lines=140\nmbprove: proof that Maker wins (threat search: 58000 calls, depth 7), 2179 "
         "nodes, 217403 bytes, written to \"" +
             file +
             "\" in T s\nmbprove: decided by the threat search: Maker wins (depth 7, 58000 "
             "calls)\n",
         "{\"valid\":true,\"nodes\":2179,\"f\":-1,\"g\":-1,\"board\":\"9x9\",\"k\":5,"
         "\"position\":\"maker=d4,e5,f6 breaker=a1,i9 tomove=breaker\",\"winner\":\"maker\"}\n"},
        // The threat search not first: mbsearch's search decides (its line as before) and
        // the threat search makes the proof.
        {{"--board", "4x4", "--k", "3", "--threat-budget", "0"},
         "{\"board\":\"4x4\",\"k\":3,\"position\":\"maker= breaker= tomove=maker\",\"f\":-1,"
         "\"g\":-1,\"breaker\":false,\"timedout\":false,\"calls\":227,\"tt\":190,\"nodes\":348,"
         "\"pairCalls\":190,\"pairFound\":0,\"potentialTerms\":0,\"reducePairs\":3,"
         "\"domPrunes\":100,\"rzSkips\":0,\"seconds\":S,\"version\":V}\n",
         "lines=24\nmbprove: proof that Maker wins (threat search: 16 calls, depth 3), 10 nodes, "
         "557 bytes, written to \"" +
             file + "\" in T s\n",
         "{\"valid\":true,\"nodes\":10,\"f\":-1,\"g\":-1,\"board\":\"4x4\",\"k\":3,"
         "\"position\":\"maker= breaker= tomove=maker\",\"winner\":\"maker\"}\n"},
        // Every answer refuted by the portfolio of Breaker's answers: Maker wins, and the
        // threat search makes the proof.
        {{"--board", "5x5", "--k", "4", "--cell", "c3", "--answers"},
         "{\"portfolio\":true,\"breaker\":false,\"timedout\":false,\"answer\":-1,\"name\":\"\","
         "\"answers\":24,\"refuted\":24,\"rounds\":2,\"runs\":26,\"calls\":56697,\"threads\":1,"
         "\"seconds\":S}\n",
         "lines=28\nmbprove: proof that Maker wins (threat search: 694 calls, depth 4), 313 "
         "nodes, 15750 bytes, written to \"" +
             file + "\" in T s\n",
         "{\"valid\":true,\"nodes\":313,\"f\":12,\"g\":-1,\"board\":\"5x5\",\"k\":4,"
         "\"winner\":\"maker\"}\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(test_support::describeArgs(c.args));
        // The table is const, so the arguments are copied before --out is added. All cases share
        // one path, so each run has to replace the proof of the case before it.
        Args args = c.args;
        args.insert(args.end(), {"--out", file});
        const ProgramRun prove = run(MBPROVE_BIN, args);
        // Status 1 is the verdict that Maker wins, not a failure; stderr is shown only to explain
        // a mismatch.
        EXPECT_EQ(prove.status, 1) << prove.err;
        EXPECT_EQ(test_support::maskProverOutput(prove.out), c.report);
        // The marker starts with the quote that closes the path, so only the time after the file
        // name is masked and the call and byte counts stay compared. The byte counts in the table
        // are the values before grownBytes adjusts them for these arguments.
        EXPECT_EQ(maskAfter(prove.err, "\" in "),
                  test_support::grownBytes(c.err, test_support::mbproveBlockBytes(args)));
        const ProgramRun check = run(MBCHECK_BIN, {file});
        // The checker prints no time, so its output is compared unmasked; only the expected side
        // is adjusted.
        EXPECT_EQ(check.out, test_support::withWriter(c.check));
        EXPECT_EQ(check.status, 0) << check.err;
    }
}

// The threat search alone where Breaker wins: it says so at its complete depth, and the
// proof asked for is not written (Breaker's proofs are the other search's).
TEST(ThreatProofs, TheThreatSearchAloneWritesNoBreakerProof) {
    // A directory of its own, so no proof from another test can be found at the path.
    const test_support::TempDir dir;
    const std::string file = dir.file("p.proof");
    const ProgramRun prove =
        run(MBPROVE_BIN, {"--board", "4x4", "--k", "4", "--search", "threat", "--out", file});
    // A status apart from the 1 of a proved Maker win and the 2 of refused options, so a caller
    // can tell that the game was decided but no proof was made.
    EXPECT_EQ(prove.status, 5);
    EXPECT_EQ(test_support::maskProverOutput(prove.out),
              "{\"board\":\"4x4\",\"k\":4,\"position\":\"maker= breaker= tomove=maker\",\"f\":-1,"
              "\"g\":-1,\"breaker\":true,\"timedout\":false,\"calls\":224,\"tt\":192,\"nodes\":0,"
              "\"pairCalls\":0,\"pairFound\":0,\"potentialTerms\":0,\"reducePairs\":0,"
              "\"domPrunes\":0,\"rzSkips\":0,\"seconds\":S,\"version\":V}\n");
    // The depth reported, 16, equals the number of cells on 4x4, and 10 is its four rows, four
    // columns and two diagonals.
    EXPECT_EQ(prove.err,
              "lines=10\nmbprove: Breaker wins (the threat search writes Maker's proofs only); no "
              "proof written\nmbprove: decided by the threat search: Breaker wins, no win of "
              "Maker's at the complete depth (depth 16, 224 calls)\n");
    // An empty read shows that not even the beginning of a proof was left behind.
    EXPECT_EQ(test_support::readFile(file), "");
}

// The threat search's options refused in their own words.
TEST(ThreatProofs, BadThreatOptionsAreRefused) {
    // The numeric cases sit just outside their ranges (-1, 65 against 64, 0 against 1), except
    // 1e3, which is refused for its spelling although 1000 would be in range. The others combine
    // options that do not go together: a --threat-space of 0 is itself accepted, so the complaint
    // there is about --threat-depth.
    const struct {
        Args args;
        std::string err;
    } cases[] = {
        {{"--threat-budget", "-1"},
         "lines=60\nmbprove: the threat search's call budget C must be a whole number in "
         "0..2^40, got \"-1\"\n"},
        {{"--threat-budget", "1e3"},
         "lines=60\nmbprove: the threat search's call budget C must be a whole number in "
         "0..2^40, got \"1e3\"\n"},
        {{"--search", "threat", "--threat-space", "65"},
         "lines=60\nmbprove: the threat-space search's quiet moves Q must be a whole number in "
         "0..64, got \"65\"\n"},
        {{"--threat-space", "1"}, "lines=60\nmbprove: --threat-space belongs to --search threat\n"},
        {{"--search", "threat", "--threat-space", "0", "--threat-depth", "5"},
         "lines=60\nmbprove: --threat-depth belongs to --threat-space with 1 quiet move or "
         "more\n"},
        {{"--search", "threat", "--threat-space", "1", "--threat-depth", "0"},
         "lines=60\nmbprove: the threat-space search's depth D must be a whole number in "
         "1..256, got \"0\"\n"},
        {{"--cell", "3", "--answers", "--search", "threat"},
         "lines=60\nmbprove: --answers races answers at the start itself: it does not go with "
         "--search threat\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(test_support::describeArgs(c.args));
        const ProgramRun o = run(MBPROVE_BIN, c.args);
        EXPECT_EQ(o.status, 2);
        EXPECT_EQ(o.out, "");
        // Only the start of stderr is compared, so text after the message may change freely.
        // Output shorter than the message still fails, because substr then returns just what there
        // is.
        EXPECT_EQ(o.err.substr(0, c.err.size()), c.err);
    }
}

}  // namespace
