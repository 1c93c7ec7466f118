/*
 * Turns the small files a theorem run leaves in its folder into a TheoremRuns, and converts the
 * run record to and from text. readFolder needs the strategy, mode, classes and certify of `runs`
 * set beforehand, since they decide which file names it looks for and which parser reads them. For
 * each cell it has readRun turn the ending found into an AnswerRun, then, when certifying,
 * attaches the checker's line and compares the proof with its seal. Failures travel as false plus
 * a message; readFolder collects them and goes on, so one damaged file does not hide the state of
 * the other cells.
 */
#include "folder.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#include "answers.h"

namespace {

constexpr std::size_t LINE_LIMIT = 4096;  // a report line is about 250 bytes
// A split's summary carries its command line: at most 64 KiB (as a proof's provenance),
// up to six bytes a byte once escaped.
constexpr std::size_t SUMMARY_LIMIT = LINE_LIMIT + 6 * 65536;

// A negative `answer` leaves the answer part out: cell 3 with answer 12 and ".json" gives
// dir/cell-03-12.json, with -1 it gives dir/cell-03.json. Two digits are a minimum width, so
// larger numbers simply make longer names. snprintf would cut a name that outgrew the buffer; the
// suffixes used here fit even beside the longest int.
std::string cellFile(const std::string& dir, int cell, int answer, const char* suffix) {
    char name[48];
    if (answer >= 0) {
        std::snprintf(name, sizeof name, "cell-%02d-%02d%s", cell, answer, suffix);
    } else {
        std::snprintf(name, sizeof name, "cell-%02d%s", cell, suffix);
    }
    return dir + "/" + name;
}

// Looks at the entry itself without following a link, so a dangling link counts as present. So
// does an entry whose status cannot be determined: it is not taken for a run that left nothing.
bool exists(const std::string& path) {
    std::error_code ec;
    return std::filesystem::symlink_status(path, ec).type() !=
           std::filesystem::file_type::not_found;
}

// A one-line story of a failed run: printable text, at most one line feed at its end.
bool readFailure(const std::string& path, std::string& story, std::string& error) {
    // Ignored here: the caller has already seen the entry, so a file that is absent now is an
    // error like any other.
    bool missing = false;
    if (!readSmallFile(path, 512, story, missing, error)) return false;
    // Takes off one line feed; a second one, or a carriage return, is then refused as a control
    // character below. Bytes from 0x80 up pass, so UTF-8 text is accepted.
    if (!story.empty() && story.back() == '\n') story.pop_back();
    for (const char ch : story) {
        if (static_cast<unsigned char>(ch) < 0x20 || ch == 0x7f) {
            error = path + ": not a one-line account of a failed run";
            return false;
        }
    }
    // An empty file still records a failure, so the story is given a word and a failed run never
    // comes back with an empty one.
    if (story.empty()) story = "failed";
    return true;
}

// One run's files: its report, its stop mark, or its failure (exactly one of them).
// `found` is false when the run left none.
bool readRun(const std::string& dir, const TheoremRuns& runs, int cell, int answer, CellRuns& out,
             bool& found, std::string& error) {
    const board::Geometry& g = runs.symmetry.geometry();
    const std::string report = cellFile(dir, cell, answer, ".json");
    const std::string stopped = cellFile(dir, cell, answer, ".stopped");
    const std::string failed = cellFile(dir, cell, answer, ".failed");
    // Adds up the three booleans: 0 means the run left nothing, 1 is the normal case, and 2 or 3
    // contradict each other.
    const int present = exists(report) + exists(stopped) + exists(failed);
    found = present > 0;
    // Not an error at this level: `found` tells the caller, who decides whether a missing run
    // deserves a note.
    if (present == 0) return true;
    if (present > 1) {
        error = cellFile(dir, cell, answer, ".*") + ": more than one ending of one run";
        return false;
    }
    AnswerRun run;
    run.answer = answer;
    if (exists(stopped)) {
        // The mark's presence is all that counts; its contents are not read. Like a failed run, a
        // stopped one keeps a default report and skips the comparison of f and g below.
        run.end = AnswerRun::End::Stopped;
    } else if (exists(failed)) {
        run.end = AnswerRun::End::Failed;
        if (!readFailure(failed, run.failure, error)) return false;
    } else {
        std::string text, why;
        bool missing = false;
        const bool portfolio = runs.strategy == Strategy::Portfolio;
        // The limit follows what the strategy writes: one line for a race or a search, room for
        // two for a portfolio, and a summary with an escaped command line for a split.
        const std::size_t limit = runs.strategy == Strategy::Split ? SUMMARY_LIMIT
                                  : portfolio                      ? 2 * LINE_LIMIT
                                                                   : LINE_LIMIT;
        if (!readSmallFile(report, limit, text, missing, error)) {
            return false;
        }
        if (text.empty()) {
            error = report + ": empty";
            return false;
        }
        if (runs.strategy == Strategy::Split) {
            SplitSummary split;
            if (!parseSplitSummary(text, g, split, why)) {
                error = report + ": not a split's summary line: " + why;
                return false;
            }
            if (split.f != cell) {
                error = report + ": the split's start is first cell " + std::to_string(split.f) +
                        ", not " + std::to_string(cell);
                return false;
            }
            // The run the split stands for: proved only with the stitched proof accepted;
            // open or given up counts as cut, so that only a split that refuted its start
            // refutes the cell.
            run.report.f = cell;
            // A split answers for the whole cell, so it carries the same -1 that wantAnswer has
            // below for every strategy but the race.
            run.report.g = -1;
            // A split that proved Maker's win refutes the cell (the checker's line on its
            // proof, cell-FF.check, is what certifies that).
            run.report.breaker =
                split.status == SplitSummary::Status::Proved && split.checked && !split.makerWins;
            // A proof whose check gave no verdict (stopped, or its line not written) is
            // neither proved nor refused: the class is open until a run checks it.
            run.report.timedout = split.status == SplitSummary::Status::Open ||
                                  split.status == SplitSummary::Status::Failed ||
                                  !split.unchecked.empty();
            run.report.calls = split.calls;
            run.report.nodes = split.proofNodes;
            run.report.seconds = split.wall;
            run.report.answer = split.answer;
            // Without this case a refused proof would look like a refutation: Proved, not checked
            // and no `unchecked` reason gives breaker false and timedout false, the same pair as a
            // checked win for Maker. Marking the run as failed keeps the two apart.
            if (split.status == SplitSummary::Status::Proved && !split.checked &&
                split.unchecked.empty()) {
                run.end = AnswerRun::End::Failed;
                run.failure = "mbcheck refused the stitched proof (a fault of the split)";
            }
            out.split = split;
        } else if (portfolio) {
            PortfolioReport p;
            bool haveRun = false;
            if (!parsePortfolio(text, g, run.report, haveRun, p, why)) {
                error = report + ": not a portfolio's output: " + why;
                return false;
            }
            if (!haveRun) {  // no answer proved: the run stands for the whole portfolio
                // Starts from a fresh report so that nothing the parser may have left in it
                // survives, then copies the portfolio's own totals. Setting f makes the comparison
                // below pass.
                run.report = RunReport{};
                run.report.f = cell;
                run.report.timedout = p.timedout;
                run.report.calls = p.calls;
                run.report.seconds = p.seconds;
            }
            out.portfolio = p;
        } else if (!parseRunReport(text, g, run.report, why)) {
            error = report + ": not a report line of a run: " + why;
            return false;
        }
        // Guards against a report stored under another run's name. In a race cell-03-12.json must
        // report f = 3 and g = 12; a search's or split's cell-03.json must report f = 3 and g =
        // -1. For a portfolio only f is compared, and g is left as the report has it.
        const int wantAnswer = runs.strategy == Strategy::Race ? answer : -1;
        if (run.report.f != cell ||
            (runs.strategy != Strategy::Portfolio && run.report.g != wantAnswer)) {
            error = report + ": reports the start f = " + std::to_string(run.report.f) +
                    ", g = " + std::to_string(run.report.g) + ", not f = " + std::to_string(cell) +
                    ", g = " + std::to_string(wantAnswer);
            return false;
        }
    }
    // Reached only when every check above has passed, so a refused report adds no run.
    // `out.portfolio` can already be set when the comparison of f fails.
    out.runs.push_back(std::move(run));
    return true;
}

}  // namespace

// These words are also the ones written to the run record and matched by parseMode, so changing
// one makes existing records unreadable.
const char* modeName(Mode m) {
    switch (m) {
        case Mode::Representatives:
            return "reps";
        case Mode::AllCells:
            return "all";
        case Mode::Race:
            return "race";
    }
    return "?";
}

const char* strategyName(Strategy s) {
    switch (s) {
        case Strategy::Race:
            return "race";
        case Strategy::Search:
            return "search";
        case Strategy::Portfolio:
            return "portfolio";
        case Strategy::Split:
            return "split";
    }
    return "?";
}

// Matches the exact, case-sensitive words of modeName, and leaves `out` alone on failure. A new
// mode has to be added to this list as well as to modeName, or records naming it could be written
// but not read back.
bool parseMode(const std::string& text, Mode& out) {
    for (Mode m : {Mode::Representatives, Mode::AllCells, Mode::Race}) {
        if (text == modeName(m)) {
            out = m;
            return true;
        }
    }
    return false;
}

// Works as parseMode does, with the same need to keep its list in step with strategyName.
bool parseStrategy(const std::string& text, Strategy& out) {
    for (Strategy s : {Strategy::Race, Strategy::Search, Strategy::Portfolio, Strategy::Split}) {
        if (text == strategyName(s)) {
            out = s;
            return true;
        }
    }
    return false;
}

// Writes the lines in the fixed order parseRunRecord demands. Class cells 0 and 4 become "classes
// 0,4", and an empty list becomes "classes all". The version and command are written as they
// stand, one line each, so neither may contain a line feed; when empty, the whole line is left
// out.
std::string formatRunRecord(const RunRecord& r) {
    std::string classes;
    for (int c : r.classCells) classes += (classes.empty() ? "" : ",") + std::to_string(c);
    return "mbtheorem run\nboard " + std::to_string(r.rows) + "x" + std::to_string(r.cols) +
           "\nk " + std::to_string(r.k) + "\nmode " + modeName(r.mode) + "\nstrategy " +
           strategyName(r.strategy) + "\nclasses " + (classes.empty() ? "all" : classes) +
           "\ncertify " + (r.certify ? "yes" : "no") + "\n" +
           (r.version.empty() ? "" : "version " + r.version + "\n") +
           (r.command.empty() ? "" : "command " + r.command + "\n");
}

// Fills a local record and assigns `out` only at the end, so a refused text leaves the caller's
// record unchanged. `error` should be empty on entry, because the general message for an
// unreadable value is set only if nothing more specific is there.
bool parseRunRecord(const std::string& text, RunRecord& out, std::string& error) {
    std::istringstream in(text);
    std::string line;
    if (!std::getline(in, line) || line != "mbtheorem run") {
        error = "not a record of a theorem run (its first line is not \"mbtheorem run\")";
        return false;
    }
    RunRecord r;
    const char* keys[] = {"board", "k", "mode", "strategy", "classes", "certify"};
    for (const char* key : keys) {
        // The space is part of the comparison, so a key must be a whole word. A line shorter than
        // the key compares as different and is refused.
        if (!std::getline(in, line) ||
            line.compare(0, std::strlen(key) + 1, std::string(key) + " ") != 0) {
            error = std::string("expected the line \"") + key + " ...\"";
            return false;
        }
        const std::string value = line.substr(std::strlen(key) + 1);
        bool ok = true;
        const std::string k = key;
        if (k == "board") {
            ok = board::parseBoardName(value, r.rows, r.cols, error);
        } else if (k == "k") {
            // Digits only and at most three of them, so std::stoi can neither throw nor overflow.
            // Whether the value suits the board is not checked here.
            ok = value.size() <= 3 && !value.empty() &&
                 value.find_first_not_of("0123456789") == std::string::npos;
            if (ok) r.k = std::stoi(value);
        } else if (k == "mode") {
            ok = parseMode(value, r.mode);
        } else if (k == "strategy") {
            ok = parseStrategy(value, r.strategy);
        } else if (k == "classes") {
            // "all" leaves classCells empty, which is the form formatRunRecord writes back as
            // "all".
            if (value != "all") {
                std::istringstream cells(value);
                std::string item;
                while (ok && std::getline(cells, item, ',')) {
                    ok = !item.empty() && item.size() <= 3 &&
                         item.find_first_not_of("0123456789") == std::string::npos;
                    if (ok) r.classCells.push_back(std::stoi(item));
                }
                // getline yields no item after a final comma, so "1,2," would pass as 1 and 2
                // without the last test; "1,,2" already fails on its empty item. An empty value
                // gives no cells, and the emptiness test then stops back() from being called on an
                // empty string.
                ok = ok && !r.classCells.empty() && value.back() != ',';
            }
        } else {
            ok = value == "yes" || value == "no";
            r.certify = value == "yes";
        }
        if (!ok) {
            if (error.empty()) error = "the line \"" + line + "\" cannot be read";
            return false;
        }
    }
    // Then, in this order and each at most once, the toolset's version and the command
    // line that made the run (a record of an earlier mbtheorem has neither).
    for (const char* key : {"version", "command"}) {
        if (in.peek() == EOF) break;
        // Remembers where the line starts, so that a line with another key can be handed back. A
        // record with only a command has that line read in the "version" pass, rewound, and taken
        // in the "command" pass. With the two in the wrong order, the version line stays unread
        // and is refused after the loop.
        const std::streampos at = in.tellg();
        if (!std::getline(in, line) || in.eof()) {
            error = "the record's last line does not end with a line feed";
            return false;
        }
        if (line.compare(0, std::strlen(key) + 1, std::string(key) + " ") != 0) {
            in.clear();
            in.seekg(at);
            continue;
        }
        (std::string(key) == "version" ? r.version : r.command) = line.substr(std::strlen(key) + 1);
    }
    if (in.peek() != EOF) {
        error = "text after the record's last line";
        return false;
    }
    out = r;
    return true;
}

// Reads a whole file of at most `limit` bytes. Both an absent and an unreadable file return false
// with a message, but `missing` tells them apart for callers to whom absence is normal. An empty
// file succeeds with empty text.
bool readSmallFile(const std::string& path, std::size_t limit, std::string& text, bool& missing,
                   std::string& error) {
    std::error_code ec;
    const auto status = std::filesystem::status(path, ec);
    // Tested before `ec`, because a file that is not there can set the error code too. Links are
    // followed here, unlike in exists(), so a dangling link is missing.
    missing = status.type() == std::filesystem::file_type::not_found;
    if (missing) {
        error = path + ": missing";
        return false;
    }
    // Only regular files are opened: a directory has no text to read, and opening a pipe could
    // block.
    if (ec || !std::filesystem::is_regular_file(status)) {
        error = path + ": not a readable file";
        return false;
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = path + ": cannot be opened";
        return false;
    }
    // One byte more than allowed is asked for, so that a file too long shows itself: with a limit
    // of 512, a file of 512 bytes yields 512 and passes, while any longer one yields 513 and is
    // refused.
    text.assign(limit + 1, '\0');
    in.read(&text[0], static_cast<std::streamsize>(text.size()));
    // A file shorter than the buffer sets the end and fail bits in normal use, so only bad()
    // signals a real read error.
    if (in.bad()) {
        error = path + ": cannot be read";
        return false;
    }
    text.resize(static_cast<std::size_t>(in.gcount()));
    if (text.size() > limit) {
        error = path + ": longer than such a file can be";
        return false;
    }
    return true;
}

// Describes a proof by its length and 64-bit FNV-1a digest, as one line of text. readFolder
// compares that text whole with the seal file, so any change of format, even of the line feed,
// invalidates the seals already written. An empty file gives "bytes 0 fnv1a cbf29ce484222325".
bool proofSeal(const std::string& path, std::string& seal, std::string& error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = path + ": cannot be read";
        return false;
    }
    std::uint64_t h = 0xcbf29ce484222325ULL, size = 0;
    // Reading in pieces of 1 MiB keeps memory constant whatever the size of the proof.
    std::vector<char> buf(1 << 20);
    while (in) {
        // The last read usually comes up short and ends the loop, but its bytes are still counted
        // through gcount() and hashed first.
        in.read(buf.data(), static_cast<std::streamsize>(buf.size()));
        const std::size_t n = static_cast<std::size_t>(in.gcount());
        for (std::size_t i = 0; i < n; ++i) {
            // Without the cast, a byte from 0x80 up would be sign-extended where char is signed,
            // and the digest would depend on the platform.
            h = (h ^ static_cast<unsigned char>(buf[i])) * 0x100000001b3ULL;
        }
        size += n;
    }
    if (in.bad()) {
        error = path + ": cannot be read";
        return false;
    }
    char text[80];
    std::snprintf(text, sizeof text, "bytes %llu fnv1a %016llx\n",
                  static_cast<unsigned long long>(size), static_cast<unsigned long long>(h));
    seal = text;
    return true;
}

// Problems go to three places: unreadable or contradictory run files to `errors`, absent runs to
// `notes`, and trouble with the checker's files to the cell's own checkError. Only `errors`
// decides the result, so it should be empty on entry.
bool readFolder(const std::string& dir, TheoremRuns& runs, std::vector<std::string>& notes,
                std::vector<std::string>& errors) {
    const board::Geometry& g = runs.symmetry.geometry();
    for (int cell : cellsToRun(runs.symmetry, runs.mode, runs.classes)) {
        CellRuns& c = runs.cells[cell];
        // Clears what an earlier reading left, since readRun appends to the cell's runs.
        c = CellRuns{};
        std::string error;
        bool found = false;
        if (runs.strategy == Strategy::Race) {
            // Each answer has its own file, and a bad one does not stop the others from being
            // read. One ending of any kind is enough for the cell to count as found.
            for (int answer : rootAnswers(g, cell)) {
                bool one = false;
                if (!readRun(dir, runs, cell, answer, c, one, error)) errors.push_back(error);
                found = found || one;
            }
        } else if (!readRun(dir, runs, cell, -1, c, found, error)) {
            errors.push_back(error);
        }
        // A damaged file also counts as found, so it gives an error without a note that it is
        // missing. Under Mode::Race, which is distinct from Strategy::Race, an absent cell gets no
        // note.
        if (!found && runs.mode != Mode::Race) {
            notes.push_back(
                cellFile(dir, cell, -1, runs.strategy == Strategy::Race ? "-*.json" : ".json") +
                ": missing: the run left no report");
        }
        if (runs.certify) {
            std::string text;
            bool missing = false;
            const std::string unchecked = cellFile(dir, cell, -1, ".unchecked");
            if (readSmallFile(unchecked, LINE_LIMIT, text, missing, error)) {
                // Keeps the first line as the reason; without a line feed, find() returns npos and
                // the whole text is taken.
                c.unchecked = text.substr(0, text.find('\n'));
                if (c.unchecked.empty()) c.unchecked = "the check gave no verdict";
            }
            const std::string check = cellFile(dir, cell, -1, ".check");
            if (!readSmallFile(check, LINE_LIMIT, text, missing, error)) {
                // An absent check file is no error: the cell just has no checker's line. Any other
                // failure to read it is recorded.
                if (!missing) c.checkError = error;
            } else {
                CheckLine line;
                if (parseCheckLine(text, g, line, error)) {
                    // Stays set even if the seal test below fails, so whoever uses the line must
                    // look at checkError as well.
                    c.check = line;
                    // The checker's line speaks for the proof it read: it counts only while
                    // the proof file is the one sealed after the check.
                    if (line.valid) {
                        const std::string proof = cellFile(dir, cell, -1, ".proof");
                        const std::string sealPath = cellFile(dir, cell, -1, ".seal");
                        std::string recorded, now;
                        bool noSeal = false;
                        if (!readSmallFile(sealPath, LINE_LIMIT, recorded, noSeal, error)) {
                            c.checkError = noSeal ? sealPath +
                                                        ": missing: no record of the proof "
                                                        "the checker accepted"
                                                  : error;
                        } else if (!proofSeal(proof, now, error)) {
                            c.checkError = error;
                        } else if (now != recorded) {
                            c.checkError = proof +
                                           ": changed since the checker accepted it (its "
                                           "size or digest differ from " +
                                           sealPath + ")";
                        }
                    }
                } else {
                    c.checkError = check + ": not a line of the checker: " + error;
                }
            }
        }
    }
    return errors.empty();
}
