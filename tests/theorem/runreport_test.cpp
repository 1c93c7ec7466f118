// The report reader takes mbsearch's line and nothing that only looks like it.
#include "runreport.h"

#include <gtest/gtest.h>

#include <string>

namespace {

const std::string LINE =
    "{\"f\":24,\"g\":-1,\"breaker\":true,\"timedout\":false,\"calls\":4160,\"tt\":4014,"
    "\"nodes\":4019,\"pairCalls\":3416,\"pairFound\":1189,\"potentialTerms\":95,"
    "\"reducePairs\":9034,\"domPrunes\":17329,\"rzSkips\":1230,\"seconds\":0.215362}\n";

// LINE with the first occurrence of `from` replaced by `to`.
std::string edit(const std::string& from, const std::string& to) {
    std::string s = LINE;
    const auto at = s.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    return s.replace(at, from.size(), to);
}

TEST(RunReport, ReadsEveryMemberOfTheLine) {
    RunReport r;
    std::string error;
    ASSERT_TRUE(parseRunReport(LINE, r, error)) << error;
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
    EXPECT_DOUBLE_EQ(r.seconds, 0.215362);

    // Members in another order, blanks between tokens and an exponent are still JSON.
    const std::string shuffled =
        "{ \"seconds\" : 1.5e-05, \"f\":0,\"g\":-1,\"breaker\":false,\"timedout\":true,"
        "\"calls\":0,\"tt\":0,\"nodes\":0,\"pairCalls\":0,\"pairFound\":0,"
        "\"potentialTerms\":0,\"reducePairs\":0,\"domPrunes\":0,\"rzSkips\":0 }\n";
    ASSERT_TRUE(parseRunReport(shuffled, r, error)) << error;
    EXPECT_EQ(r.f, 0);
    EXPECT_TRUE(r.timedout);
    EXPECT_DOUBLE_EQ(r.seconds, 1.5e-05);
}

TEST(RunReport, RefusesWhatIsNotTheLine) {
    struct Case {
        const char* what;
        std::string text;
        const char* message;  // a part of the error
    };
    const Case cases[] = {
        {"empty", "", "expected '{'"},
        {"cut off (a run stopped while writing)", LINE.substr(0, 80), "expected"},
        {"no line feed", LINE.substr(0, LINE.size() - 1), "expected '\n'"},
        {"a second line", LINE + LINE, "text after the report line"},
        {"a carriage return", edit("}\n", "}\r\n"), "expected '\n'"},
        {"member given twice", edit("\"g\":-1", "\"f\":24"), "given twice"},
        {"unknown member", edit("\"tt\"", "\"tx\""), "unknown member \"tx\""},
        {"member missing", edit(",\"rzSkips\":1230", ""), "\"rzSkips\" missing"},
        {"trailing comma", edit("0.215362}", "0.215362,}"), "expected '\"'"},
        {"integer with a fraction", edit("4160", "4160.0"), "expected an integer"},
        {"integer with an exponent", edit("4160", "4e3"), "expected an integer"},
        {"leading zero", edit("4160", "04160"), "expected ',' or '}'"},
        {"quoted boolean", edit("true", "\"true\""), "expected true or false"},
        {"number for a boolean", edit("true", "1"), "expected true or false"},
        {"boolean for the seconds", edit("0.215362", "true"), "expected a number"},
        {"bare decimal point", edit("0.215362", "0."), "digits after the decimal point"},
        {"integer overflow", edit("4160", "99999999999999999999"), "out of range"},
        {"seconds overflow", edit("0.215362", "1e999"), "out of range"},
        {"cell off the board", edit("\"f\":24", "\"f\":49"), "not a cell"},
        {"a Breaker answer", edit("\"g\":-1", "\"g\":3"), "\"g\""},
        {"negative counter", edit("4160", "-4160"), "\"calls\" is negative"},
        {"negative seconds", edit("0.215362", "-0.2"), "\"seconds\" is negative"},
        {"a JSON array", "[" + LINE.substr(1), "expected '{'"},
        {"empty object", "{}\n", "empty object"},
    };
    for (const Case& c : cases) {
        RunReport r;
        std::string error;
        EXPECT_FALSE(parseRunReport(c.text, r, error)) << c.what;
        EXPECT_NE(error.find(c.message), std::string::npos) << c.what << ": " << error;
    }
}

}  // namespace
