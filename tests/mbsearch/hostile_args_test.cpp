// Hostile command lines, run as a user would: the built program with an exact argument
// vector, its whole standard output and error and its exit status.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/mbsearch_report.h"
#include "support/run_program.h"

namespace {

using test_support::cutReport;
using test_support::maskSeconds;
using test_support::ProgramRun;
using test_support::secondsOf;

// Checks how the built program reads malformed, odd and oversized arguments, and how it ends.
// Tables of argument vectors go through expectRuns, which runs the program once per vector and
// compares the exit status, the whole error output and the report with its seconds masked. The
// other tests call runProgram directly, for limits that let a search run and for an output that
// cannot be written. Arguments come in the order cell f, time limit T, cell g. Expected statuses
// are 0 for a finished proof, 1 for a cut search, 2 for a refused argument and 4 for an unwritable
// report.
enum class Stdout { captured, deviceFull, closed };

// Runs mbsearch with `args`, its standard output captured, sent to /dev/full or closed.
ProgramRun runProgram(const std::vector<std::string>& args, Stdout where = Stdout::captured) {
    test_support::RunSettings settings;
    if (where == Stdout::deviceFull) settings.stdoutPath = "/dev/full";
    // Closing is a setting of its own, not a path: /dev/full opens normally and fails on writing,
    // while a closed stream has nothing to write to.
    settings.stdoutClosed = where == Stdout::closed;
    return test_support::runProgram(MBSEARCH_BIN, args, settings);
}

// Heads every expected error output, refused runs included, so the program must print it before it
// complains about an argument.
const std::string LINES = "lines=60\n";

// A refused vector expects an empty `out`; a cut one expects an empty `err` and a full report.
struct Case {
    std::vector<std::string> args;
    int status;
    std::string err;  // after "lines=60"
    std::string out;  // with the seconds masked
};

void expectRuns(const std::vector<Case>& cases) {
    for (const Case& c : cases) {
        // The trace names the vector, and the checks below are EXPECTs, so one failing vector does
        // not stop the rest.
        SCOPED_TRACE(test_support::describeArgs(c.args));
        const ProgramRun r = runProgram(c.args);
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.err, LINES + c.err);
        EXPECT_EQ(maskSeconds(r.out), c.out);
    }
}

std::string refused(const std::string& message) {
    return "mbsearch: " + message + "\n";
}

TEST(HostileArgs, CellsThatAreNotCellsAreRefused) {
    // Two stages refuse a cell. stoi rejects text without a number and values outside int; a range
    // test then rejects what stoi could read, so 2147483648 gives "out of range: stoi" but
    // 2147483647 gives "must lie in 0..48". Messages show unprintable bytes, quotes and
    // backslashes escaped: the single byte 0xff appears as the four characters \xff. A negative
    // cell g is allowed, so -2147483649 fails there only because int cannot hold it.
    expectRuns({
        {{""}, 2, refused("invalid argument: stoi (cell f \"\")"), ""},
        {{" "}, 2, refused("invalid argument: stoi (cell f \" \")"), ""},
        {{"+"}, 2, refused("invalid argument: stoi (cell f \"+\")"), ""},
        {{"-"}, 2, refused("invalid argument: stoi (cell f \"-\")"), ""},
        {{"- 1"}, 2, refused("invalid argument: stoi (cell f \"- 1\")"), ""},
        {{"+-24"}, 2, refused("invalid argument: stoi (cell f \"+-24\")"), ""},
        {{"\xff"}, 2, refused("invalid argument: stoi (cell f \"\\xff\")"), ""},
        {{"\x1b[2J\"\\"}, 2, refused("invalid argument: stoi (cell f \"\\x1b[2J\\\"\\\\\")"), ""},
        {{"2147483648"}, 2, refused("out of range: stoi (cell f \"2147483648\")"), ""},
        {{"-2147483649"}, 2, refused("out of range: stoi (cell f \"-2147483649\")"), ""},
        {{"99999999999999999999999"},
         2,
         refused("out of range: stoi (cell f \"99999999999999999999999\")"),
         ""},
        {{"2147483647"}, 2, refused("cell f must lie in 0..48, got 2147483647"), ""},
        {{"-2147483648"}, 2, refused("cell f must lie in 0..48, got -2147483648"), ""},
        {{"-1"}, 2, refused("cell f must lie in 0..48, got -1"), ""},
        {{"49"}, 2, refused("cell f must lie in 0..48, got 49"), ""},
        // The first bad argument is the one named; nothing after it is read.
        {{"abc", "nan", "99"}, 2, refused("invalid argument: stoi (cell f \"abc\")"), ""},
        {{"24", "-1", ""}, 2, refused("invalid argument: stoi (cell g \"\")"), ""},
        {{"24", "-1", "+"}, 2, refused("invalid argument: stoi (cell g \"+\")"), ""},
        {{"24", "-1", "49"}, 2, refused("cell g must lie in 0..48 (or be negative), got 49"), ""},
        {{"24", "-1", "2147483647"},
         2,
         refused("cell g must lie in 0..48 (or be negative), got 2147483647"),
         ""},
        {{"24", "-1", "-2147483649"},
         2,
         refused("out of range: stoi (cell g \"-2147483649\")"),
         ""},
    });
}

// stoi skips leading white space, takes an optional sign and stops at the first character that is
// no decimal digit, so "048" is 48 and not octal. Leaving out g reports -1, while a negative g is
// reported as it was read; arguments after the third are ignored.
TEST(HostileArgs, CellsReadAsTheirLeadingNumber) {
    // A negative time limit cuts the root call, so each report shows what was read.
    expectRuns({
        {{"+24", "-1"}, 1, "", cutReport("24", "-1")},
        {{" \t\n\v\f\r7", "-1"}, 1, "", cutReport("7", "-1")},
        {{"0x10", "-1"}, 1, "", cutReport("0", "-1")},  // cells are decimal: "0", then junk
        {{"12abc", "-1"}, 1, "", cutReport("12", "-1")},
        {{"2 4", "-1"}, 1, "", cutReport("2", "-1")},
        {{"048", "-1", "-0"}, 1, "", cutReport("48", "0")},
        {{"24", "-1", "-2147483648"}, 1, "", cutReport("24", "-2147483648")},
        {{"24", "-1", "-5", "extra", ""}, 1, "", cutReport("24", "-5")},
    });
}

TEST(HostileArgs, TimeLimitsThatAreNotNumbersAreRefused) {
    // stod accepts "nan", so a separate check has to refuse it, hence the different message.
    // 1e-999 is out of range too: it is too small for a double, and underflow is reported like
    // overflow.
    expectRuns({
        {{"24", ""}, 2, refused("invalid argument: stod (time limit T \"\")"), ""},
        {{"24", "+"}, 2, refused("invalid argument: stod (time limit T \"+\")"), ""},
        {{"24", "-"}, 2, refused("invalid argument: stod (time limit T \"-\")"), ""},
        {{"24", "."}, 2, refused("invalid argument: stod (time limit T \".\")"), ""},
        {{"24", "e5"}, 2, refused("invalid argument: stod (time limit T \"e5\")"), ""},
        {{"24", "- 1"}, 2, refused("invalid argument: stod (time limit T \"- 1\")"), ""},
        {{"24", "nan"}, 2, refused("time limit T is not a number"), ""},
        {{"24", "-NaN"}, 2, refused("time limit T is not a number"), ""},
        {{"24", "nan(0x1)"}, 2, refused("time limit T is not a number"), ""},
        {{"24", "1e999"}, 2, refused("out of range: stod (time limit T \"1e999\")"), ""},
        {{"24", "-1e999"}, 2, refused("out of range: stod (time limit T \"-1e999\")"), ""},
        {{"24", "1e-999"}, 2, refused("out of range: stod (time limit T \"1e-999\")"), ""},
        {{"24", "0x1p99999"}, 2, refused("out of range: stod (time limit T \"0x1p99999\")"), ""},
    });
}

TEST(HostileArgs, TimeLimitsBeforeTheStart) {
    // Zero counts as past as well: "0x" has no digit after its prefix, reads as 0 and cuts the
    // root call. -1e300 s lies far outside a 64-bit count of nanoseconds, yet must end in the same
    // cut report.
    expectRuns({
        {{"24", "-1"}, 1, "", cutReport("24", "-1")},
        {{"24", "-inf", "31"}, 1, "", cutReport("24", "31")},
        {{"24", "-Infinity"}, 1, "", cutReport("24", "-1")},
        {{"24", "-1e300", "0"}, 1, "", cutReport("24", "0")},
        {{"24", "-0x10", "31"}, 1, "", cutReport("24", "31")},
        {{"24", "0x", "31"}, 1, "", cutReport("24", "31")},  // reads as 0, then junk
        {{"24", " \t-1 300"}, 1, "", cutReport("24", "-1")},
    });
}

TEST(HostileArgs, LimitsWithoutADeadlineOrBeyondTheClockLetTheProofFinish) {
    const ProgramRun reference = runProgram({"24", "300", "31"});
    // The runs below are judged by this one, so without a finished proof there is nothing to
    // compare with.
    ASSERT_EQ(reference.status, 0) << reference.err;
    ASSERT_EQ(reference.out.rfind("{\"f\":24,\"g\":31,\"breaker\":true,\"timedout\":false,", 0), 0u)
        << reference.out;
    // Only the seconds are masked, so the search counters must agree too: a limit that is not
    // reached may not change the course of the search.
    const std::string proof = maskSeconds(reference.out);
    // 9223372036.9 s is just above the 9223372036.85 s or so that fit in a signed 64-bit count of
    // nanoseconds. 0x10 and 0X1P+4 are both 16 s, a real deadline that the proof has to beat.
    for (const char* limit : {"inf", "infinity", "INF", "+Infinity", "1e300", "0x10", "0X1P+4",
                              "1.7976931348623157e308", "9223372036.9"}) {
        SCOPED_TRACE(limit);
        const ProgramRun r = runProgram({"24", limit, "31"});
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.err, LINES);
        EXPECT_EQ(maskSeconds(r.out), proof);
    }
}

TEST(HostileArgs, FractionalHexadecimalLimitIsHonoured) {
    // 0x1p-3 and 0X.2 are 0.125 s; Breaker's answer on a corner keeps the search busy.
    for (const char* limit : {"0x1p-3", "0X.2"}) {
        SCOPED_TRACE(limit);
        const ProgramRun r = runProgram({"24", limit, "0"});
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, LINES);
        EXPECT_EQ(r.out.rfind(R"({"f":24,"g":0,"breaker":false,"timedout":true,"calls":)", 0), 0u)
            << r.out;
        // A limit read as the bare "0" before the x would cut the root call and report no calls.
        EXPECT_EQ(r.out.find(R"("calls":0,)"), std::string::npos) << r.out;
        const std::string value = secondsOf(r.out);
        // std::stod throws on an empty string, so the test has to end here when the report has no
        // seconds.
        ASSERT_FALSE(value.empty()) << r.out;
        const double seconds = std::stod(value);
        // This bound sits 1 ms under the limit of 0.125 s; a search that ended sooner did not use
        // its time.
        EXPECT_GE(seconds, 0.124);
        EXPECT_LT(seconds, 5.0);
    }
}

TEST(HostileArgs, VeryLongArguments) {
    const std::string zeros(100000, '0');
    const std::string nines(100000, '9');
    const std::string blanks(100000, ' ');
    const std::string junk(100000, 'x');
    // A message shows the first 60 bytes of an argument and its length.
    const auto cut = [](const std::string& text) {
        // The length is that of the whole argument: "1" + zeros shows the 1 and 59 zeros, then
        // 100001 bytes.
        return "\"" + text.substr(0, 60) + "\"... (" + std::to_string(text.size()) + " bytes)";
    };
    // Length alone is no reason to refuse: 100000 zeros before 24 still read as 24.
    expectRuns({
        {{zeros + "24", blanks + "-1", "31" + junk}, 1, "", cutReport("24", "31")},
        {{"24", "-" + zeros + "1"}, 1, "", cutReport("24", "-1")},
        {{nines}, 2, refused("out of range: stoi (cell f " + cut(nines) + ")"), ""},
        {{junk}, 2, refused("invalid argument: stoi (cell f " + cut(junk) + ")"), ""},
        {{"24", "1" + zeros},
         2,
         refused("out of range: stod (time limit T " + cut("1" + zeros) + ")"),
         ""},
    });
}

TEST(HostileArgs, ReportThatCannotBeWrittenFails) {
    for (const Stdout where : {Stdout::deviceFull, Stdout::closed}) {
        SCOPED_TRACE(where == Stdout::closed ? "closed" : "/dev/full");
        const ProgramRun r = runProgram({"24", "-1"}, where);
        // The same arguments end with 1 when the report can be written, so the write failure takes
        // precedence over the cut. Buffered output may reveal the failure only when it is flushed.
        EXPECT_EQ(r.status, 4);
        EXPECT_EQ(r.err, LINES + "mbsearch: cannot write the report to standard output\n");
        EXPECT_EQ(r.out, "");
    }
}

}  // namespace
