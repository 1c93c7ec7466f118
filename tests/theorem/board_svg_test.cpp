// The theorem's picture on boards past 64 cells: one rect per cell inside the picture,
// named as cells are named (letters up to 26 columns, numbers beyond), every proof's arrow
// and every class's mark, the links to the proofs' pages.
#include "board_svg.h"

#include <gtest/gtest.h>

#include <cstdio>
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

// The pieces of `text` from each occurrence of `open` to the next `close` (included).
std::vector<std::string> pieces(const std::string& text, const std::string& open,
                                const std::string& close) {
    std::vector<std::string> out;
    for (std::size_t at = text.find(open); at != std::string::npos; at = text.find(open, at + 1)) {
        const std::size_t end = text.find(close, at);
        if (end == std::string::npos) break;
        out.push_back(text.substr(at, end + close.size() - at));
    }
    return out;
}

// The value of attribute `name` in the first tag of `tag`; "" when it has none.
std::string attr(const std::string& tag, const std::string& name) {
    const std::string key = " " + name + "=\"";
    const std::size_t at = tag.find(key);
    if (at == std::string::npos || at > tag.find('>')) return "";
    const std::size_t from = at + key.size();
    return tag.substr(from, tag.find('"', from) - from);
}

// The text between the last '>' before `close` and `close`.
std::string lastText(const std::string& piece, const std::string& close) {
    const std::size_t end = piece.rfind(close);
    const std::size_t from = piece.rfind('>', end) + 1;
    return piece.substr(from, end - from);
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
        const std::string head = svg.substr(svg.find("<svg "));
        const int width = std::stoi(attr(head, "width")), height = std::stoi(attr(head, "height"));

        const auto rects = pieces(svg, "<rect id=\"cell-", "</rect>");
        ASSERT_EQ(rects.size(), static_cast<std::size_t>(g.cells()));
        int proved = 0;
        const int x0 = std::stoi(attr(rects[0], "x")), y0 = std::stoi(attr(rects[0], "y"));
        for (int cell = 0; cell < g.cells(); ++cell) {
            const std::string& r = rects[static_cast<std::size_t>(cell)];
            char id[24];
            std::snprintf(id, sizeof id, "cell-%02d", cell);
            EXPECT_EQ(attr(r, "id"), id);
            EXPECT_EQ(attr(r, "data-cell"), std::to_string(cell));
            const int x = std::stoi(attr(r, "x")), y = std::stoi(attr(r, "y"));
            const int side = std::stoi(attr(r, "width"));
            EXPECT_EQ(attr(r, "height"), attr(r, "width"));
            EXPECT_EQ(x, x0 + side * g.colOf(cell));
            EXPECT_EQ(y, y0 + side * g.rowOf(cell));
            EXPECT_LE(x + side, width);
            EXPECT_LE(y + side, height);
            const std::string title = lastText(r, "</title>");
            EXPECT_EQ(
                title.rfind(board::cellName(g, cell) + " (cell " + std::to_string(cell) + "): ", 0),
                0u)
                << title;
            const bool ownClass = runs.symmetry.classOf(cell) == runs.symmetry.classOf(c.unproved);
            const std::string kind = attr(r, "data-kind");
            EXPECT_EQ(kind, ownClass ? "not-proved"
                            : runs.symmetry.classOfCell(cell).representative == cell
                                ? "own-proof"
                                : "by-symmetry");
            proved += kind == "own-proof";
        }
        EXPECT_EQ(lastText(rects.back(), "</title>").rfind(c.lastName + " ", 0), 0u);
        // Every own proof links to its page, draws its answer, named as the board names it.
        EXPECT_EQ(pieces(svg, "<a href=\"cell-", ".html\"").size(),
                  static_cast<std::size_t>(proved));
        const auto arrows = pieces(svg, "<g data-cell=\"", "</g>");
        ASSERT_EQ(arrows.size(), static_cast<std::size_t>(proved));
        for (const std::string& a : arrows) {
            const int cell = std::stoi(attr(a, "data-cell")),
                      answer = std::stoi(attr(a, "data-answer"));
            EXPECT_EQ(answer, rootAnswers(g, cell).front());
            EXPECT_EQ(lastText(a, "</text>"), board::cellName(g, answer));
        }
        EXPECT_EQ(pieces(svg, "<circle data-cell=", "/>").size(), runs.symmetry.classes().size());
        // The coordinates: a letter or a number per column, a number per row.
        const auto coordinates =
            svg.substr(svg.find("<g id=\"coordinates\""),
                       svg.find("<g id=\"cells\"") - svg.find("<g id=\"coordinates\""));
        std::vector<std::string> labels;
        for (const std::string& t : pieces(coordinates, "<text ", "</text>"))
            labels.push_back(lastText(t, "</text>"));
        ASSERT_EQ(labels.size(), static_cast<std::size_t>(c.cols + c.rows));
        for (int col = 0; col < c.cols; ++col) {
            EXPECT_EQ(
                labels[static_cast<std::size_t>(col)],
                c.cols > 26 ? std::to_string(col) : std::string(1, static_cast<char>('a' + col)));
        }
        EXPECT_EQ(labels.back(), std::to_string(c.rows));
    }
}

// A Maker win (every search finished without a Breaker win) is marked apart from a cell
// whose searches ran out of time; a proof whose run started from the cell alone shows the
// answer its prover named, and one that names none shows no arrow.
TEST(BoardSvg, MakerWinsTimeOutsAndNamedAnswers) {
    const board::Geometry g = makeBoard(5, 5, 4);
    TheoremRuns runs(g);
    runs.strategy = Strategy::Search;
    const auto& classes = runs.symmetry.classes();
    ASSERT_GE(classes.size(), 4u);
    for (int k = 0; k < 4; ++k) runs.classes.push_back(k);
    auto add = [&](int k, bool breaker, bool timedout, int answer) {
        AnswerRun run;
        run.report.f = classes[static_cast<std::size_t>(k)].representative;
        run.report.breaker = breaker;
        run.report.timedout = timedout;
        run.report.calls = 500;
        run.report.nodes = breaker ? 40 : 0;
        run.report.answer = answer;
        runs.cells[static_cast<std::size_t>(run.report.f)].runs.push_back(run);
        return run.report.f;
    };
    const int named = add(0, true, false, 7);
    const int unnamed = add(1, true, false, -1);
    const int maker = add(2, false, false, -1);
    const int cut = add(3, false, true, -1);
    const std::string svg = boardSvg(runs);
    auto kindOf = [&](int cell) {
        const auto rects = pieces(svg, "<rect id=\"cell-", "</rect>");
        return attr(rects.at(static_cast<std::size_t>(cell)), "data-kind");
    };
    EXPECT_EQ(kindOf(named), "own-proof");
    EXPECT_EQ(kindOf(unnamed), "own-proof");
    EXPECT_EQ(kindOf(maker), "maker-wins");
    EXPECT_EQ(kindOf(cut), "not-proved");
    for (int member : classes[2].members) EXPECT_EQ(kindOf(member), "maker-wins") << member;
    const auto arrows = pieces(svg, "<g data-cell=\"", "</g>");
    ASSERT_EQ(arrows.size(), 1u);
    EXPECT_EQ(attr(arrows[0], "data-cell"), std::to_string(named));
    EXPECT_EQ(attr(arrows[0], "data-answer"), "7");
    EXPECT_NE(svg.find("Maker wins: searched to the end, no Breaker win"), std::string::npos);
    EXPECT_NE(svg.find("not proved (the figure: calls its runs spent)"), std::string::npos);
    EXPECT_NE(svg.find("Maker wins (no Breaker win, searched to the end in 500 calls)"),
              std::string::npos);
}

}  // namespace
