// The command line every program of ours (all but mbsearch and kinrow) shares, run as a
// user runs it: --help and -h, --version, --opt VALUE and --opt=VALUE, cells by number or
// name, "-" for the standard streams, bad values refused with the program's name, and
// outputs that are never left half-written.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <string>
#include <vector>

#include "support/run_program.h"
#include "version.h"

namespace {

using test_support::ProgramRun;
using test_support::readFile;
using test_support::runProgram;
using test_support::RunSettings;
using test_support::TempDir;
using Args = std::vector<std::string>;

bool has(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// Standard input from `path` (the child's own, set just before the program starts).
RunSettings stdinFrom(const std::string& path) {
    RunSettings s;
    s.inChild = [path] {
        const int fd = ::open(path.c_str(), O_RDONLY);
        return fd >= 0 && ::dup2(fd, 0) == 0 && ::close(fd) == 0;
    };
    return s;
}

// A proof of Breaker's win on 4x4 with lines of four, Maker first on a1.
std::string smallProof(const TempDir& dir) {
    const std::string file = dir.file("a1.proof");
    const ProgramRun r =
        runProgram(MBPROVE_BIN, {"--board", "4x4", "--k", "4", "--cell", "0", "--out", file});
    EXPECT_EQ(r.status, 0) << r.err;
    return file;
}

}  // namespace

// Every program answers --help and -h with its usage and --version with the toolset's
// version, on standard output with status 0 and nothing on standard error.
TEST(Options, HelpAndVersionEverywhere) {
    struct Program {
        std::string name, path;
        Args command;  // a subcommand before the option
        std::string usage;
    };
    const Program programs[] = {
        {"mbprove", MBPROVE_BIN, {}, "usage: mbprove [--board RxC]"},
        {"mbcheck", MBCHECK_BIN, {}, "usage: mbcheck FILE"},
        {"mbview", MBVIEW_BIN, {}, "usage: mbview FILE (--json | --html OUT)"},
        {"mbcompact", MBCOMPACT_BIN, {}, "usage: mbcompact [--level N] IN OUT"},
        {"mbsplit", MBSPLIT_BIN, {}, "--cell"},
        {"mbsplit", MBSPLIT_BIN, {"prove"}, "usage: mbsplit prove"},
        {"mbsplit", MBSPLIT_BIN, {"run-job"}, "usage: mbsplit run-job"},
        {"mbtheorem", MBTHEOREM_SCRIPT, {}, "usage: mbtheorem [options]"},
        {"mbtheorem-report", MBTHEOREM_REPORT_BIN, {}, "usage: mbtheorem-report"},
        {"mbtheorem-job", MBTHEOREM_JOB_BIN, {}, "usage: mbtheorem-job FLAG STOPPED"},
        {"mbtheorem-run", MBTHEOREM_RUN_BIN, {}, "usage: mbtheorem-run --dir DIR"},
    };
    for (const Program& p : programs) {
        for (const char* option : {"--help", "-h", "--version"}) {
            Args args = p.command;
            args.push_back(option);
            SCOPED_TRACE(p.name + " " + test_support::describeArgs(args));
            const ProgramRun r = runProgram(p.path, args);
            EXPECT_EQ(r.status, 0);
            EXPECT_EQ(r.err, "");
            if (std::string(option) == "--version") {
                EXPECT_EQ(r.out, p.name + " " + toolset::VERSION_LONG + "\n");
            } else {
                EXPECT_TRUE(has(r.out, p.usage)) << r.out;
            }
        }
    }
}

// --opt VALUE and --opt=VALUE are one option, cells are read by number or by name, and a
// value that is not one is refused with status 2 and a message after the program's name.
TEST(Options, BothFormsCellsByNameAndBadValues) {
    const TempDir dir;
    const std::string proof = smallProof(dir);
    struct Case {
        std::string path;
        Args args;
        int status;
        std::string out;  // the whole of standard output, or a part of standard error
    };
    const std::string classes = "0 3 12 15\n";
    const Case cases[] = {
        {MBTHEOREM_REPORT_BIN,
         {"--list", "classes", "--board", "4x4", "--k", "4", "--classes", "0"},
         0,
         classes},
        {MBTHEOREM_REPORT_BIN,
         {"--list=classes", "--board=4x4", "--k=4", "--classes=a1"},
         0,
         classes},
        {MBTHEOREM_REPORT_BIN, {"--list=classes", "--classes=d4,a1"}, 0, "0 6 42 48\n24\n"},
        {MBTHEOREM_REPORT_BIN,
         {"--list", "classes", "--classes", "h1"},
         2,
         "mbtheorem-report: --classes: 'h1' is not a cell 0..48 or a cell's name\n"},
        {MBTHEOREM_REPORT_BIN,
         {"--list=classes", "--certify=yes"},
         2,
         "mbtheorem-report: option --certify takes no value\n"},
        {MBTHEOREM_REPORT_BIN,
         {"--list=classes", "--k", "4", "--k=5"},
         2,
         "mbtheorem-report: option --k is given twice\n"},
        {MBTHEOREM_REPORT_BIN,
         {"--list=reps", "--frobnicate"},
         2,
         "mbtheorem-report: unknown option \"--frobnicate\"\n"},
        // mbtheorem's options, read for the script by the report program: cells by name
        // become numbers, a repeated --sshlogin is kept in order.
        {MBTHEOREM_REPORT_BIN,
         {"--parse-mbtheorem", "--board=4x4", "--k", "4", "--classes=b1,a1", "--all", "--sshlogin",
          "a", "--sshlogin=it's", "--limit=.5"},
         0,
         "action=run\nstrategy='race'\nanswers_at_once='4'\nthreads=''\nboard='4x4'\nk='4'\n"
         "limit='.5'\nlimit_given='1'\njobs=''\nmode='all'\nclasses='1,0'\n"
         "out='mbtheorem-out'\nsvg=''\ncertify='0'\nquiet='0'\nsplit='0'\ndepth=''\n"
         "memory=''\nreturn_files='0'\nscheduler=''\nslurm_args=''\nclear='0'\n"
         "remote=( --sshlogin 'a' --sshlogin 'it'\\''s' )\nextra_split_args=( )\n"},
        {MBTHEOREM_REPORT_BIN, {"--parse-mbtheorem", "-h", "--limit=x"}, 0, "action=help\n"},
        {MBTHEOREM_SCRIPT, {"--classes=z1"}, 2, "mbtheorem: --classes: 'z1' is not a cell"},
        {MBTHEOREM_SCRIPT,
         {"--limit=1e3"},
         2,
         "mbtheorem: --limit: '1e3' is not a positive number of seconds (see --help)\n"},
        {MBTHEOREM_SCRIPT,
         {"--jobs", "5", "--jobs=6"},
         2,
         "mbtheorem: option --jobs is given twice"},
        {MBTHEOREM_RUN_BIN,
         {"--slots=x"},
         2,
         "mbtheorem-run: --slots: 'x' is not a number of runs 1..9999\n"},
        // A time-out that is not a number of seconds was read as none.
        {MBTHEOREM_RUN_BIN,
         {"--timeout", "soon", "--dir=d", "--job=j", "--list=l", "--", "true"},
         2,
         "mbtheorem-run: --timeout: 'soon' is not a positive number of seconds\n"},
        {MBTHEOREM_RUN_BIN, {"--dir"}, 2, "mbtheorem-run: option --dir needs a value\n"},
        {MBTHEOREM_JOB_BIN, {"--run"}, 2, "mbtheorem-job: option --run needs a value\n"},
        {MBTHEOREM_JOB_BIN,
         {"flag", "--", "true"},
         2,
         "mbtheorem-job: expected FLAG STOPPED -- PROGRAM [ARGS...]\n"},
        {MBPROVE_BIN,
         {"--board=5x5", "--cell=f1"},
         2,
         "mbprove: cell f: cell \"f1\" lies off the 5x5 board"},
        {MBPROVE_BIN,
         {"--limit=1e999"},
         2,
         "mbprove: the time limit T \"1e999\" is out of range\n"},
        {MBPROVE_BIN, {"--quiet", "--quiet"}, 2, "mbprove: option --quiet is given twice\n"},
        {MBTHEOREM_SCRIPT, {"--all=yes"}, 2, "mbtheorem: option --all takes no value"},
        {MBTHEOREM_SCRIPT, {"--limit=soon"}, 2, "mbtheorem: --limit: 'soon' is not a positive"},
        {MBSPLIT_BIN, {"--cell", "z1"}, 2, "mbsplit: --cell: cell \"z1\" lies off the 7x7 board"},
        {MBSPLIT_BIN, {"--cell=b2", "--depth=x"}, 2, "mbsplit: --depth"},
        {MBSPLIT_BIN,
         {"--cell", "b2", "--limit=abc"},
         2,
         "mbsplit: --limit: 'abc' is not a positive number of seconds\n"},
        {MBSPLIT_BIN,
         {"prove", "--limit", "abc", "--position", "maker=d4"},
         2,
         "mbsplit prove: --limit: 'abc' is not a positive number of seconds\n"},
        {MBSPLIT_BIN,
         {"prove", "--limit=0", "--position=maker=d4"},
         2,
         "mbsplit prove: --limit: '0' is not a positive number of seconds\n"},
        {MBSPLIT_BIN,
         {"prove", "--k", "4x", "--position", "maker=d4"},
         2,
         "mbsplit prove: --k: '4x' is not a line length\n"},
        {MBSPLIT_BIN,
         {"prove", "--depth", "1"},
         2,
         "mbsplit prove: unknown option or missing value: --depth"},
        {MBSPLIT_BIN,
         {"run-job", "--id", "0001", "--limit", "60", "--calls", "many"},
         2,
         "mbsplit run-job: --calls: 'many' is not a number of calls\n"},
        {MBSPLIT_BIN,
         {"run-job", "--id", "0001", "--memory", "-1"},
         2,
         "mbsplit run-job: --memory: '-1' is not a number of megabytes\n"},
        {MBVIEW_BIN,
         {proof, "--frobnicate"},
         2,
         "mbview: unknown option \"--frobnicate\"\n(mbview --help explains the options)\n"},
        {MBVIEW_BIN, {proof}, 2, "mbview: give an output: --json or --html OUT\n"},
        {MBVIEW_BIN,
         {proof, "--json", "--html=x.html"},
         2,
         "mbview: --json and --html do not go together\n"},
        {MBVIEW_BIN, {"--json"}, 2, "mbview: give the proof file (\"-\": standard input)\n"},
        {MBCOMPACT_BIN, {proof}, 2, "mbcompact: expected IN and OUT\n"},
        {MBCOMPACT_BIN,
         {"--level=0", proof, "x"},
         2,
         "mbcompact: --level: '0' is not a zstd level 1..22\n"},
        {MBCOMPACT_BIN,
         {"--expand", "--level", "3", proof, "x"},
         2,
         "mbcompact: --level belongs to writing version 4"},
        {MBCHECK_BIN,
         {"-x"},
         2,
         "mbcheck: unknown option \"-x\"\n(a file whose name starts with a dash: mbcheck -- "
         "FILE)\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path + " " + test_support::describeArgs(c.args));
        RunSettings settings;
        settings.stdinFromNull = true;
        const ProgramRun r = runProgram(c.path, c.args, settings);
        EXPECT_EQ(r.status, c.status) << r.err;
        if (c.status == 0) {
            EXPECT_EQ(r.out, c.out);
        } else {
            EXPECT_TRUE(has(r.err, c.out)) << r.err;
        }
    }

    // The same proof through either form of mbprove's options, the cell by number and by
    // name.
    const ProgramRun named =
        runProgram(MBPROVE_BIN, {"--board", "4x4", "--k", "4", "--cell", "b2", "--limit", "60"});
    const ProgramRun numbered =
        runProgram(MBPROVE_BIN, {"--board=4x4", "--k=4", "--cell=5", "--limit=60"});
    EXPECT_EQ(named.status, 0) << named.err;
    EXPECT_EQ(numbered.status, 0) << numbered.err;
    EXPECT_TRUE(has(named.out, "\"position\":\"maker=b2 breaker= tomove=breaker\"")) << named.out;
    EXPECT_EQ(named.out.substr(0, named.out.find("\"seconds")),
              numbered.out.substr(0, numbered.out.find("\"seconds")));

    // The same proof through either form of every option of mbsplit prove.
    const ProgramRun spaced =
        runProgram(MBSPLIT_BIN, {"prove", "--board", "4x4", "--k", "4", "--limit", "60",
                                 "--position", "maker=a1 breaker=b2"});
    const ProgramRun joined = runProgram(
        MBSPLIT_BIN,
        {"prove", "--board=4x4", "--k=4", "--limit=60", "--position=maker=a1 breaker=b2"});
    EXPECT_EQ(spaced.status, joined.status);
    EXPECT_TRUE(has(spaced.out, "\"breaker\":true")) << spaced.out;
    EXPECT_EQ(spaced.out.substr(0, spaced.out.find("\"seconds")),
              joined.out.substr(0, joined.out.find("\"seconds")));
}

// The split of 7x7 from Maker on d4, one ply deep, named by the cell's name: proved, and
// the stitched proof checked.
TEST(Options, MbsplitTakesTheStartCellByName) {
    const TempDir dir;
    const ProgramRun r = runProgram(MBSPLIT_BIN, {"--cell", "d4", "--depth", "1", "--jobs", "2",
                                                  "--quiet", "--out", dir.file("split")});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(has(r.out,
                    "\"start\":\"maker=d4 breaker= tomove=breaker\",\"status\":\"proved\","
                    "\"checked\":true"))
        << r.out;
}

// "-" is standard input for mbcheck and mbview, and standard output for mbview's page;
// what they print is what they print for the file named.
TEST(Options, DashIsTheStandardStream) {
    const TempDir dir;
    const std::string proof = smallProof(dir);
    const ProgramRun named = runProgram(MBCHECK_BIN, {proof});
    EXPECT_EQ(named.status, 0) << named.err;
    const ProgramRun piped = runProgram(MBCHECK_BIN, {"-"}, stdinFrom(proof));
    EXPECT_EQ(piped.status, 0) << piped.err;
    EXPECT_EQ(piped.out, named.out);
    // A file named "-x" is reached after "--".
    std::filesystem::copy_file(proof, dir.file("-x"));
    const ProgramRun dashed = runProgram(MBCHECK_BIN, {"--", dir.file("-x")});
    EXPECT_EQ(dashed.out, named.out);

    // Not a proof on standard input: refused in the user's words.
    const ProgramRun junk = runProgram(MBCHECK_BIN, {"-"}, stdinFrom(MBCHECK_BIN));
    EXPECT_EQ(junk.status, 2);
    EXPECT_EQ(junk.err.rfind("mbcheck: standard input: ", 0), 0u) << junk.err;

    // mbtheorem-run reads its list of runs from standard input: a malformed line there is
    // refused as it is in a file.
    test_support::writeFile(dir.file("runs"), "0 24 -\n0 x\n");
    const ProgramRun runs =
        runProgram(MBTHEOREM_RUN_BIN, {"--dir", dir.path(), "--job=j", "--list", "-", "--", "true"},
                   stdinFrom(dir.file("runs")));
    EXPECT_EQ(runs.status, 2);
    EXPECT_EQ(runs.err, "mbtheorem-run: -: the line \"0 x\" is not GROUP CELL ANSWER\n");

    const ProgramRun json = runProgram(MBVIEW_BIN, {proof, "--json"});
    EXPECT_EQ(json.status, 0) << json.err;
    const ProgramRun pipedJson = runProgram(MBVIEW_BIN, {"-", "--json"}, stdinFrom(proof));
    EXPECT_EQ(pipedJson.status, 0) << pipedJson.err;
    EXPECT_EQ(pipedJson.out, json.out);

    const std::string html = dir.file("page.html");
    const ProgramRun page = runProgram(MBVIEW_BIN, {proof, "--html=" + html});
    EXPECT_EQ(page.status, 0) << page.err;
    const ProgramRun out = runProgram(MBVIEW_BIN, {proof, "--html", "-"});
    EXPECT_EQ(out.status, 0) << out.err;
    EXPECT_EQ(out.out, readFile(html));
    EXPECT_EQ(out.out.rfind("<!DOCTYPE html>", 0), 0u);

    // mbcompact from standard input to standard output, and back: the same proof.
    const ProgramRun compact = runProgram(MBCOMPACT_BIN, {"-", "-"}, stdinFrom(proof));
    EXPECT_EQ(compact.status, 0) << compact.err;
    test_support::writeFile(dir.file("c.proof"), compact.out);
    const ProgramRun expanded = runProgram(MBCOMPACT_BIN, {"--expand", dir.file("c.proof"), "-"});
    EXPECT_EQ(expanded.status, 0) << expanded.err;
    EXPECT_EQ(expanded.out, readFile(proof));
}

// A page whose write is cut short (a file size limit) leaves no file under its name: a
// page written before stays whole, and the temporary file goes with the failure.
TEST(Options, MbviewNeverLeavesAHalfWrittenPage) {
    const TempDir dir;
    const std::string proof = smallProof(dir);
    const std::string folder = dir.file("pages");
    std::filesystem::create_directory(folder);
    const std::string html = folder + "/page.html";
    for (const bool killed : {true, false}) {
        SCOPED_TRACE(killed ? "killed by SIGXFSZ" : "the write refused (EFBIG)");
        RunSettings settings;
        settings.stdinFromNull = true;
        settings.inChild = [killed] {
            std::signal(SIGXFSZ, killed ? SIG_DFL : SIG_IGN);
            const rlimit small{4 << 10, 4 << 10};
            return setrlimit(RLIMIT_FSIZE, &small) == 0;
        };
        const ProgramRun r = runProgram(MBVIEW_BIN, {proof, "--html", html}, settings);
        if (killed) {
            EXPECT_EQ(r.status, 128 + SIGXFSZ);
            EXPECT_FALSE(std::filesystem::exists(html));
            // A killed program cannot remove its temporary file: a hidden name beside the
            // page, which no reader of the page takes for it.
            for (const auto& e : std::filesystem::directory_iterator(folder)) {
                EXPECT_EQ(e.path().filename().string().rfind(".page.html.", 0), 0u) << e.path();
                std::filesystem::remove(e.path());
            }
        } else {
            EXPECT_EQ(r.status, 4);
            EXPECT_TRUE(has(r.err, "mbview: cannot write " + html + ": File too large")) << r.err;
            EXPECT_EQ(readFile(html), "an earlier page\n");
            // Nothing but the earlier page is left in the folder.
            int files = 0;
            for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(folder)) {
                ++files;
            }
            EXPECT_EQ(files, 1);
        }
        test_support::writeFile(html, "an earlier page\n");
    }
}

// A folder of an earlier mbtheorem run keeps its other classes' files, certified proofs
// among them: the run refuses it, naming them, unless --clear is given. The classes chosen
// now are the run's to replace.
TEST(Options, MbtheoremRefusesToEmptyAFolderOfOtherClasses) {
    const TempDir dir;
    const std::string out = dir.file("th");
    const Args common = {"--board=4x4", "--k=4",     "--limit=60",
                         "--quiet",     "--certify", "--out=" + out};
    auto theorem = [&](const Args& more) {
        Args args = common;
        args.insert(args.end(), more.begin(), more.end());
        RunSettings settings;
        settings.stdinFromNull = true;
        return runProgram(MBTHEOREM_SCRIPT, args, settings);
    };
    ProgramRun r = theorem({"--classes=a1"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(readFile(out + "/run.txt"),
              "mbtheorem run\nboard 4x4\nk 4\nmode reps\nstrategy race\nclasses 0\ncertify yes\n"
              "version " +
                  std::string(toolset::VERSION_LONG) +
                  "\ncommand mbtheorem --board=4x4 --k=4 --limit=60 --quiet --certify --out=" +
                  out + " --classes=a1\n");
    const std::string earlier = readFile(out + "/cell-00.proof");
    ASSERT_FALSE(earlier.empty());

    r = theorem({"--classes", "b1"});
    EXPECT_EQ(r.status, 2);
    EXPECT_TRUE(has(r.err, "mbtheorem: --out: '" + out + "' holds ")) << r.err;
    EXPECT_TRUE(has(r.err, "for classes not chosen now")) << r.err;
    EXPECT_TRUE(has(r.err, "cell-00.proof")) << r.err;
    EXPECT_TRUE(has(r.err, "give --clear to delete them")) << r.err;
    EXPECT_EQ(readFile(out + "/cell-00.proof"), earlier);
    EXPECT_TRUE(has(readFile(out + "/run.txt"), "classes 0\n"));

    // Another board's cells are other cells.
    r = runProgram(MBTHEOREM_SCRIPT, {"--board=5x5", "--k=4", "--classes=a1", "--out", out});
    EXPECT_EQ(r.status, 2);
    EXPECT_TRUE(has(r.err, "on another board")) << r.err;
    EXPECT_EQ(readFile(out + "/cell-00.proof"), earlier);

    // The same classes again: replaced, no question asked.
    r = theorem({"--classes=0"});
    EXPECT_EQ(r.status, 0) << r.err;

    r = theorem({"--classes", "b1", "--clear"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_FALSE(std::filesystem::exists(out + "/cell-00.proof"));
    EXPECT_TRUE(std::filesystem::exists(out + "/cell-01.proof"));
}
