// The mbsearch program run as a user runs it: a controlled argument vector, standard
// output, standard error and the exit status captured and compared whole. Only the
// digits of the elapsed time vary between runs; they are checked for their notation and
// masked.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/mbsearch_report.h"
#include "support/run_program.h"

namespace {

using test_support::cutReport;
using test_support::describeArgs;
using test_support::maskSeconds;
using test_support::ProgramRun;

// Runs the program with `args` after its name, standard input read from /dev/null.
ProgramRun run(const std::vector<std::string>& args) {
    test_support::RunSettings settings;
    settings.stdinFromNull = true;
    return test_support::runProgram(MBSEARCH_BIN, args, settings);
}

struct Case {
    std::vector<std::string> args;
    std::string report;  // the whole standard output, seconds masked as S
    int status;
};

void expectRun(const Case& c) {
    SCOPED_TRACE(describeArgs(c.args));
    const ProgramRun o = run(c.args);
    EXPECT_EQ(maskSeconds(o.out), c.report);
    EXPECT_EQ(o.err, "lines=60\n");
    EXPECT_EQ(o.status, c.status);
}

const char* const CENTRE =
    "{\"f\":24,\"g\":-1,\"breaker\":true,\"timedout\":false,\"calls\":4160,\"tt\":4014,"
    "\"nodes\":4019,\"pairCalls\":3416,\"pairFound\":1189,\"potentialTerms\":95,"
    "\"reducePairs\":9034,\"domPrunes\":17329,\"rzSkips\":1230,\"seconds\":S}\n";
const char* const F31_G31 =
    "{\"f\":31,\"g\":31,\"breaker\":true,\"timedout\":false,\"calls\":65,\"tt\":65,\"nodes\":65,"
    "\"pairCalls\":65,\"pairFound\":32,\"potentialTerms\":0,\"reducePairs\":0,\"domPrunes\":66,"
    "\"rzSkips\":14,\"seconds\":S}\n";

}  // namespace

// The default run proves the centre opening; the others are Maker-to-move starts, the
// first with Breaker's cell on Maker's, which takes every line through it out of play.
TEST(EndToEnd, CompleteSearchesPrintTheirWholeReport) {
    const Case cases[] = {
        {{}, CENTRE, 0},
        {{"31", "60", "31"}, F31_G31, 0},
        {{"6", "60", "25"},
         "{\"f\":6,\"g\":25,\"breaker\":true,\"timedout\":false,\"calls\":99,\"tt\":99,"
         "\"nodes\":99,\"pairCalls\":99,\"pairFound\":50,\"potentialTerms\":0,"
         "\"reducePairs\":50,\"domPrunes\":170,\"rzSkips\":33,\"seconds\":S}\n",
         0},
        {{"0", "60", "25"},
         "{\"f\":0,\"g\":25,\"breaker\":true,\"timedout\":false,\"calls\":265,\"tt\":264,"
         "\"nodes\":264,\"pairCalls\":252,\"pairFound\":122,\"potentialTerms\":0,"
         "\"reducePairs\":317,\"domPrunes\":571,\"rzSkips\":101,\"seconds\":S}\n",
         0},
        {{"24", "60", "31"},
         "{\"f\":24,\"g\":31,\"breaker\":true,\"timedout\":false,\"calls\":1471,\"tt\":1407,"
         "\"nodes\":1425,\"pairCalls\":1243,\"pairFound\":441,\"potentialTerms\":29,"
         "\"reducePairs\":3638,\"domPrunes\":5575,\"rzSkips\":503,\"seconds\":S}\n",
         0},
        // Other spellings of a long enough limit, and an ignored fourth argument.
        {{"31", "inf", "31"}, F31_G31, 0},
        {{"31", "0x1p6", "31"}, F31_G31, 0},
        {{"31", "60", "31", "7"}, F31_G31, 0},
    };
    for (const Case& c : cases) expectRun(c);
}

// A negative third argument leaves Breaker to move after f, as with two arguments, and
// is printed as given.
TEST(EndToEnd, NegativeThirdArgumentRunsTheTwoArgumentStart) {
    const std::string withG =
        "{\"f\":37,\"g\":-5,\"breaker\":true,\"timedout\":false,\"calls\":1025,\"tt\":987,"
        "\"nodes\":987,\"pairCalls\":944,\"pairFound\":414,\"potentialTerms\":4,"
        "\"reducePairs\":1255,\"domPrunes\":3337,\"rzSkips\":392,\"seconds\":S}\n";
    std::string withoutG = withG;
    withoutG.replace(withoutG.find("\"g\":-5"), 6, "\"g\":-1");
    expectRun({{"37", "60", "-5"}, withG, 0});
    expectRun({{"37", "60"}, withoutG, 0});
}

// With a negative limit the deadline has passed before the root call: nothing is
// searched and nothing is proved. These runs also show how the cells are read.
TEST(EndToEnd, NegativeLimitSearchesNothing) {
    const Case cases[] = {
        {{"24", "-1"}, cutReport("24", "-1"), 1},
        {{"24", "-0.5", "5"}, cutReport("24", "5"), 1},  // the Maker-to-move root is cut too
        {{"12abc", "-1"}, cutReport("12", "-1"), 1},     // the text after the number is ignored
        {{" 7", "-1"}, cutReport("7", "-1"), 1},         // leading white space is skipped
        {{"+0", "-1e3", "-0"}, cutReport("0", "0"), 1},
    };
    for (const Case& c : cases) expectRun(c);
}

// Arguments that cannot be used: no report, status 2, and after the line count a message
// that names what was wrong. The arguments are read in order and the first failure ends
// the run, so a later bad argument goes unmentioned.
TEST(EndToEnd, BadArgumentsAreRefused) {
    struct Bad {
        std::vector<std::string> args;
        std::vector<std::string> named, notNamed;
    };
    const Bad cases[] = {
        {{"abc"}, {"invalid argument", "stoi"}, {}},
        {{""}, {"invalid argument", "stoi"}, {}},
        {{"99999999999"}, {"out of range", "stoi"}, {}},
        {{"24", "1e999"}, {"out of range", "stod"}, {}},
        {{"24", "1e-999"}, {"out of range", "stod"}, {}},
        {{"24", "soon"}, {"invalid argument", "stod"}, {}},
        {{"24", "60", "99999999999"}, {"out of range", "stoi"}, {}},
        {{"24", "60", "x"}, {"invalid argument", "stoi"}, {}},
        {{"abc", "1e999", "x"}, {"invalid argument", "stoi"}, {"stod", "out of range"}},
        {{"24", "1e999", "x"}, {"out of range", "stod"}, {"stoi", "invalid argument"}},
        {{"49"}, {}, {}},
        {{"-1"}, {}, {}},
        {{"24", "60", "49"}, {}, {}},
        {{"24", "nan"}, {}, {}},
    };
    for (const Bad& c : cases) {
        SCOPED_TRACE(describeArgs(c.args));
        const ProgramRun o = run(c.args);
        EXPECT_EQ(o.out, "");
        EXPECT_EQ(o.status, 2);
        ASSERT_EQ(o.err.rfind("lines=60\n", 0), 0u) << o.err;
        const std::string message = o.err.substr(9);
        EXPECT_GT(message.size(), 1u) << "no message after the line count";
        EXPECT_EQ(message.back(), '\n');
        EXPECT_EQ(message.find('\n'), message.size() - 1) << "one line of message";
        for (const std::string& w : c.named) EXPECT_NE(message.find(w), std::string::npos) << w;
        for (const std::string& w : c.notNamed) EXPECT_EQ(message.find(w), std::string::npos) << w;
    }
}
