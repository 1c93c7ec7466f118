// The theorem's picture on boards past 64 cells: one rect per cell inside the picture,
// named as cells are named (letters up to 26 columns, numbers beyond), every proof's arrow
// and every class's mark, the links to the proofs' pages.
#include "board_svg.h"

#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "answers.h"
#include "cells.h"

namespace {

board::Geometry makeBoard(int rows, int cols, int k) {
    board::Geometry g;
    std::string error;
    EXPECT_TRUE(board::makeGeometry(rows, cols, k, g, error)) << error;
    return g;
}

// Every class chosen; each representative proved by one search (its first answer, nodes
// growing with the cell), but the class of `unproved`, whose run ran out of time.
TheoremRuns provedRuns(const board::Geometry& g, int unproved) {
    TheoremRuns runs(g);
    for (int k = 0; k < static_cast<int>(runs.symmetry.classes().size()); ++k) {
        runs.classes.push_back(k);
        const int rep = runs.symmetry.classes()[static_cast<std::size_t>(k)].representative;
        AnswerRun run;
        run.report.f = rep;
        run.report.calls = 1000 + rep;
        if (runs.symmetry.classOf(unproved) == k) {
            run.report.timedout = true;
        } else {
            run.report.breaker = true;
            run.report.g = rootAnswers(g, rep).front();
            run.report.nodes = 10 + 40 * rep;
        }
        runs.cells[static_cast<std::size_t>(rep)].runs.push_back(run);
    }
    return runs;
}

std::vector<std::smatch> all(const std::string& text, const std::regex& re) {
    std::vector<std::smatch> out;
    for (auto it = std::sregex_iterator(text.begin(), text.end(), re); it != std::sregex_iterator();
         ++it) {
        out.push_back(*it);
    }
    return out;
}

TEST(BoardSvg, BoardsPast64Cells) {
    struct Case {
        int rows, cols, k;
        int unproved;
        std::string lastName;  // the name of the last cell
    };
    const Case cases[] = {
        {16, 16, 5, 17, "p16"}, {15, 15, 5, 0, "o15"}, {3, 30, 5, 1, "89"}, {9, 9, 4, 40, "i9"}};
    for (const Case& c : cases) {
        const board::Geometry g = makeBoard(c.rows, c.cols, c.k);
        SCOPED_TRACE(g.name());
        const TheoremRuns runs = provedRuns(g, c.unproved);
        const std::string svg = boardSvg(runs, true);
        std::smatch size;
        ASSERT_TRUE(std::regex_search(svg, size,
                                      std::regex("<svg [^>]*width=\"(\\d+)\" height=\"(\\d+)\"")));
        const int width = std::stoi(size[1]), height = std::stoi(size[2]);

        const auto rects = all(
            svg,
            std::regex("<rect id=\"cell-(\\d+)\" data-cell=\"(\\d+)\" data-kind=\"([a-z-]+)\"[^>]* "
                       "x=\"(\\d+)\" y=\"(\\d+)\" width=\"(\\d+)\" "
                       "height=\"(\\d+)\"[^>]*><title>([^<]*)</title>"));
        ASSERT_EQ(rects.size(), static_cast<std::size_t>(g.cells()));
        int proved = 0;
        for (int cell = 0; cell < g.cells(); ++cell) {
            const std::smatch& r = rects[static_cast<std::size_t>(cell)];
            EXPECT_EQ(std::stoi(r[1]), cell);
            EXPECT_EQ(std::stoi(r[2]), cell);
            const int x = std::stoi(r[4]), y = std::stoi(r[5]), side = std::stoi(r[6]);
            EXPECT_EQ(x, std::stoi(rects[0][4]) + side * g.colOf(cell));
            EXPECT_EQ(y, std::stoi(rects[0][5]) + side * g.rowOf(cell));
            EXPECT_LE(x + side, width);
            EXPECT_LE(y + side, height);
            EXPECT_EQ(r[8].str().rfind(
                          board::cellName(g, cell) + " (cell " + std::to_string(cell) + "): ", 0),
                      0u)
                << r[8];
            const bool ownClass = runs.symmetry.classOf(cell) == runs.symmetry.classOf(c.unproved);
            const std::string kind = r[3];
            EXPECT_EQ(kind, ownClass ? "not-proved"
                            : runs.symmetry.classOfCell(cell).representative == cell
                                ? "own-proof"
                                : "by-symmetry");
            proved += kind == "own-proof";
        }
        EXPECT_EQ(rects.back()[8].str().rfind(c.lastName + " ", 0), 0u);
        // Every own proof links to its page, draws its answer, named as the board names it.
        const auto links = all(svg, std::regex("<a href=\"cell-(\\d+)\\.html\""));
        EXPECT_EQ(links.size(), static_cast<std::size_t>(proved));
        const auto arrows = all(
            svg, std::regex("<g data-cell=\"(\\d+)\" "
                            "data-answer=\"(\\d+)\">.*?font-weight=\"bold\">([^<]*)</text></g>"));
        ASSERT_EQ(arrows.size(), static_cast<std::size_t>(proved));
        for (const std::smatch& a : arrows) {
            const int cell = std::stoi(a[1]), answer = std::stoi(a[2]);
            EXPECT_EQ(answer, rootAnswers(g, cell).front());
            EXPECT_EQ(a[3], board::cellName(g, answer));
        }
        EXPECT_EQ(all(svg, std::regex("<circle data-cell=")).size(),
                  runs.symmetry.classes().size());
        // The coordinates: a letter or a number per column, a number per row.
        const auto coordinates =
            svg.substr(svg.find("<g id=\"coordinates\""),
                       svg.find("<g id=\"cells\"") - svg.find("<g id=\"coordinates\""));
        const auto labels = all(coordinates, std::regex(">([^<]+)</text>"));
        ASSERT_EQ(labels.size(), static_cast<std::size_t>(c.cols + c.rows));
        for (int col = 0; col < c.cols; ++col) {
            EXPECT_EQ(
                labels[static_cast<std::size_t>(col)][1],
                c.cols > 26 ? std::to_string(col) : std::string(1, static_cast<char>('a' + col)));
        }
        EXPECT_EQ(labels.back()[1], std::to_string(c.rows));
    }
}

}  // namespace
