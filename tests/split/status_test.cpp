// mbsplit status run as a user runs it, on folders made by real splits: one proved (its
// figures must agree with the split's own summary, nothing left), one stopped by --wall
// with positions open (the open count is the frontier's, the estimate above zero), one
// class folder of an mbtheorem --split layout; damaged and hostile files in a split's
// folder; folders that are no split's.
#include "status.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "mbsplit_run.h"
#include "support/run_program.h"

namespace fs = std::filesystem;
using test_support::ProgramRun;
using test_support::readFile;
using test_support::TempDir;
using test_support::writeFile;

namespace {

using split_test::Args;
using split_test::has;
using split_test::mbsplit;

nlohmann::json statusJson(const std::string& dir) {
    const ProgramRun r = mbsplit({"status", dir, "--json"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 1) << r.out;
    return nlohmann::json::parse(r.out, nullptr, false);
}

int lines(const std::string& text) {
    return static_cast<int>(std::count(text.begin(), text.end(), '\n'));
}

// The job number's position in the folder's index.
std::string indexed(const std::string& dir, const std::string& id) {
    std::istringstream in(readFile(dir + "/jobs/index.txt"));
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind(id + "\t", 0) == 0) return line.substr(id.size() + 1);
    }
    return "";
}

// One proved split, made once: 7x7, k = 5, the class of c2 (cell 9) split at depth 2, and
// its summary line.
class Proved : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        dir_ = new TempDir;
        const ProgramRun r = mbsplit({"--cell", "9", "--depth", "2", "--jobs", "4", "--quiet",
                                      "--out", dir_->file("split")});
        ASSERT_EQ(r.status, 0) << r.out << r.err;
        summary_ = new nlohmann::json(nlohmann::json::parse(r.out));
    }
    static void TearDownTestSuite() {
        delete summary_;
        delete dir_;
    }
    static std::string folder() { return dir_->file("split"); }
    static TempDir* dir_;
    static nlohmann::json* summary_;
};
TempDir* Proved::dir_ = nullptr;
nlohmann::json* Proved::summary_ = nullptr;

TEST_F(Proved, ItsFiguresAreTheSummarysAndNothingIsLeft) {
    const nlohmann::json s = statusJson(folder());
    const nlohmann::json& sum = *summary_;
    EXPECT_EQ(s["start"], sum["start"]);
    EXPECT_EQ(s["startFrom"], "the summary");  // DIR/summary.json
    EXPECT_EQ(s["state"], "proved");
    EXPECT_EQ(s["checked"], true);
    EXPECT_EQ(s["jobs"], sum["jobs"]);
    EXPECT_EQ(s["proved"], sum["provedJobs"]);
    EXPECT_EQ(s["cut"], sum["cut"]);
    EXPECT_EQ(s["calls"], sum["calls"]);
    EXPECT_NEAR(s["cpu"].get<double>(), sum["cpu"].get<double>(), 0.011);
    EXPECT_EQ(s["pending"], 0);
    EXPECT_EQ(s["open"], 0);
    EXPECT_EQ(s["estimateCpu"], 0.0);
    ASSERT_EQ(s["depths"].size(), 1u);
    EXPECT_EQ(s["depths"][0]["depth"], 2);
    EXPECT_EQ(s["depths"][0]["proved"], sum["jobs"]);
    const double p50 = s["depths"][0]["cpuQuantiles"]["p50"],
                 max = s["depths"][0]["cpuQuantiles"]["max"];
    EXPECT_LE(p50, max);

    const ProgramRun text = mbsplit({"status", folder()});
    EXPECT_EQ(text.status, 0) << text.err;
    EXPECT_TRUE(has(text.out, "state: proved and checked")) << text.out;
    EXPECT_TRUE(has(text.out, "CPU the rest needs: 0 s (nothing left)")) << text.out;
    EXPECT_TRUE(has(text.out, "start maker=c2 breaker= tomove=breaker")) << text.out;
}

// Every damage leaves the report standing and says what it skipped; none crashes it or
// makes it wait (a fifo where a report should be).
TEST_F(Proved, DamagedFilesAreSkippedWithANote) {
    struct Damage {
        const char* what;
        std::string file, text;
        bool append;
        const char* note;
    };
    const std::vector<Damage> damages = {
        {"figures cut short", "jobs/0000.usage", "status 0\ncpu 0.5", false, "figures files"},
        {"figures of garbage", "jobs/0001.usage", std::string("\0\xff\n\x01", 4), false,
         "figures files"},
        {"a negative cpu", "jobs/0001.usage", "status 0\ncpu -3\n", false, "figures files"},
        {"a report cut short", "jobs/0002.json", "{\"breaker\":tr", false, "reports"},
        {"a report too large", "jobs/0002.json", std::string(1 << 17, ' ') + "{}", false,
         "reports"},
        {"an index line of garbage", "jobs/index.txt", "0099\tmaker=zz9\n", true, "not jobs"},
        {"an index line being written", "jobs/index.txt", "0100\tmaker=a1", true, "being written"},
        {"a job log line of garbage", "joblog", "1\t:\tx\n", true, "not a job's"},
        {"a check line of garbage", "split.check", "{\"valid\":", false, "not a checker's line"},
    };
    for (const Damage& d : damages) {
        SCOPED_TRACE(d.what);
        TempDir copy;
        fs::copy(folder(), copy.file("split"), fs::copy_options::recursive);
        const std::string path = copy.file("split/" + d.file);
        std::ofstream(path, d.append ? std::ios::app | std::ios::binary : std::ios::binary)
            << d.text;
        const ProgramRun r = mbsplit({"status", copy.file("split")});
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_TRUE(has(r.out, d.note)) << r.out;
        EXPECT_EQ(mbsplit({"status", copy.file("split"), "--json"}).status, 0);
    }
    TempDir copy;
    fs::copy(folder(), copy.file("split"), fs::copy_options::recursive);
    fs::remove(copy.file("split/jobs/0003.json"));
    ASSERT_EQ(::mkfifo(copy.file("split/jobs/0003.json").c_str(), 0600), 0);
    const nlohmann::json s = statusJson(copy.file("split"));
    EXPECT_EQ(s["failed"], 1);
}

// The layout of mbtheorem --split: run.txt, each class's split in cell-FF-split and its
// summary in cell-FF.json; a chosen class not yet started.
TEST_F(Proved, AnMbtheoremFolderHasALinePerClassAndATotal) {
    TempDir t;
    writeFile(t.file("run.txt"),
              "mbtheorem run\nboard 7x7\nk 5\nmode reps\nstrategy split\nclasses 9,24\n"
              "certify yes\n");
    fs::copy(folder(), t.file("cell-09-split"), fs::copy_options::recursive);
    writeFile(t.file("cell-09.json"), summary_->dump() + "\n");
    const ProgramRun r = mbsplit({"status", t.path()});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(has(r.out, "    9  proved and checked")) << r.out;
    EXPECT_TRUE(has(r.out, "   24  not started")) << r.out;
    EXPECT_TRUE(has(r.out, "total: 1 of 2 classes proved and checked, 1 started, 1 not started"))
        << r.out;
    const nlohmann::json j = statusJson(t.path());
    EXPECT_EQ(j["provedChecked"], 1);
    EXPECT_EQ(j["notStarted"], 1);
    EXPECT_EQ(j["jobs"], (*summary_)["jobs"]);
    EXPECT_EQ(j["estimateCpu"], 0.0);
    EXPECT_EQ(j["classes"][0]["split"]["summary"]["status"], "proved");
}

// A split stopped by --wall after some of its jobs ran (run here one by one, as the
// runner runs them, some cut by a small call budget): the run again under the wall takes
// their results, splits the cut ones and leaves the rest open in frontier.txt.
TEST(StatusOpen, AWallStoppedSplitHasItsFrontierOpenAndAnEstimate) {
    TempDir dir;
    const std::string out = dir.file("split");
    const Args split = {"--cell",   "2",     "--depth", "2",      "--jobs",   "1",
                        "--search", "cost",  "--calls", "300",    "--memory", "64",
                        "--quiet",  "--out", out,       "--wall", "0.001"};
    ASSERT_EQ(mbsplit(split).status, 1);
    // Job 0000 (d4, Breaker's first answer) is cut by 300 calls, the others are proved.
    for (const char* id : {"0000", "0001", "0002", "0003", "0004", "0005"}) {
        const ProgramRun job =
            mbsplit({"run-job", "--dir", out, "--board", "7x7", "--k", "5", "--limit", "60",
                     "--calls", "300", "--memory", "64", "--search", "cost", "--id", id,
                     "--position", indexed(out, id)});
        ASSERT_EQ(job.status, 0) << job.err;
    }
    const ProgramRun again = mbsplit(split);
    ASSERT_EQ(again.status, 1) << again.out << again.err;
    const nlohmann::json sum = nlohmann::json::parse(again.out);
    ASSERT_GE(sum["cut"].get<int>(), 1) << again.out;

    const nlohmann::json s = statusJson(out);
    EXPECT_EQ(s["state"], "open");
    EXPECT_EQ(s["openFrom"], "frontier.txt");
    EXPECT_EQ(s["open"], lines(readFile(out + "/frontier.txt")));
    EXPECT_EQ(s["open"], sum["frontier"]);
    EXPECT_EQ(s["proved"], sum["provedJobs"]);
    EXPECT_EQ(s["cut"], sum["cut"]);
    EXPECT_EQ(s["jobs"].get<int>(),
              s["proved"].get<int>() + s["cut"].get<int>() + s["pending"].get<int>());
    ASSERT_TRUE(s["estimateCpu"].is_number()) << s.dump();
    const double est = s["estimateCpu"], low = s["estimateLow"], high = s["estimateHigh"];
    EXPECT_GT(est, 0);
    EXPECT_LE(low, est);
    EXPECT_GE(high, est);
    // The cut job's children lie one ply deeper, open.
    bool deeper = false;
    for (const auto& d : s["depths"]) deeper |= d["depth"] == 3 && d["pending"].get<int>() >= 1;
    EXPECT_TRUE(deeper) << s.dump();
    // The start named on the command line is the one the jobs imply.
    const nlohmann::json named =
        nlohmann::json::parse(mbsplit({"status", out, "--json", "--cell", "c1"}).out);
    EXPECT_EQ(named["start"], s["start"]);
    EXPECT_EQ(named["estimateCpu"], s["estimateCpu"]);
}

TEST(StatusRefused, FoldersThatAreNoSplitsAndBadArguments) {
    TempDir dir;
    fs::create_directory(dir.file("empty"));
    writeFile(dir.file("file"), "not a folder\n");
    fs::create_directory(dir.file("race"));
    writeFile(dir.file("race/run.txt"), "mbtheorem run\nboard 7x7\nk 5\nstrategy race\n");
    fs::create_directory(dir.file("noboard"));
    writeFile(dir.file("noboard/frontier.txt"), "maker=a1\n");
    const struct {
        Args args;
        const char* message;
    } cases[] = {
        {{"status", dir.file("empty")}, "is not a split's folder"},
        {{"status", dir.file("missing")}, "is not a folder"},
        {{"status", dir.file("file")}, "is not a folder"},
        {{"status", dir.file("race")}, "names another strategy"},
        {{"status", dir.file("noboard")}, "name the board"},
        {{"status"}, "no folder given"},
        {{"status", dir.file("empty"), "--deep"}, "unknown option"},
        {{"status", dir.file("empty"), "--cell"}, "needs a value"},
        {{"status", dir.file("empty"), "--cell", "1", "--position", "maker=a1"},
         "do not go together"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(test_support::describeArgs(c.args));
        const ProgramRun r = mbsplit(c.args);
        EXPECT_EQ(r.status, 2);
        EXPECT_TRUE(r.out.empty()) << r.out;
        EXPECT_TRUE(has(r.err, c.message)) << r.err;
    }
}

}  // namespace

namespace {

// The estimator's recursion on figures whose subtree costs are worked out by hand.
TEST(StatusEstimate, SubtreeCostsFollowTheCutsDownTheDepths) {
    using split::DepthFigures;
    const struct {
        const char* what;
        std::vector<DepthFigures> levels;  // n, mean CPU, share cut, children of a cut job
        int last;
        bool finite;
        std::vector<double> s;  // S(0), S(1), ...
    } cases[] = {
        {"no cuts: a job's own cost", {{2, 1, 0, 0}}, 0, true, {1}},
        {"half cut into two", {{4, 1, 0.5, 2}, {3, 3, 0, 0}}, 1, true, {4, 3}},
        // Depths 2 and 3 have no jobs: 3 takes depth 1's figures, 2 depth 0's.
        {"empty depths take the same side's",
         {{1, 1, 1, 1}, {2, 2, 0.5, 1}},
         3,
         true,
         {4.5, 3.5, 3, 2}},
        {"an empty depth between",
         {{1, 1, 1, 1}, {0, 0, 0, 0}, {1, 4, 0, 0}, {1, 2, 0, 0}},
         3,
         true,
         {3, 2, 4, 2}},
        {"cuts that outgrow the finishes", {{1, 1, 1, 1}, {1, 1, 1, 2}}, 5, false, {}},
        {"no figures", {{0, 0, 0, 0}}, 2, false, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<double> s;
        ASSERT_EQ(split::subtreeCosts(c.levels, c.last, s), c.finite);
        if (!c.finite) continue;
        ASSERT_EQ(s.size(), static_cast<std::size_t>(c.last) + 2);
        for (std::size_t d = 0; d < c.s.size(); ++d) EXPECT_DOUBLE_EQ(s[d], c.s[d]) << d;
        EXPECT_EQ(s.back(), 0);
    }
}

}  // namespace
