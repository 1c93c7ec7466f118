/*
 * Runs the report command: it reads the options, settles what was run, and then either prints a
 * list for a driver script or reads a folder of reports and writes the table, the picture and the
 * page. Settings come in layers, the defaults of RunRecord first, then the folder's run.txt, then
 * the command line; the board must be final before symmetry classes can be chosen on it. Results
 * go to standard output and messages to standard error, so a script can read the output as it is.
 * A failure to read or write ends with EXIT_USAGE, and a finished report with the status that
 * theoremStatus derives from the runs.
 */
#include "cli.h"

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "answers.h"
#include "board_svg.h"
#include "cells.h"
#include "command_line.h"
#include "folder.h"
#include "summary.h"
#include "theorem_options.h"
#include "version.h"

namespace {

// Printed after a refused command line and handed to cli::conclude. A change to the options in
// reportMain has to be repeated here by hand.
const char* USAGE =
    "usage: mbtheorem-report --list reps|all|classes|answers|images [--mode M]\n"
    "                        [--classes CELLS]\n"
    "                        [--board RxC] [--k K]\n"
    "       mbtheorem-report --seal PROOF\n"
    "       mbtheorem-report --help | -h | --version\n"
    "       mbtheorem-report [--mode reps|all|race] [--strategy race|search|portfolio|split]\n"
    "                        [--board RxC] [--k K] [--classes CELLS] [--certify]\n"
    "                        [--svg FILE] [--index FILE] DIR\n"
    "The first form prints the cells to run (answers: each with Breaker's answers in the\n"
    "search's order; images: each cell, its class's representative and the image of every\n"
    "cell under the symmetry that maps the one onto the other); the second prints the table of the "
    "runs kept in DIR, draws the\n"
    "picture and, with --index, writes a page of the picture linking each proof's page.\n"
    "--seal prints the size and digest of a proof file, the record (cell-FF.seal) that the\n"
    "table's certificate count compares each accepted proof with.\n"
    "What DIR/run.txt records is the default of each option. CELLS is a comma-separated\n"
    "list of cells (by number or name: 24,a1), each naming its class of symmetric first\n"
    "cells; without it, all classes. The board defaults to 7x7 with k = 5. Every option\n"
    "takes its value as --opt VALUE or --opt=VALUE.\n";

// Returns the exit status so that a caller can report and leave in one statement.
int usageError(const std::string& message) {
    std::cerr << "mbtheorem-report: " << message << "\n" << USAGE;
    return EXIT_USAGE;
}

// "24,9" (or "d4,c2") -> the class indices of cells 24 and 9, ascending, without repeats.
bool parseClasses(const Symmetry& s, const std::string& text, std::vector<int>& classes,
                  std::string& error) {
    std::vector<int> cells;
    if (!theorem_options::parseCellList(s.geometry(), text, cells, error)) return false;
    std::set<int> chosen;
    // Two cells of the same class collapse into one entry, and the set keeps the indices in
    // ascending order. The caller's list is replaced only after the whole text has parsed.
    for (const int cell : cells) chosen.insert(s.classOf(cell));
    classes.assign(chosen.begin(), chosen.end());
    return true;
}

// Flushes before testing the stream, because a full disk or a closed pipe may show up only when
// the buffer is really written. The caller can then fail instead of reporting success over a
// truncated list.
bool writeOut(const std::string& text, const char* what) {
    std::cout << text << std::flush;
    if (std::cout) return true;
    std::cerr << "mbtheorem-report: cannot write the " << what << "\n";
    return false;
}

// Writes `text` to a temporary name beside `path` and renames it to `path` once it is
// complete, so that a write cut short (a full disk, a signal) leaves no half picture or
// page under the name; a path that names something other than a regular file (a device,
// a pipe) is written in place.
bool writeFile(const std::string& path, const std::string& text) {
    // The error code keeps status from throwing. A path that does not exist yet counts as not
    // existing in the test below and takes the way through the temporary name.
    std::error_code ec;
    const auto status = std::filesystem::status(path, ec);
    const bool inPlace =
        std::filesystem::exists(status) && !std::filesystem::is_regular_file(status);
    // The process number keeps two reports written at once from sharing a temporary file. Staying
    // in the same folder keeps the rename within one file system, where it replaces the old file
    // in a single step.
    const std::string target = inPlace ? path : path + ".part." + std::to_string(::getpid());
    std::ofstream file(target, std::ios::binary | std::ios::trunc);
    file << text;
    // Closed before the test, since the last buffered bytes are written here and their failure has
    // to count.
    file.close();
    bool ok = static_cast<bool>(file);
    if (ok && !inPlace && std::rename(target.c_str(), path.c_str()) != 0) ok = false;
    if (ok) return true;
    // Clears away the unfinished temporary file. A target written in place is left alone, as it is
    // the user's own device or pipe.
    if (!inPlace) std::remove(target.c_str());
    std::cerr << "mbtheorem-report: cannot write " << path << "\n";
    return false;
}

// Works character by character, so the ampersands it adds are not escaped again. Quotes pass
// through unchanged: the result is meant for text between tags, not for attribute values.
std::string escapeHtml(const std::string& text) {
    std::string out;
    for (const char ch : text) {
        switch (ch) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            default:
                out += ch;
        }
    }
    return out;
}

// A page of its own: the picture, whose proved cells link to their proofs' pages
// cell-NN.html beside it, and the table.
std::string indexPage(const TheoremRuns& runs, const std::string& table) {
    const board::Geometry& g = runs.symmetry.geometry();
    std::string svg = boardSvg(runs, true);
    // Drops the XML declaration, which may stand only at the start of an XML document and has no
    // place inside an HTML page. The search relies on boardSvg writing its root element as "<svg".
    svg.erase(0, svg.find("<svg"));
    // The picture goes in as markup, while the table is plain text and is escaped. The style rule
    // for "svg a rect" reaches only the linked cells, that is those with a proof of their own.
    return "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n<title>" +
           std::to_string(g.k) + " in a row on " + g.name() +
           ": Breaker's wins</title>\n<style>body{font-family:sans-serif;margin:24px}"
           "pre{font-size:13px}svg a rect:hover{stroke:#c0392b;stroke-width:3}</style>\n"
           "</head>\n<body>\n<h1>" +
           std::to_string(g.k) + " in a row on " + g.name() +
           "</h1>\n<p>Each proved cell links to the page of its proof.</p>\n" + svg +
           "<pre id=\"table\">" + escapeHtml(table) + "</pre>\n</body>\n</html>\n";
}

}  // namespace

// Handles its forms in turn: help and refusals, then --seal, then the settings shared by lists and
// reports, then --list, and last the report on a folder.
int reportMain(int argc, const char* const* argv) {
    CLI::App app("", "mbtheorem-report");
    cli::setUp(app);
    std::string list, modeText, strategyText, classesText, svgPath, indexPath, boardText, kText,
        seal;
    bool certify = false;
    app.add_option("--list", list);
    app.add_option("--mode", modeText);
    app.add_option("--strategy", strategyText);
    app.add_option("--board", boardText);
    app.add_option("--k", kText);
    // The option itself is kept as well as its text, because the text alone cannot tell an option
    // left out from one given an empty value.
    CLI::Option* classesOption = app.add_option("--classes", classesText);
    app.add_flag("--certify", certify);
    CLI::Option* svgOption = app.add_option("--svg", svgPath);
    CLI::Option* indexOption = app.add_option("--index", indexPath);
    CLI::Option* sealOption = app.add_option("--seal", seal);
    std::vector<std::string> folders;
    std::string error;
    cli::Outcome outcome = cli::read(app, argc, argv, error, &folders);
    if (outcome == cli::Outcome::ok) {
        if (folders.size() > 1) {
            outcome = cli::Outcome::refused;
            error = "more than one folder given";
        } else if ((svgOption->count() > 0 && svgPath.empty()) ||
                   (indexOption->count() > 0 && indexPath.empty())) {
            outcome = cli::Outcome::refused;
            // If both names are empty, the message speaks of --svg.
            error = std::string(svgPath.empty() && svgOption->count() > 0 ? "--svg" : "--index") +
                    " needs a file name";
        }
    }
    if (outcome != cli::Outcome::ok)
        return cli::conclude(app.get_name(), outcome, error, USAGE, USAGE);
    // --seal PROOF: the record of a proof the checker accepted (folder.h), alone.
    if (sealOption->count() > 0) {
        // argc counts the program's name, so --seal=PROOF makes 2 and --seal PROOF makes 3.
        // Anything more means that another argument was given.
        if (argc != 2 && argc != 3) return usageError("--seal takes a proof file and nothing else");
        std::string record;
        if (!proofSeal(seal, record, error)) {
            std::cerr << "mbtheorem-report: " << error << "\n";
            return EXIT_USAGE;
        }
        return writeOut(record, "seal") ? 0 : EXIT_USAGE;
    }
    const bool haveClasses = classesOption->count() > 0;
    const bool haveDir = !folders.empty();
    const std::string dir = haveDir ? folders.front() : std::string();

    // What the folder records, then what the command line says.
    RunRecord record;
    // A list needs no folder and starts from the defaults of RunRecord. Options that only make
    // sense for a report are refused with it and not silently ignored.
    if (list.empty()) {
        if (!haveDir || dir.empty()) return usageError("no folder of reports given");
        std::error_code ec;
        if (!std::filesystem::is_directory(dir, ec)) {
            std::cerr << "mbtheorem-report: " << dir << ": no such folder\n";
            return EXIT_USAGE;
        }
        std::string text;
        bool missing = false;
        // Three outcomes are told apart: the record was read, it does not exist, or it could not
        // be read. Only a missing record falls back to a default; the last case stops the report,
        // which might otherwise describe the wrong board.
        if (readSmallFile(dir + "/run.txt", 65536, text, missing, error)) {
            if (!parseRunRecord(text, record, error)) {
                std::cerr << "mbtheorem-report: " << dir << "/run.txt: " << error << "\n";
                return EXIT_USAGE;
            }
        } else if (!missing) {
            std::cerr << "mbtheorem-report: " << error << "\n";
            return EXIT_USAGE;
        } else {
            // A folder of an earlier version of the driver: one search per class.
            record.strategy = Strategy::Search;
        }
    } else if (haveDir || !svgPath.empty() || !indexPath.empty() || certify ||
               !strategyText.empty()) {
        return usageError(
            "--list takes no folder, no --svg, no --index, no --certify and no --strategy");
    }
    // Overwrites the rows and columns taken from the record, so this has to come before the
    // geometry is made.
    if (!boardText.empty() && !board::parseBoardName(boardText, record.rows, record.cols, error)) {
        return usageError("--board: " + error);
    }
    if (!kText.empty()) {
        // At most three characters, digits only, so std::stoi below can neither throw nor
        // overflow. Whether such a length suits the board is left to makeGeometry.
        if (kText.size() > 3 || kText.find_first_not_of("0123456789") != std::string::npos) {
            return usageError("--k: '" + kText + "' is not a line length");
        }
        record.k = std::stoi(kText);
    }
    board::Geometry geometry;
    if (!board::makeGeometry(record.rows, record.cols, record.k, geometry, error)) {
        return usageError(error);
    }
    // Built from the final geometry, since the classes used from here on come from the symmetry of
    // this board.
    TheoremRuns runs(geometry);
    if (!modeText.empty() && !parseMode(modeText, record.mode)) {
        return usageError("--mode: expected reps, all or race, got '" + modeText + "'");
    }
    if (!strategyText.empty() && !parseStrategy(strategyText, record.strategy)) {
        return usageError("--strategy: expected race, search, portfolio or split, got '" +
                          strategyText + "'");
    }
    runs.mode = record.mode;
    runs.strategy = record.strategy;
    // The command line can switch certification on but not off: a recorded certify stays in force.
    runs.certify = record.certify || certify;
    // Starts with the full set of classes; --classes replaces it, or failing that the cells named
    // in run.txt.
    for (int k = 0; k < static_cast<int>(runs.symmetry.classes().size()); ++k) {
        runs.classes.push_back(k);
    }
    if (haveClasses) {
        if (!parseClasses(runs.symmetry, classesText, runs.classes, error)) {
            return usageError(error);
        }
    } else if (!record.classCells.empty()) {
        std::set<int> chosen;
        for (int c : record.classCells) {
            // The record may name cells of a larger board than the one in use, for instance after
            // --board made it smaller, so they are checked before classOf looks them up.
            if (c >= geometry.cells()) {
                std::cerr << "mbtheorem-report: " << dir << "/run.txt: class cell " << c
                          << " lies off the board\n";
                return EXIT_USAGE;
            }
            chosen.insert(runs.symmetry.classOf(c));
        }
        runs.classes.assign(chosen.begin(), chosen.end());
    }

    if (!list.empty()) {
        std::string out;
        const Symmetry& s = runs.symmetry;
        if (list == "reps" || list == "all") {
            // The mode passed here follows from the name of the list, so --mode has no effect on
            // these two.
            for (int c : cellsToRun(s, list == "reps" ? Mode::Representatives : Mode::AllCells,
                                    runs.classes)) {
                out += std::to_string(c) + "\n";
            }
        } else if (list == "classes") {
            for (int k : runs.classes) {
                std::string line;
                for (int c : s.classes()[k].members) {
                    line += (line.empty() ? "" : " ") + std::to_string(c);
                }
                out += line + "\n";
            }
        } else if (list == "images") {
            // Per member m of each class with representative r: the symmetry that maps r
            // onto m, as the image of every cell.
            for (int k : runs.classes) {
                // On 7x7 a line holds 51 numbers: the member, the representative, then the images
                // of cells 0 to 48 in order. The representative gets a line as well, being a
                // member of its own class.
                const int r = s.classes()[k].representative;
                for (int m : s.classes()[k].members) {
                    std::string line = std::to_string(m) + " " + std::to_string(r);
                    const int sym = s.mapping(r, m);
                    for (int c = 0; c < geometry.cells(); ++c) {
                        line += " " + std::to_string(s.apply(sym, c));
                    }
                    out += line + "\n";
                }
            }
        } else if (list == "answers") {
            // Unlike the other lists this one follows the mode, so its first cells match those a
            // run in that mode starts from. The answers keep the order rootAnswers gives them.
            for (int c : cellsToRun(s, runs.mode, runs.classes)) {
                std::string line = std::to_string(c);
                for (int answer : rootAnswers(geometry, c)) line += " " + std::to_string(answer);
                out += line + "\n";
            }
        } else {
            return usageError("--list: expected reps, all, classes, answers or images, got '" +
                              list + "'");
        }
        return writeOut(out, "list") ? 0 : EXIT_USAGE;
    }

    std::vector<std::string> notes, errors;
    // Notes and errors are collected by readFolder and printed here. A refused folder produces no
    // table at all, so partial figures cannot be mistaken for a result.
    if (!readFolder(dir, runs, notes, errors)) {
        for (const auto& e : errors) std::cerr << "mbtheorem-report: " << e << "\n";
        std::cerr << "mbtheorem-report: refusing the folder " << dir << "\n";
        return EXIT_USAGE;
    }
    for (const auto& n : notes) std::cerr << "mbtheorem-report: " << n << "\n";

    const std::string table = formatTable(runs);
    // The table comes first, then the picture, then the page. A failed write stops the sequence
    // and hides the theorem's own status, since output the user asked for is missing.
    if (!writeOut(table, "table")) return EXIT_USAGE;
    if (!svgPath.empty() && !writeFile(svgPath, boardSvg(runs))) return EXIT_USAGE;
    // Uses the same table text as standard output, so page and terminal cannot disagree.
    if (!indexPath.empty() && !writeFile(indexPath, indexPage(runs, table))) return EXIT_USAGE;
    return theoremStatus(runs);
}
