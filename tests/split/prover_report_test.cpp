// The split driver's reading of a prover's output: the report line, the portfolio's line
// after the winning run's, and mbprove's line naming the answer after mbsearch's line;
// anything else is refused with its reason, never read as a verdict.
#include "prover_report.h"

#include <gtest/gtest.h>

#include <string>

namespace {

const std::string LINE =
    "{\"f\":24,\"g\":-1,\"breaker\":true,\"timedout\":false,\"calls\":4160,\"seconds\":0.25}\n";
const std::string ANSWER = "{\"answer\":\"c3\",\"cell\":16,\"version\":\"0.20.0\"}\n";

TEST(ProverReport, ReadsTheReportPastTheNamedAnswer) {
    const struct {
        std::string output;
        bool breaker;
        std::int64_t calls;
    } read[] = {
        {LINE, true, 4160},
        {LINE + ANSWER, true, 4160},
        {"{\"board\":\"4x5\",\"breaker\":false,\"timedout\":true,\"calls\":7,\"answer\":\"c2\"}",
         false, 7},
        // A portfolio: the winning run's line, then its own.
        {LINE + "{\"portfolio\":true,\"breaker\":true,\"timedout\":false,\"calls\":9}\n", true, 9},
    };
    for (const auto& c : read) {
        split::Report r;
        std::string error;
        ASSERT_TRUE(split::readReport(c.output, r, error)) << c.output << error;
        EXPECT_EQ(r.breaker, c.breaker);
        EXPECT_EQ(r.calls, c.calls);
    }
    const struct {
        std::string output;
        const char* message;
    } refused[] = {
        {"", "printed nothing"},
        {ANSWER, "no \"breaker\""},
        {LINE + ANSWER + ANSWER, "no \"breaker\""},
        {LINE + "mbprove: something\n", "not a JSON object"},
        {"{\"note\":\"\\\"breaker\\\":true,\\\"timedout\\\":false\"}\n", "no \"breaker\""},
        {"{\"breaker\":\"true\",\"timedout\":false}\n", "no \"breaker\""},
        {"{\"breaker\":true,\"timedout\":false,\"calls\":-1}\n", "\"calls\""},
        {"{\"breaker\":true,\"timedout\":false,\"calls\":18446744073709551615}\n", "\"calls\""},
        {"{\"breaker\":true,\"timedout\":false,\"seconds\":\"1\"}\n", "\"seconds\""},
        {"{\"breaker\":true,\"timedout\":false", "not a JSON object"},
        {std::string(100000, '[') + "\n", "not a JSON object"},
    };
    for (const auto& c : refused) {
        split::Report r;
        std::string error;
        EXPECT_FALSE(split::readReport(c.output, r, error)) << c.output.substr(0, 80);
        EXPECT_NE(error.find(c.message), std::string::npos) << c.output.substr(0, 80) << error;
    }
}

}  // namespace
