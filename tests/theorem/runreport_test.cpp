// The report reader takes mbsearch's line and nothing that only looks like it.
#include "runreport.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// A complete report used as the good case. Cell 24 is d4 on the 7x7 board (row 3, column 3: 3 * 7
// + 3), and g = -1 stands for a start where Breaker has not answered yet. The counters all have
// different values, so a field filled from the wrong member makes a test fail. The closing line
// feed belongs to the report.
const std::string LINE =
    "{\"f\":24,\"g\":-1,\"breaker\":true,\"timedout\":false,\"calls\":4160,\"tt\":4014,"
    "\"nodes\":4019,\"pairCalls\":3416,\"pairFound\":1189,\"potentialTerms\":95,"
    "\"reducePairs\":9034,\"domPrunes\":17329,\"rzSkips\":1230,\"seconds\":0.215362}\n";

// Cells are numbered row by row from 0, so 7x7 has 0 to 48, and 49 in the cases below is the first
// number off the board.
const board::Geometry& SEVEN = board::standard7x7();

// Uses EXPECT rather than ASSERT because a fatal assertion can't be used in a function that
// returns a value. A refused size is recorded as a failure, and the caller still gets the geometry
// and goes on.
board::Geometry makeBoard(int rows, int cols, int k) {
    board::Geometry g;
    std::string error;
    EXPECT_TRUE(board::makeGeometry(rows, cols, k, g, error)) << error;
    return g;
}

// LINE with the first occurrence of `from` replaced by `to`.
std::string edit(const std::string& from, const std::string& to) {
    std::string s = LINE;
    // Just the first match is changed, so `from` has to be chosen for where it first occurs:
    // "4160" hits the calls and "true" hits breaker.
    const auto at = s.find(from);
    // Guards the tables against going stale when LINE changes. A missing `from` is reported here
    // by name, and the replace below then throws std::out_of_range on npos, so an unedited line
    // can't pass as a test case.
    EXPECT_NE(at, std::string::npos) << from;
    return s.replace(at, from.size(), to);
}

TEST(RunReport, ReadsEveryMemberOfTheLine) {
    RunReport r;
    std::string error;
    ASSERT_TRUE(parseRunReport(LINE, SEVEN, r, error)) << error;
    EXPECT_EQ(r.f, 24);
    EXPECT_EQ(r.g, -1);
    EXPECT_TRUE(r.breaker);
    EXPECT_FALSE(r.timedout);
    EXPECT_EQ(r.calls, 4160);
    EXPECT_EQ(r.tt, 4014);
    EXPECT_EQ(r.nodes, 4019);
    EXPECT_EQ(r.pairCalls, 3416);
    EXPECT_EQ(r.pairFound, 1189);
    EXPECT_EQ(r.potentialTerms, 95);
    EXPECT_EQ(r.reducePairs, 9034);
    EXPECT_EQ(r.domPrunes, 17329);
    EXPECT_EQ(r.rzSkips, 1230);
    // Compares within a few units in the last place, since the value has gone through decimal
    // text.
    EXPECT_DOUBLE_EQ(r.seconds, 0.215362);

    // Members in another order, blanks between tokens and an exponent are still JSON.
    const std::string shuffled =
        "{ \"seconds\" : 1.5e-05, \"f\":0,\"g\":-1,\"breaker\":false,\"timedout\":true,"
        "\"calls\":0,\"tt\":0,\"nodes\":0,\"pairCalls\":0,\"pairFound\":0,"
        "\"potentialTerms\":0,\"reducePairs\":0,\"domPrunes\":0,\"rzSkips\":0 }\n";
    // Parses into the report that the first call filled: f has to go from 24 to 0 and timedout
    // from false to true, so values left over from the earlier line would show.
    ASSERT_TRUE(parseRunReport(shuffled, SEVEN, r, error)) << error;
    EXPECT_EQ(r.f, 0);
    EXPECT_TRUE(r.timedout);
    EXPECT_DOUBLE_EQ(r.seconds, 1.5e-05);
}

TEST(RunReport, RefusesWhatIsNotTheLine) {
    // One damaged line and why it must be refused. The expected part of the message matters as
    // much as the refusal: without it, a case could pass because some other rule rejected the text
    // first.
    struct Case {
        const char* what;
        std::string text;
        const char* message;  // a part of the error
    };
    // Each text breaks one thing in a good line where possible. The cut at 80 characters ends in
    // `"nodes":40`, the middle of 4019, which would still read as a number; the object that never
    // closes gives it away. 99999999999999999999 is beyond a 64-bit integer (at most
    // 9223372036854775807) and 1e999 is beyond a double (about 1.8e308). Where "f" replaces "g", a
    // member is both doubled and missing, and the doubling is what gets reported. An answer of 24
    // is on the board but already taken by Maker's f.
    const Case cases[] = {
        {"empty", "", "expected '{'"},
        {"cut off (a run stopped while writing)", LINE.substr(0, 80), "expected"},
        {"no line feed", LINE.substr(0, LINE.size() - 1), "expected '\n'"},
        {"a second line", LINE + LINE, "text after the report line"},
        {"a carriage return", edit("}\n", "}\r\n"), "expected '\n'"},
        {"member given twice", edit("\"g\":-1", "\"f\":24"), "given twice"},
        {"unknown member", edit("\"tt\"", "\"tx\""), "unknown member \"tx\""},
        {"member missing", edit(",\"rzSkips\":1230", ""), "\"rzSkips\" missing"},
        {"trailing comma", edit("0.215362}", "0.215362,}"), "not a JSON object"},
        {"integer with a fraction", edit("4160", "4160.0"), "expected an integer"},
        {"integer with an exponent", edit("4160", "4e3"), "expected an integer"},
        {"string for an integer", edit("4160", "\"4160\""), "expected an integer"},
        {"unterminated string", edit("4160", "\"4160"), "not a JSON object"},
        {"leading zero", edit("4160", "04160"), "not a JSON object"},
        {"quoted boolean", edit("true", "\"true\""), "expected true or false"},
        {"number for a boolean", edit("true", "1"), "expected true or false"},
        {"boolean for the seconds", edit("0.215362", "true"), "expected a number"},
        {"bare decimal point", edit("0.215362", "0."), "not a JSON object"},
        {"integer overflow", edit("4160", "99999999999999999999"), "out of range"},
        {"seconds overflow", edit("0.215362", "1e999"), "out of range"},
        {"cell off the board", edit("\"f\":24", "\"f\":49"), "not a cell"},
        {"an answer off the board", edit("\"g\":-1", "\"g\":49"), "\"g\": 49"},
        {"an answer on Maker's cell", edit("\"g\":-1", "\"g\":24"), "\"g\": 24"},
        {"an answer below -1", edit("\"g\":-1", "\"g\":-2"), "\"g\": -2"},
        {"negative counter", edit("4160", "-4160"), "\"calls\" is negative"},
        {"negative seconds", edit("0.215362", "-0.2"), "\"seconds\" is negative"},
        {"a JSON array", "[" + LINE.substr(1), "an array"},
        {"empty object", "{}\n", "empty object"},
    };
    for (const Case& c : cases) {
        // A fresh report and error for each case, so a message left by the case before can't
        // satisfy the search below.
        RunReport r;
        std::string error;
        EXPECT_FALSE(parseRunReport(c.text, SEVEN, r, error)) << c.what;
        EXPECT_NE(error.find(c.message), std::string::npos) << c.what << ": " << error;
    }
}

// mbprove names Breaker's winning move at the root: after mbsearch's line in a line of its
// own, or as members of its own line; only a proved Breaker win with Breaker to move names
// one, on an empty cell, and the two forms must agree with the run.
TEST(RunReport, NamedAnswers) {
    // The name and the number say the same cell twice: c3 is column 2 of row 2, so 2 * 7 + 2 = 16.
    // The letter gives the column and the digit the row, counted from 1.
    const std::string answerLine =
        "{\"answer\":\"c3\",\"cell\":16,\"version\":\"0.20.0 (git x)\"}\n";
    RunReport r;
    std::string error;
    ASSERT_TRUE(parseRunReport(LINE + answerLine, SEVEN, r, error)) << error;
    EXPECT_EQ(r.answer, 16);
    EXPECT_EQ(r.version, "0.20.0 (git x)");
    // The named answer is kept apart from g: the run still starts with Breaker to move, and its
    // winning move does not become part of the start.
    EXPECT_EQ(r.g, -1);
    // The same report is read again without an answer line, so the 16 from above has to be reset
    // to -1.
    ASSERT_TRUE(parseRunReport(LINE, SEVEN, r, error)) << error;
    EXPECT_EQ(r.answer, -1);
    // The overload without a geometry takes the same line, which names no board itself.
    ASSERT_TRUE(parseRunReport(LINE, r, error)) << error;

    // Four rows of five columns, so that a mix-up of rows and columns shows: b2 is 1 * 5 + 1 = 6
    // and c2 is 1 * 5 + 2 = 7, where a row width of 4 would give 5 and 6.
    const board::Geometry four = makeBoard(4, 5, 4);
    const std::string general =
        "{\"board\":\"4x5\",\"k\":4,\"position\":\"maker=b2 breaker= tomove=breaker\","
        "\"f\":6,\"g\":-1,\"breaker\":true,\"timedout\":false,\"calls\":12,\"tt\":1,"
        "\"nodes\":11,\"pairCalls\":0,\"pairFound\":0,\"potentialTerms\":0,\"reducePairs\":0,"
        "\"domPrunes\":0,\"rzSkips\":0,\"seconds\":0.001,\"answer\":\"c2\",\"version\":\"v\"}\n";
    ASSERT_TRUE(parseRunReport(general, four, r, error)) << error;
    EXPECT_EQ(r.answer, 7);
    EXPECT_EQ(r.version, "v");

    // Like edit, but for a text of the caller's choice, since the cases below change the answer
    // line and the general line as well as LINE. Taking `s` by value leaves the originals intact
    // for the next case.
    auto swap = [](std::string s, const std::string& from, const std::string& to) {
        const auto at = s.find(from);
        EXPECT_NE(at, std::string::npos) << from;
        return s.replace(at, from.size(), to);
    };
    // To reach the rule about an empty cell, the name and the number are changed together to d4
    // and 24; changing one alone would be refused as a disagreement. On the 4x5 board the columns
    // end at e, which puts f1 off it. The 7 given for "c2" is the right cell number, and is still
    // refused because that member has to be a string.
    const struct {
        const char* what;
        std::string text;
        const board::Geometry* board;
        const char* message;
    } refused[] = {
        {"cell and name disagree", LINE + swap(answerLine, "16", "17"), &SEVEN, "\"cell\": 17"},
        {"not a cell's name", LINE + swap(answerLine, "c3", "z9"), &SEVEN, "not the name"},
        {"a number for the name", LINE + swap(answerLine, "\"c3\"", "\"16\""), &SEVEN,
         "not the name"},
        {"the first cell", LINE + swap(swap(answerLine, "c3", "d4"), "16", "24"), &SEVEN,
         "an empty cell"},
        {"not a win", swap(LINE, "true", "false") + answerLine, &SEVEN, "only where it proved"},
        {"Maker to move", swap(LINE, "\"g\":-1", "\"g\":31") + answerLine, &SEVEN,
         "only where it proved"},
        {"a member more", LINE + swap(answerLine, "{", "{\"x\":1,"), &SEVEN, "unknown member"},
        {"a member less", LINE + "{\"answer\":\"c3\",\"cell\":16}\n", &SEVEN,
         "\"version\" missing"},
        {"two answer lines", LINE + answerLine + answerLine, &SEVEN, "text after"},
        {"after a line that names its answer", general + answerLine, &four, "text after"},
        {"the answer on a win of Maker", swap(general, "\"breaker\":true", "\"breaker\":false"),
         &four, "only where it proved"},
        {"the answer off the board", swap(general, "\"c2\"", "\"f1\""), &four, "not the name"},
        {"the answer not a string", swap(general, "\"c2\"", "7"), &four, "expected a string"},
        {"a damaged answer line", LINE + "{\"answer\":\"c3\",\n", &SEVEN, "not a JSON object"},
    };
    for (const auto& c : refused) {
        EXPECT_FALSE(parseRunReport(c.text, *c.board, r, error)) << c.what;
        EXPECT_NE(error.find(c.message), std::string::npos) << c.what << ": " << error;
    }
}

// A run with an answer, and the shape mbprove prints on other boards: the start is read
// from the position, which must be Maker's first cell and at most Breaker's answer.
TEST(RunReport, AnswersAndOtherBoards) {
    RunReport r;
    std::string error;
    // Cell 31 is d5 (4 * 7 + 3), Breaker's answer to d4, so this run starts with Maker to move.
    ASSERT_TRUE(parseRunReport(edit("\"g\":-1", "\"g\":31"), SEVEN, r, error)) << error;
    EXPECT_EQ(r.g, 31);

    const board::Geometry four = makeBoard(4, 4, 4);
    const std::string counters =
        "\"breaker\":true,\"timedout\":false,\"calls\":12,\"tt\":1,\"nodes\":11,"
        "\"pairCalls\":0,\"pairFound\":0,\"potentialTerms\":0,\"reducePairs\":0,"
        "\"domPrunes\":0,\"rzSkips\":0,\"seconds\":0.001}\n";
    auto general = [&](const std::string& board, const std::string& position) {
        // Builds a line without "f" and "g", so the start can come from the position alone.
        return "{\"board\":\"" + board + "\",\"k\":4,\"position\":\"" + position + "\"," + counters;
    };
    ASSERT_TRUE(parseRunReport(general("4x4", "maker=b2 breaker= tomove=breaker"), four, r, error))
        << error;
    // b2 is 1 * 4 + 1 = 5 here; the cell numbers depend on the width of the board passed in.
    EXPECT_EQ(r.f, 5);
    EXPECT_EQ(r.g, -1);
    EXPECT_EQ(r.calls, 12);
    // "tomove" may be left out. With Breaker's c3 given, g becomes 2 * 4 + 2 = 10.
    ASSERT_TRUE(parseRunReport(general("4x4", "maker=b2 breaker=c3"), four, r, error)) << error;
    EXPECT_EQ(r.g, 10);
    // mbprove names the start both ways; they must agree.
    auto both = [&](const std::string& position, const std::string& fg) {
        return "{\"board\":\"4x4\",\"k\":4,\"position\":\"" + position + "\"," + fg + "," +
               counters;
    };
    ASSERT_TRUE(
        parseRunReport(both("maker=b2 breaker=a1 tomove=maker", "\"f\":5,\"g\":0"), four, r, error))
        << error;
    EXPECT_EQ(r.f, 5);
    // Cell 0 (a1) is a real answer; the absence of one is -1, so a test of g for zero or non-zero
    // would confuse the two.
    EXPECT_EQ(r.g, 0);

    // The geometry passed in has to match the board the line names, and a line naming none, as
    // LINE does, is refused for 4x4. With both forms present, a1 is cell 0, so g = 1 contradicts
    // the position. An "f" without its "g", or a board without its "k", fits neither accepted
    // shape and is refused rather than completed with a default.
    const struct {
        std::string text;
        const board::Geometry* board;
        const char* message;
    } refused[] = {
        {general("4x4", "maker=b2 breaker="), &SEVEN, "not on 7x7"},
        {general("5x5", "maker=b2 breaker="), &four, "run is on 5x5"},
        {general("4x4", "maker=b2,c3 breaker=a1"), &four, "not a start of Maker's first cell"},
        {general("4x4", "maker= breaker="), &four, "not a start"},
        {general("4x4", "maker=z9"), &four, "\"position\""},
        {LINE, &four, "a report without its board"},
        {both("maker=b2 breaker=a1", "\"f\":5,\"g\":1"), &four, "is not the start f = 5, g = 1"},
        {both("maker=b2 breaker=a1", "\"f\":5"), &four, "neither as"},
        {"{\"board\":\"4x4\",\"position\":\"maker=b2\"," + counters, &four, "nor as"},
    };
    for (const auto& c : refused) {
        EXPECT_FALSE(parseRunReport(c.text, *c.board, r, error)) << c.text;
        EXPECT_NE(error.find(c.message), std::string::npos) << c.text << ": " << error;
    }
}

TEST(RunReport, PortfolioAndCheckerLines) {
    // The winning run comes first and the portfolio's summary follows in a line of its own. They
    // are tied by the cell: g = 25 is e4 (3 * 7 + 4), the summary's answer and name.
    const std::string run = edit("\"g\":-1", "\"g\":25");
    const std::string portfolio =
        "{\"portfolio\":true,\"breaker\":true,\"timedout\":false,\"answer\":25,"
        "\"name\":\"e4\",\"answers\":47,\"refuted\":0,\"rounds\":2,\"runs\":9,"
        "\"calls\":17640,\"threads\":1,\"seconds\":0.02}\n";
    RunReport r;
    PortfolioReport p;
    bool haveRun = false;
    std::string error;
    ASSERT_TRUE(parsePortfolio(run + portfolio, SEVEN, r, haveRun, p, error)) << error;
    EXPECT_TRUE(haveRun);
    EXPECT_EQ(r.g, 25);
    EXPECT_EQ(p.answer, 25);
    EXPECT_EQ(p.rounds, 2);
    EXPECT_EQ(p.runs, 9);
    EXPECT_EQ(p.calls, 17640);
    // The winning run must be the portfolio's answer.
    EXPECT_FALSE(parsePortfolio(LINE + portfolio, SEVEN, r, haveRun, p, error));
    EXPECT_NE(error.find("does not match"), std::string::npos) << error;
    // Nothing proved: no run line, answer -1.
    auto sub = [](std::string text, const std::string& from, const std::string& to) {
        // There is no check that `from` was found: a missing text gives npos, and replace then
        // throws, which ends the test as a failure.
        return text.replace(text.find(from), from.size(), to);
    };
    const std::string none = sub(sub(portfolio, "\"breaker\":true", "\"breaker\":false"),
                                 "\"answer\":25", "\"answer\":-1");
    ASSERT_TRUE(parsePortfolio(none, SEVEN, r, haveRun, p, error)) << error;
    // haveRun was true after the first parse and has to be cleared, because `r` says nothing about
    // this portfolio when no run line was given.
    EXPECT_FALSE(haveRun);
    // A run line is refused when the summary says nothing was proved, as its -1 leaves no winning
    // run to show.
    EXPECT_FALSE(parsePortfolio(run + none, SEVEN, r, haveRun, p, error));
    EXPECT_FALSE(parsePortfolio(run + portfolio + "x", SEVEN, r, haveRun, p, error));

    CheckLine c;
    ASSERT_TRUE(
        parseCheckLine("{\"valid\":true,\"nodes\":455,\"f\":3,\"g\":31}\n", SEVEN, c, error))
        << error;
    EXPECT_TRUE(c.valid);
    EXPECT_EQ(c.f, 3);
    EXPECT_EQ(c.g, 31);
    // On 7x7 the checker's line may leave the board out; namesBoard tells the caller whether the
    // proof stated it. The refused cases below show that another board must be named.
    EXPECT_FALSE(c.namesBoard);
    ASSERT_TRUE(parseCheckLine(
        "{\"valid\":true,\"nodes\":455,\"board\":\"7x7\",\"k\":5,\"f\":3,\"g\":31}\n", SEVEN, c,
        error))
        << error;
    EXPECT_TRUE(c.namesBoard);
    // A refusal names the node and the rule; it is read, and it is not valid.
    ASSERT_TRUE(parseCheckLine(
        "{\"valid\":false,\"node\":12,\"rule\":\"potential\",\"f\":3,\"g\":31}\n", SEVEN, c, error))
        << error;
    // The return value says that the line could be read, and `valid` holds the checker's verdict.
    // A caller has to look at both: here parsing succeeds for a proof that was rejected.
    EXPECT_FALSE(c.valid);
    const board::Geometry four = makeBoard(4, 4, 4);
    // A start is required even from a valid proof, since otherwise nothing ties the verdict to a
    // cell. A board needs its k as well, because the size alone does not fix the game.
    const struct {
        std::string text;
        const board::Geometry* board;
        const char* message;
    } refused[] = {
        {"{\"valid\":true,\"nodes\":455}\n", &SEVEN, "names no start"},
        {"{\"valid\":true,\"f\":3,\"g\":31,\"board\":\"8x8\",\"k\":5}\n", &SEVEN,
         "proof is of 8x8"},
        {"{\"valid\":true,\"f\":3,\"g\":31}\n", &four, "names no board"},
        {"{\"valid\":true,\"f\":3,\"g\":31,\"board\":\"7x7\"}\n", &SEVEN, "without its k"},
        {"{\"valid\":\"yes\",\"f\":3,\"g\":31}\n", &SEVEN, "expected true or false"},
        {"{\"valid\":true,\"f\":3,\"f\":31}\n", &SEVEN, "given twice"},
    };
    for (const auto& r2 : refused) {
        EXPECT_FALSE(parseCheckLine(r2.text, *r2.board, c, error)) << r2.text;
        EXPECT_NE(error.find(r2.message), std::string::npos) << r2.text << ": " << error;
    }
}

// The split's summary line: read strictly where the theorem relies on it (the board, the
// start, the status and the members each status has, the job counts adding up), open to
// members it does not read.
TEST(RunReport, SplitSummaries) {
    // The job counts add up as provedJobs + cut + refuted = jobs, here 47 + 0 + 0 = 47. The status
    // "proved" brings the members about the proof and its check.
    const std::string proved =
        "{\"board\":\"7x7\",\"k\":5,\"start\":\"maker=d4 breaker= tomove=breaker\","
        "\"status\":\"proved\",\"checked\":true,\"proofNodes\":4048,\"proofBytes\":221000,"
        "\"checkSeconds\":0.02,\"depth\":2,\"jobs\":47,\"ran\":47,\"provedJobs\":47,\"cut\":0,"
        "\"refuted\":0,\"calls\":4789,\"jobSeconds\":0.3,\"cpu\":0.32,\"peakKB\":7900,"
        "\"wall\":0.95}\n";
    // Here 3000 + 3419 + 1 = 6420. "ran" is not part of the sum: 10 jobs ran while 3000 count as
    // proved. An open split has a frontier in place of the proof's members, and "variant" is a
    // member the reader passes over.
    const std::string open =
        "{\"board\":\"8x8\",\"k\":5,\"start\":\"maker=d4 breaker= tomove=breaker\","
        "\"status\":\"open\",\"frontier\":3276,\"depth\":3,\"jobs\":6420,\"ran\":10,"
        "\"provedJobs\":3000,\"cut\":3419,\"refuted\":1,\"calls\":320000000,\"jobSeconds\":17000,"
        "\"cpu\":17669.5,\"peakKB\":228000,\"wall\":3060,\"variant\":\"race\"}\n";
    const board::Geometry eight = makeBoard(8, 8, 5);
    SplitSummary s;
    std::string error;
    ASSERT_TRUE(parseSplitSummary(proved, SEVEN, s, error)) << error;
    EXPECT_EQ(s.f, 24);
    EXPECT_EQ(s.status, SplitSummary::Status::Proved);
    EXPECT_TRUE(s.checked);
    EXPECT_EQ(s.proofNodes, 4048);
    EXPECT_EQ(s.proofBytes, 221000);
    EXPECT_EQ(s.jobs, 47);
    EXPECT_EQ(s.calls, 4789);
    EXPECT_DOUBLE_EQ(s.cpu, 0.32);
    EXPECT_EQ(s.peakKB, 7900);
    ASSERT_TRUE(parseSplitSummary(open, eight, s, error)) << error;
    // The same name d4 is cell 3 * 8 + 3 = 27 on 8x8, against 24 on 7x7.
    EXPECT_EQ(s.f, 27);
    EXPECT_EQ(s.status, SplitSummary::Status::Open);
    EXPECT_EQ(s.frontier, 3276);
    EXPECT_EQ(s.ran, 10);
    EXPECT_DOUBLE_EQ(s.wall, 3060);

    auto sub = [](std::string text, const std::string& from, const std::string& to) {
        const auto at = text.find(from);
        EXPECT_NE(at, std::string::npos) << from;
        return text.replace(at, from.size(), to);
    };
    // A proof whose check gave no verdict: proved, not checked, with the reason.
    ASSERT_TRUE(parseSplitSummary(
        sub(proved, "\"checked\":true,", "\"checked\":false,\"unchecked\":\"stopped\","), SEVEN, s,
        error))
        << error;
    EXPECT_FALSE(s.checked);
    // The reason is accepted together with "checked":false; beside "checked":true it is refused
    // below.
    EXPECT_EQ(s.unchecked, "stopped");
    // Breaker's first answer, where the split names it.
    ASSERT_TRUE(parseSplitSummary(
        sub(proved, "\"checkSeconds\"", "\"answer\":\"c3\",\"checkSeconds\""), SEVEN, s, error))
        << error;
    EXPECT_EQ(s.answer, 16);
    // Without a "winner" member a proved split counts as Breaker's win.
    EXPECT_FALSE(s.makerWins);
    // A proof of Maker's win names its winner.
    const std::string maker = sub(proved, "\"checked\"", "\"winner\":\"maker\",\"checked\"");
    ASSERT_TRUE(parseSplitSummary(maker, SEVEN, s, error)) << error;
    EXPECT_TRUE(s.makerWins);
    // The quotes and the comma in the pattern make it match the winner's value and not the
    // `maker=` inside "start". Naming breaker outright gives the same result as leaving the winner
    // out, and it has to reset the flag set just before.
    ASSERT_TRUE(parseSplitSummary(sub(maker, "\"maker\",", "\"breaker\","), SEVEN, s, error))
        << error;
    EXPECT_FALSE(s.makerWins);
    // What wrote it: the version and the command line, its quote and backslash escaped.
    ASSERT_TRUE(parseSplitSummary(
        sub(proved, "}\n",
            ",\"version\":\"0.20.0 (git abc1234)\",\"command\":\"mbsplit --out 'a\\\"b\\\\c'\"}\n"),
        SEVEN, s, error))
        << error;
    EXPECT_EQ(s.version, "0.20.0 (git abc1234)");
    // Two layers of escaping are undone here: the C++ literal puts a\"b\\c into the JSON text, and
    // the reader turns that into a"b\c.
    EXPECT_EQ(s.command, "mbsplit --out 'a\"b\\c'");
    // The counts are broken both ways: 46 proved jobs leave the sum one short of 47, and 48 ran
    // out of 47 jobs. A "cut" of 9223372036854775807 is a valid 64-bit integer, but adding 3000 to
    // it would overflow, so the check has to refuse it without relying on a wrapped sum. Members
    // that belong to another status are refused even when well formed, such as a frontier in a
    // proved split, or an answer of Breaker where Maker's win was proved.
    const struct {
        std::string text;
        const board::Geometry* board;
        const char* message;
    } refused[] = {
        {proved, &eight, "split is on 7x7"},
        {sub(proved, "maker=d4 breaker=", "maker=d4 breaker=e4"), &SEVEN,
         "not a first cell of Maker alone"},
        {sub(proved, "maker=d4 breaker=", "maker=d4,c3 breaker=e4"), &SEVEN, "not a first cell"},
        {sub(proved, " tomove=breaker", " tomove=maker"), &SEVEN, "\"start\""},
        {sub(proved, "maker=d4", "maker=z9"), &SEVEN, "\"start\""},
        {sub(proved, "\"proved\"", "\"won\""), &SEVEN, "none of proved, refuted, failed, open"},
        {sub(proved, "\"checked\":true,", ""), &SEVEN, "\"checked\" missing in a proved split"},
        {sub(proved, "\"proofNodes\":4048,", "\"frontier\":0,"), &SEVEN, "\"proofNodes\" missing"},
        {sub(proved, "\"checked\":true,", "\"checked\":true,\"frontier\":1,"), &SEVEN,
         "\"frontier\" in a proved split"},
        {sub(open, "\"frontier\":3276,", ""), &eight, "\"frontier\" missing"},
        {sub(open, "\"frontier\":3276,", "\"frontier\":3276,\"checked\":false,"), &eight,
         "\"checked\" in a split not proved"},
        {sub(proved, "\"provedJobs\":47", "\"provedJobs\":46"), &SEVEN, "job counts disagree"},
        {sub(proved, "\"ran\":47", "\"ran\":48"), &SEVEN, "job counts disagree"},
        {sub(open, "\"cut\":3419", "\"cut\":9223372036854775807"), &eight, "job counts disagree"},
        {sub(proved, "\"calls\":4789", "\"calls\":-1"), &SEVEN, "negative"},
        {sub(proved, "\"jobs\":47", "\"jobs\":\"47\""), &SEVEN, "expected an integer"},
        {sub(proved, ",\"wall\":0.95", ""), &SEVEN, "\"wall\" missing"},
        {sub(proved, "}\n", ",\"version\":20}\n"), &SEVEN, "expected a string"},
        {sub(proved, "}\n", ",\"command\":[\"mbsplit\"]}\n"), &SEVEN, "an array"},
        {proved + proved, &SEVEN, "text after"},
        {sub(proved, "\"checked\":true,", "\"checked\":true,\"unchecked\":\"x\","), &SEVEN,
         "\"unchecked\" in a split whose proof was checked"},
        {sub(proved, "\"depth\"", "\"answer\":\"d4\",\"depth\""), &SEVEN, "an empty cell"},
        {sub(proved, "\"depth\"", "\"answer\":\"h9\",\"depth\""), &SEVEN, "not the name"},
        {sub(open, "\"depth\"", "\"answer\":\"c3\",\"depth\""), &eight,
         "\"answer\" in a split not proved"},
        {sub(maker, "\"maker\",", "\"nobody\","), &SEVEN, "neither maker nor breaker"},
        {sub(open, "\"depth\"", "\"winner\":\"maker\",\"depth\""), &eight,
         "\"winner\" in a split not proved"},
        {sub(maker, "\"checkSeconds\"", "\"answer\":\"c3\",\"checkSeconds\""), &SEVEN,
         "\"answer\" in a split that proved Maker's win"},
    };
    for (const auto& c : refused) {
        // `s` still holds the last good summary and is passed to each refused case, so the return
        // value is what tells a caller whether to use it.
        EXPECT_FALSE(parseSplitSummary(c.text, *c.board, s, error)) << c.text;
        EXPECT_NE(error.find(c.message), std::string::npos) << c.text << ": " << error;
    }
}

}  // namespace
