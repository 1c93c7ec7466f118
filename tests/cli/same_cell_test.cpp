// `mbsearch f T g` with Breaker's answer on Maker's own cell is a start of its own, not a
// refused command line: every line through f is out of play, so Maker's cell counts for
// nothing and Maker moves next, as if Breaker had opened on f. The README shows the centre
// run below; this pins its whole output (counters other than those of Maker's centre
// opening, since the search is another one).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/mbsearch_report.h"
#include "support/run_program.h"

namespace {

test_support::ProgramRun run(const std::vector<std::string>& args) {
    test_support::RunSettings settings;
    settings.stdinFromNull = true;
    return test_support::runProgram(MBSEARCH_BIN, args, settings);
}

}  // namespace

TEST(SameCell, BreakerOnMakersCentreIsProvedAsItsOwnStart) {
    const test_support::ProgramRun o = run({"24", "300", "24"});
    EXPECT_EQ(test_support::maskSeconds(o.out),
              "{\"f\":24,\"g\":24,\"breaker\":true,\"timedout\":false,\"calls\":52741,"
              "\"tt\":50262,\"nodes\":50262,\"pairCalls\":47914,\"pairFound\":18271,"
              "\"potentialTerms\":4527,\"reducePairs\":34481,\"domPrunes\":259161,"
              "\"rzSkips\":14709,\"seconds\":S}\n");
    EXPECT_EQ(o.err, "lines=60\n");
    EXPECT_EQ(o.status, 0);
}
