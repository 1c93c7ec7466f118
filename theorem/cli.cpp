#include "cli.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "board_svg.h"
#include "runreport.h"
#include "summary.h"
#include "symmetry.h"

namespace {

const char* USAGE =
    "usage: mbtheorem-report --list reps|all|classes [--classes CELLS]\n"
    "       mbtheorem-report [--mode reps|all|race] [--classes CELLS] [--svg FILE] DIR\n"
    "CELLS is a comma-separated list of cells 0..48, each naming its class of symmetric\n"
    "first cells; without it, all ten classes.\n";

int usageError(const std::string& message) {
    std::cerr << "mbtheorem-report: " << message << "\n" << USAGE;
    return EXIT_USAGE;
}

// "24,9" -> the class indices of cells 24 and 9, ascending, without repeats.
bool parseClasses(const std::string& text, std::vector<int>& classes, std::string& error) {
    std::set<int> chosen;
    std::stringstream in(text);
    std::string item;
    if (text.empty() || text.back() == ',') {
        error = "--classes: expected cells separated by commas, got '" + text + "'";
        return false;
    }
    while (std::getline(in, item, ',')) {
        const bool digits = !item.empty() && item.size() <= 2 &&
                            item.find_first_not_of("0123456789") == std::string::npos;
        if (!digits || std::stoi(item) >= BOARD_CELLS) {
            error = "--classes: '" + item + "' is not a cell 0..48";
            return false;
        }
        chosen.insert(classIndexOf(std::stoi(item)));
    }
    classes.assign(chosen.begin(), chosen.end());
    return true;
}

std::vector<int> allClasses() {
    std::vector<int> v;
    for (int i = 0; i < static_cast<int>(cellClasses().size()); ++i) v.push_back(i);
    return v;
}

std::string reportPath(const std::string& dir, int cell) {
    char name[32];
    std::snprintf(name, sizeof name, "cell-%02d.json", cell);
    return dir + "/" + name;
}

// Reads one report file; a file that is not there is no error (the run left none).
// A file that cannot be read or is malformed is: false, with the message.
bool readReport(const std::string& path, int cell, std::optional<RunReport>& out,
                std::string& error) {
    std::error_code ec;
    const auto status = std::filesystem::status(path, ec);
    if (status.type() == std::filesystem::file_type::not_found) {
        out.reset();
        return true;
    }
    if (ec || !std::filesystem::is_regular_file(status)) {
        error = path + ": not a readable file";
        return false;
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = path + ": cannot be opened";
        return false;
    }
    // A report line is about 250 bytes; anything much longer is not one.
    constexpr std::size_t LIMIT = 4096;
    std::string text(LIMIT + 1, '\0');
    in.read(&text[0], static_cast<std::streamsize>(text.size()));
    if (in.bad()) {
        error = path + ": cannot be read";
        return false;
    }
    text.resize(static_cast<std::size_t>(in.gcount()));
    if (text.size() > LIMIT) {
        error = path + ": longer than a report line can be";
        return false;
    }
    if (text.empty()) {
        error = path + ": empty";
        return false;
    }
    RunReport r;
    std::string why;
    if (!parseRunReport(text, r, why)) {
        error = path + ": not a report line of mbsearch: " + why;
        return false;
    }
    if (r.f != cell) {
        error =
            path + ": reports first cell " + std::to_string(r.f) + ", not " + std::to_string(cell);
        return false;
    }
    out = r;
    return true;
}

}  // namespace

int reportMain(int argc, const char* const* argv) {
    std::string list, mode = "reps", classesText, svgPath, dir;
    bool haveClasses = false, haveDir = false;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        auto value = [&](std::string& target) {
            if (i + 1 >= argc) return false;
            target = argv[++i];
            return true;
        };
        if (a == "--list") {
            if (!value(list)) return usageError("--list needs reps, all or classes");
        } else if (a == "--mode") {
            if (!value(mode)) return usageError("--mode needs reps, all or race");
        } else if (a == "--classes") {
            if (!value(classesText)) return usageError("--classes needs a list of cells");
            haveClasses = true;
        } else if (a == "--svg") {
            if (!value(svgPath) || svgPath.empty()) return usageError("--svg needs a file name");
        } else if (a == "--help" || a == "-h") {
            std::cout << USAGE;
            return 0;
        } else if (!a.empty() && a[0] == '-') {
            return usageError("unknown option '" + a + "'");
        } else if (haveDir) {
            return usageError("more than one folder given");
        } else {
            dir = a;
            haveDir = true;
        }
    }

    std::vector<int> classes = allClasses();
    std::string error;
    if (haveClasses && !parseClasses(classesText, classes, error)) return usageError(error);

    if (!list.empty()) {
        if (haveDir || !svgPath.empty()) return usageError("--list takes no folder and no --svg");
        std::string out;
        if (list == "reps" || list == "all") {
            for (int c :
                 cellsToRun(list == "reps" ? Mode::Representatives : Mode::AllCells, classes)) {
                out += std::to_string(c) + "\n";
            }
        } else if (list == "classes") {
            for (int k : classes) {
                std::string line;
                for (int c : cellClasses()[k].members) {
                    line += (line.empty() ? "" : " ") + std::to_string(c);
                }
                out += line + "\n";
            }
        } else {
            return usageError("--list: expected reps, all or classes, got '" + list + "'");
        }
        std::cout << out << std::flush;
        if (!std::cout) {
            std::cerr << "mbtheorem-report: cannot write the list\n";
            return EXIT_USAGE;
        }
        return 0;
    }

    TheoremRuns runs;
    if (mode == "reps") {
        runs.mode = Mode::Representatives;
    } else if (mode == "all") {
        runs.mode = Mode::AllCells;
    } else if (mode == "race") {
        runs.mode = Mode::Race;
    } else {
        return usageError("--mode: expected reps, all or race, got '" + mode + "'");
    }
    if (!haveDir || dir.empty()) return usageError("no folder of reports given");
    runs.classes = classes;

    bool bad = false;
    for (int cell : cellsToRun(runs.mode, classes)) {
        const std::string path = reportPath(dir, cell);
        if (!readReport(path, cell, runs.runs[cell], error)) {
            std::cerr << "mbtheorem-report: " << error << "\n";
            bad = true;
        } else if (!runs.runs[cell] && runs.mode != Mode::Race) {
            std::cerr << "mbtheorem-report: " << path << ": missing: the run left no report\n";
        }
    }
    if (bad) {
        std::cerr << "mbtheorem-report: refusing the folder " << dir << "\n";
        return EXIT_USAGE;
    }

    std::cout << formatTable(runs) << std::flush;
    if (!std::cout) {
        std::cerr << "mbtheorem-report: cannot write the table\n";
        return EXIT_USAGE;
    }
    if (!svgPath.empty()) {
        std::ofstream svg(svgPath, std::ios::binary | std::ios::trunc);
        svg << boardSvg(runs);
        svg.close();
        if (!svg) {
            std::cerr << "mbtheorem-report: cannot write " << svgPath << "\n";
            return EXIT_USAGE;
        }
    }
    return allProved(runs) ? 0 : EXIT_NOT_PROVED;
}
