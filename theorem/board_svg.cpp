/*
 * Turns the outcome of a set of proof runs into one SVG string, built by appending to it.
 * shadeCells first boils the runs down to one CellShade per cell; boardSvg then draws from those
 * shades, with positions from Layout and colours from Scale, rampAt and hex in that order. It
 * passes over the shades once before drawing, because the colour scale and the choice of keys
 * depend on the whole board. Elements are written back to front, since SVG paints later ones over
 * earlier ones: cells, labels, arrows, representative dots, then scale and keys.
 */
#include "board_svg.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "cells.h"

namespace {

// The layout of one board: the cell size shrinks on wide boards so the picture stays
// about the size of the 7x7 one, but not below 40 px up to 30 cells a side (16x16 is 640
// px wide, a strip of 30 1200 px) where the figures would no longer fit, nor below 28.
struct Layout {
    // In pixels, with the origin at the picture's top left corner. Integers keep the edges of the
    // cells on whole pixels, so neighbouring borders fall on the same line.
    int cellPx, boardX, boardY, boardW, boardH, barX, width, height;
    int cols;
    // The assignments build on one another: cellPx gives boardW, boardW gives barX and barX gives
    // width, so their order matters.
    explicit Layout(const board::Geometry& g) : cols(g.cols) {
        const int side = std::max(g.rows, g.cols);
        // With 7 cells a side 448 / 7 = 64 wins; with 16 the clamp gives 28 and the second term
        // 40, so 40; with 40 cells it is 28 against 30, so 30; with 50 it is 28 against 24, so 28.
        cellPx = std::max(std::clamp(448 / side, 28, 64), std::min(40, 1200 / side));
        boardX = 48;
        boardY = 96;
        boardW = g.cols * cellPx;
        boardH = g.rows * cellPx;
        barX = boardX + boardW + 32;
        // The 20 is the width of the scale's bar and the 104 leaves room for its ticks and
        // figures. On 7x7 that makes 528 + 124 = 652, so the floor of 680 decides.
        width = std::max(barX + 20 + 104, 680);  // the title's width
        // The floor of 200 keeps the scale readable beside a flat board. boardSvg repeats it for
        // the bar's height and for the top of the keys; the three have to change together, or the
        // keys run into the bar.
        height = boardY + std::max(boardH, 200) + 120;
    }
    // Cells are numbered row by row from the top left. On 7x7 cell 24 has column 24 % 7 = 3 and
    // row 24 / 7 = 3, hence x = 48 + 3 * 64 = 240 and y = 96 + 3 * 64 = 288.
    int x(int cell) const { return boardX + (cell % cols) * cellPx; }
    int y(int cell) const { return boardY + (cell / cols) * cellPx; }
    // Dividing by 2.0 keeps the half pixel of an odd cell size: 49 px gives 24.5 and not 24.
    double cx(int cell) const { return x(cell) + cellPx / 2.0; }
    double cy(int cell) const { return y(cell) + cellPx / 2.0; }
};

// Channels run from 0 to 255 and stay fractional while colours are mixed; hex does the rounding.
struct Rgb {
    double r, g, b;
};

// A light-to-dark ramp (yellow, green, blue), evenly spaced: small proofs light, big dark.
const Rgb RAMP[] = {{255, 255, 204}, {199, 233, 180}, {127, 205, 187}, {65, 182, 196},
                    {29, 145, 192},  {34, 94, 168},   {12, 44, 132}};
// Taken from the array, so that a stop added to RAMP reaches both rampAt and the legend's
// gradient.
constexpr int RAMP_STOPS = sizeof RAMP / sizeof RAMP[0];

// The buffer holds exactly '#', six digits and the terminating zero, so channels must lie in 0 to
// 255. Mixing two stops of RAMP keeps them there.
std::string hex(const Rgb& c) {
    char buf[8];
    std::snprintf(buf, sizeof buf, "#%02x%02x%02x", static_cast<int>(std::lround(c.r)),
                  static_cast<int>(std::lround(c.g)), static_cast<int>(std::lround(c.b)));
    return buf;
}

// Maps a position from 0 to 1 onto the ramp by mixing the two stops around it. With seven stops
// 0.5 becomes 3.0, exactly the fourth stop; 0.3 becomes 1.8, four fifths of the way from the
// second stop to the third.
Rgb rampAt(double t) {
    t = std::clamp(t, 0.0, 1.0) * (RAMP_STOPS - 1);
    // At t = 1 the scaled value is 6 and has no stop after it. Capping i at 5 keeps b inside the
    // array, and u = 1 then yields the last stop itself.
    const int i = std::min(static_cast<int>(t), RAMP_STOPS - 2);
    const double u = t - i;
    const Rgb &a = RAMP[i], &b = RAMP[i + 1];
    return {a.r + (b.r - a.r) * u, a.g + (b.g - a.g) * u, a.b + (b.b - a.b) * u};
}

// 950, 6.4k, 381k, 1.2M
std::string compact(std::int64_t n) {
    char buf[32];
    const double v = static_cast<double>(n);
    // The branch is chosen by the exact count and the rounding comes after it. Below 10000 one
    // decimal is kept, as a whole number of thousands would hide much of the difference between
    // small proofs: 6400 gives 6.4k, while 12345 gives 12k.
    if (n < 1000) {
        std::snprintf(buf, sizeof buf, "%lld", static_cast<long long>(n));
    } else if (n < 10000) {
        std::snprintf(buf, sizeof buf, "%.1fk", v / 1e3);
    } else if (n < 1000000) {
        std::snprintf(buf, sizeof buf, "%.0fk", v / 1e3);
    } else {
        std::snprintf(buf, sizeof buf, "%.1fM", v / 1e6);
    }
    return buf;
}

// Position on the scale: whole decades around the values shown, at least one, so that a
// single proof or a few close ones sit where their size is and not at an end.
struct Scale {
    double lo = 0, hi = 1;  // decimal logarithms of the ends
    // Proofs of 950 and 6400 nodes give lo = 2 and hi = 4, a scale from 100 to 10000. Counts are
    // raised to at least 1 first, because the logarithm of 0 is not finite; with no proofs at all,
    // (0, 0) gives the scale 1 to 10.
    Scale(std::int64_t least, std::int64_t most) {
        lo = std::floor(std::log10(static_cast<double>(std::max<std::int64_t>(least, 1))));
        hi = std::ceil(std::log10(static_cast<double>(std::max<std::int64_t>(most, 1))));
        // Least and most being the same power of ten would give an empty range, and at() would
        // divide by zero. For 1000 alone the scale becomes 1000 to 10000.
        if (hi <= lo) hi = lo + 1;
    }
    // 0 at the bottom, 1 at the top. On the scale from 100 to 10000 a proof of 1000 nodes sits at
    // (3 - 2) / 2 = 0.5.
    double at(std::int64_t v) const {
        return (std::log10(static_cast<double>(std::max<std::int64_t>(v, 1))) - lo) / (hi - lo);
    }
    // Rounded and not truncated, since pow may return a value slightly below the power of ten it
    // stands for.
    std::int64_t bottom() const {
        return static_cast<std::int64_t>(std::llround(std::pow(10, lo)));
    }
    std::int64_t top() const { return static_cast<std::int64_t>(std::llround(std::pow(10, hi))); }
};

// These strings become the data-kind attribute of the cells, so a script or style that selects
// cells by kind depends on their spelling. The switch has no default, which lets a compiler warn
// when a new kind lacks a name.
const char* kindName(ShadeKind k) {
    switch (k) {
        case ShadeKind::OwnProof:
            return "own-proof";
        case ShadeKind::BySymmetry:
            return "by-symmetry";
        case ShadeKind::NotProved:
            return "not-proved";
        case ShadeKind::NotRun:
            return "not-run";
        case ShadeKind::MakerWins:
            return "maker-wins";
    }
    return "?";
}

// What was run (first line) and how Breaker's answers were chosen (second line).
std::pair<std::string, std::string> modeLines(const TheoremRuns& runs) {
    // Compares counts only, which is enough as long as runs.classes holds no class twice.
    const bool whole = runs.classes.size() == runs.symmetry.classes().size();
    std::string line, how;
    switch (runs.mode) {
        case Mode::Representatives:
            line = "One first cell per class; the other cells by symmetry.";
            break;
        case Mode::AllCells:
            line = whole ? "Every first cell run on its own."
                         : "Every cell of the chosen classes run on its own.";
            break;
        case Mode::Race:
            line = "Race: the first proof in each class stopped the others.";
            break;
    }
    switch (runs.strategy) {
        case Strategy::Race:
            how = "Breaker's answers raced; the arrow points to the one that proved first.";
            break;
        case Strategy::Search:
            how = "The search chose Breaker's answers; the arrow points to its first.";
            break;
        case Strategy::Portfolio:
            how = "Breaker's answers tried by the portfolio; the arrow points to the winner.";
            break;
        case Strategy::Split:
            // As short as the other strategies' lines: the picture is no wider than the board
            // and its scale, and a longer line runs past its edge.
            how = "Split into jobs, stitched into one proof; the arrow points to Breaker's answer.";
            break;
    }
    return {line, how};
}

// One decimal for coordinates that can be fractional; whole pixel values go through std::to_string
// instead.
std::string num(double v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.1f", v);
    return buf;
}

// Padded to at least two digits: cell 7 gives cell-07 and cell 100 gives cell-100. boardSvg uses
// it both for the rect's id and for the name of the page it links to.
std::string cellId(int cell) {
    char id[32];
    std::snprintf(id, sizeof id, "cell-%02d", cell);
    return id;
}

// Tells the kinds that take a colour from the scale. A Maker win may carry a node count too, but
// that is the size of a different sort of proof and is kept off the scale.
bool shaded(ShadeKind k) {
    return k == ShadeKind::OwnProof || k == ShadeKind::BySymmetry;
}

}  // namespace

// Works class by class, and within a class cell by cell. Cells of classes that were not chosen are
// left untouched and so keep the default kind, NotRun. The tests are ordered: a cell's own proof
// comes before anything its class can lend it.
std::vector<CellShade> shadeCells(const TheoremRuns& runs) {
    std::vector<CellShade> shades(runs.cells.size());
    for (int k : runs.classes) {
        const ClassOutcome o = judgeClass(runs, k);
        // The proof the class lends to members without one of their own. It stays null where the
        // class names no smallest cell, so it is read only in the branch of a proved class.
        const RunReport* best = o.smallest >= 0 ? judgeCell(runs, o.smallest).proof : nullptr;
        for (int cell : runs.symmetry.classes()[k].members) {
            CellShade& s = shades[cell];
            const CellOutcome c = judgeCell(runs, cell);
            if (c.verdict == CellVerdict::Proved) {
                // Certified, the size of the certificate the checker read; otherwise the
                // run's own count.
                const auto& check = runs.cells[cell].check;
                const std::int64_t nodes =
                    runs.certify && check && check->valid ? check->nodes : c.proof->nodes;
                // The answer the run started from, else the one its prover named.
                const int answer = c.proof->g >= 0 ? c.proof->g : c.proof->answer;
                // The values follow the order of CellShade's fields: kind, nodes, calls, source,
                // answer. The fields left out return to their defaults, so left is -1 here.
                s = {ShadeKind::OwnProof, nodes, c.proof->calls, cell, answer};
            } else if (o.verdict == ClassVerdict::Proved) {
                // Certificate and calls are those of the lending cell, not of the cell being
                // shaded.
                const auto& check = runs.cells[o.smallest].check;
                const std::int64_t nodes =
                    runs.certify && check && check->valid ? check->nodes : best->nodes;
                // No answer is given, because the lender's answer belongs to its own first cell
                // and would have to be mapped by the symmetry to hold here.
                s = {ShadeKind::BySymmetry, nodes, best->calls, o.smallest, -1};
            } else if (o.verdict == ClassVerdict::Refuted) {
                // The certified mark comes from the class, the node count from the cell's own
                // certificate. A member whose class was certified through another cell is
                // therefore marked certified with 0 nodes, and the tooltip then leaves the count
                // out.
                s = {ShadeKind::MakerWins, 0, c.callsSpent, -1, -1};
                s.certified = o.makerCertified;
                if (c.makerCertified) s.nodes = runs.cells[cell].check->nodes;
            } else {
                s = {ShadeKind::NotProved, 0, c.callsSpent, -1, -1};
                // A split is run on the representative alone: every member shows how far
                // its class's split got.
                const int rep = runs.symmetry.classes()[k].representative;
                const auto& split = runs.cells[rep].split;
                // A split that did prove its position is left out, as its frontier says nothing
                // about why this cell is unproved. For the others the split's calls replace those
                // of the member's own runs.
                if (runs.strategy == Strategy::Split && split &&
                    split->status != SplitSummary::Status::Proved) {
                    s.calls = split->calls;
                    s.left = split->frontier;
                    s.givenUp = split->status == SplitSummary::Status::Failed;
                }
            }
        }
    }
    return shades;
}

// The SVG is written by hand, so text placed in it must already be valid markup. That is why the
// multiplication sign and the tick are character references.
std::string boardSvg(const TheoremRuns& runs, bool links) {
    const board::Geometry& g = runs.symmetry.geometry();
    const Layout L(g);
    const auto shades = shadeCells(runs);
    std::int64_t lo = 0, hi = 0;
    // Indexed by the number of the ShadeKind, so its length must match the count of enumerators; a
    // new kind needs a new slot.
    bool present[5] = {false, false, false, false, false};
    bool arrows = false, makerCertified = false;
    for (const CellShade& s : shades) {
        makerCertified = makerCertified || (s.kind == ShadeKind::MakerWins && s.certified);
        present[static_cast<int>(s.kind)] = true;
        arrows = arrows || (s.kind == ShadeKind::OwnProof && s.answer >= 0);
        if (!shaded(s.kind)) continue;
        // 0 means that no proof has been seen yet. Without that test the minimum would stay at its
        // starting value.
        lo = lo == 0 ? s.nodes : std::min(lo, s.nodes);
        hi = std::max(hi, s.nodes);
    }
    const Scale scale(lo, hi);
    const std::string title = "Breaker's wins at " + inARow(g.k) + " on " + std::to_string(g.rows) +
                              "&#215;" + std::to_string(g.cols);

    std::string o;
    o += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    o += "<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:xlink=\"http://www.w3.org/1999/xlink\" "
         "width=\"" +
         std::to_string(L.width) + "\" height=\"" + std::to_string(L.height) + "\" viewBox=\"0 0 " +
         std::to_string(L.width) + " " + std::to_string(L.height) +
         "\" font-family=\"sans-serif\">\n";
    o += "<title>" + title + ": proof nodes by Maker's first cell</title>\n";
    // The gradient runs from y = 1 up to y = 0, which puts the light end at the bottom of the bar,
    // where Scale::at is 0.
    o += "<defs>\n<linearGradient id=\"scale\" x1=\"0\" y1=\"1\" x2=\"0\" y2=\"0\">\n";
    // Evenly spaced stops, 0.0%, 16.7% and so on to 100.0%. The viewer mixes linearly between them
    // as rampAt does, so the bar shows the same colours as the cells.
    for (int i = 0; i < RAMP_STOPS; ++i) {
        o += "<stop offset=\"" + num(100.0 * i / (RAMP_STOPS - 1)) + "%\" stop-color=\"" +
             hex(RAMP[i]) + "\"/>\n";
    }
    o += "</linearGradient>\n";
    // The tile is measured in user space and not per shape, so the stripes keep one width and run
    // on through neighbouring cells.
    o += "<pattern id=\"none\" width=\"8\" height=\"8\" patternUnits=\"userSpaceOnUse\">"
         "<rect width=\"8\" height=\"8\" fill=\"#e6e6e6\"/>"
         "<path d=\"M0,8 L8,0\" stroke=\"#b03030\" stroke-width=\"1.5\"/></pattern>\n";
    o += "<pattern id=\"maker\" width=\"8\" height=\"8\" patternUnits=\"userSpaceOnUse\">"
         "<rect width=\"8\" height=\"8\" fill=\"#f6d5d0\"/>"
         "<circle cx=\"4\" cy=\"4\" r=\"1.4\" fill=\"#b03030\"/></pattern>\n";
    // refX = 9 puts the line's end just behind the arrow's tip, and orient turns the head along
    // the line. The marker scales with the stroke: 6 times 1.5 makes 9 px.
    o += "<marker id=\"head\" viewBox=\"0 0 10 10\" refX=\"9\" refY=\"5\" markerWidth=\"6\" "
         "markerHeight=\"6\" orient=\"auto-start-reverse\"><path d=\"M0,0 L10,5 L0,10 z\" "
         "fill=\"#c0392b\"/></marker>\n";
    o += "</defs>\n";
    o += "<rect width=\"100%\" height=\"100%\" fill=\"#ffffff\"/>\n";
    o += "<text x=\"" + std::to_string(L.boardX) +
         "\" y=\"30\" font-size=\"18\" "
         "font-weight=\"bold\">" +
         title + ": nodes of each proof</text>\n";
    const auto lines = modeLines(runs);
    o += "<text x=\"" + std::to_string(L.boardX) + "\" y=\"50\" font-size=\"13\">" + lines.first +
         "</text>\n";
    o += "<text x=\"" + std::to_string(L.boardX) + "\" y=\"67\" font-size=\"13\">" + lines.second +
         "</text>\n";

    // Column letters above the board, row numbers left of it, as cells are named.
    o += "<g id=\"coordinates\" font-size=\"13\" fill=\"#444444\" text-anchor=\"middle\">\n";
    for (int c = 0; c < g.cols; ++c) {
        const std::string name = board::cellName(g, c);
        // One letter cannot tell more than 26 columns apart, so wider boards get the column's
        // index, counted from 0. Cells 0 to cols - 1 form the top row, which is why c serves as a
        // cell number here.
        const std::string letter = g.cols > 26 ? std::to_string(c) : name.substr(0, 1);
        o += "<text x=\"" + num(L.cx(c)) + "\" y=\"" + std::to_string(L.boardY - 8) + "\">" +
             letter + "</text>\n";
    }
    for (int r = 0; r < g.rows; ++r) {
        o += "<text x=\"" + std::to_string(L.boardX - 16) + "\" y=\"" + num(L.cy(r * g.cols) + 5) +
             "\">" + std::to_string(r + 1) + "</text>\n";
    }
    o += "</g>\n";

    o += "<g id=\"cells\" stroke=\"#555555\" stroke-width=\"1\">\n";
    for (int cell = 0; cell < g.cells(); ++cell) {
        const CellShade& s = shades[cell];
        std::string fill = "#ffffff", extra;
        if (shaded(s.kind)) {
            fill = hex(rampAt(scale.at(s.nodes)));
        } else if (s.kind == ShadeKind::NotProved) {
            fill = "url(#none)";
        } else if (s.kind == ShadeKind::MakerWins) {
            fill = "url(#maker)";
        }
        if (s.kind == ShadeKind::BySymmetry) extra = " stroke-dasharray=\"4 3\"";
        // The data attributes carry the plain figures, while the labels drawn later shorten them.
        // data-left is written only for a split's frontier, where left is no longer -1; a frontier
        // of 0 is still written.
        std::string rect =
            "<rect id=\"" + cellId(cell) + "\" data-cell=\"" + std::to_string(cell) +
            "\" data-kind=\"" + kindName(s.kind) + "\" data-nodes=\"" + std::to_string(s.nodes) +
            "\" data-calls=\"" + std::to_string(s.calls) + "\"" +
            (s.left >= 0 ? " data-left=\"" + std::to_string(s.left) + "\"" : std::string()) +
            " x=\"" + std::to_string(L.x(cell)) + "\" y=\"" + std::to_string(L.y(cell)) +
            "\" width=\"" + std::to_string(L.cellPx) + "\" height=\"" + std::to_string(L.cellPx) +
            "\" fill=\"" + fill + "\"" + extra + "><title>" + board::cellName(g, cell) + " (cell " +
            std::to_string(cell) + "): ";
        // The rest of the tooltip, with full counts. The title element opened above is closed
        // after the switch, so a new case has to add plain text.
        switch (s.kind) {
            case ShadeKind::OwnProof:
                rect +=
                    std::to_string(s.nodes) + " proof nodes, " + std::to_string(s.calls) + " calls";
                if (s.answer >= 0) rect += ", Breaker answers " + answerText(g, s.answer);
                break;
            case ShadeKind::BySymmetry:
                rect += "by symmetry from cell " + std::to_string(s.source) + ", " +
                        std::to_string(s.nodes) + " proof nodes";
                break;
            case ShadeKind::NotProved:
                rect += "not proved after " + std::to_string(s.calls) + " calls";
                if (s.givenUp) rect += ", a position given up";
                if (s.left >= 0) {
                    rect += ", " + std::to_string(s.left) + " positions left at the frontier";
                }
                break;
            case ShadeKind::NotRun:
                rect += "not run";
                break;
            case ShadeKind::MakerWins:
                if (s.certified) {
                    rect += "Maker wins, certified";
                    if (s.nodes > 0) rect += " (" + std::to_string(s.nodes) + " proof nodes)";
                } else {
                    rect += "Maker wins (no Breaker win, searched to the end in " +
                            std::to_string(s.calls) + " calls)";
                }
                break;
        }
        rect += "</title></rect>\n";
        // Cells shaded by symmetry have no run of their own to show, so they get no link. Both
        // forms of the attribute are written because older SVG viewers know only xlink:href.
        if (links && s.kind == ShadeKind::OwnProof) {
            o += "<a href=\"" + cellId(cell) + ".html\" xlink:href=\"" + cellId(cell) + ".html\">" +
                 rect + "</a>\n";
        } else {
            o += rect;
        }
    }
    o += "</g>\n";

    // Text lies above the cells, and without pointer-events set to none it would catch the mouse
    // and hide the tooltip and the link of the rect beneath.
    o += "<g id=\"labels\" text-anchor=\"middle\" pointer-events=\"none\">\n";
    // Cells of 64 px give fonts of 16 and 10. The floors of 10 and 8 take over on small cells, as
    // at 40 px, where 40 / 6 = 6 would be too small to read.
    const int big = std::max(10, L.cellPx / 4), small = std::max(8, L.cellPx / 6);
    for (int cell = 0; cell < g.cells(); ++cell) {
        const CellShade& s = shades[cell];
        // White ink on the darker part of the ramp, dark ink elsewhere. The patterns are light and
        // keep the dark ink.
        const char* ink = shaded(s.kind) && scale.at(s.nodes) > 0.55 ? "#ffffff" : "#222222";
        o += "<text x=\"" + std::to_string(L.x(cell) + small + 2) + "\" y=\"" +
             std::to_string(L.y(cell) + small + 3) + "\" font-size=\"" + std::to_string(small) +
             "\" fill=\"" + ink + "\">" + std::to_string(cell) + "</text>\n";
        std::string label;
        // For an unproved cell the most telling figure comes first: positions left, then a
        // position given up, then calls spent. A split with an empty frontier that gave a position
        // up thus reads "given up". A cell that was not run gets no label.
        if (shaded(s.kind)) {
            label = compact(s.nodes);
        } else if (s.kind == ShadeKind::NotProved && s.left > 0) {
            label = compact(s.left) + " left";
        } else if (s.kind == ShadeKind::NotProved && s.givenUp) {
            label = "given up";
        } else if (s.kind == ShadeKind::NotProved && s.calls > 0) {
            label = compact(s.calls) + " calls";
        } else if (s.kind == ShadeKind::NotProved) {
            label = "none";
        } else if (s.kind == ShadeKind::MakerWins) {
            label = s.certified ? "Maker &#10003;" : "Maker";
        }
        if (!label.empty()) {
            // Worded labels are wider than figures and take the smaller font to fit in the cell.
            o += "<text x=\"" + num(L.cx(cell)) + "\" y=\"" + num(L.cy(cell) + big / 2.0 - 4) +
                 "\" font-size=\"" +
                 std::to_string(s.kind == ShadeKind::NotProved || s.kind == ShadeKind::MakerWins
                                    ? small
                                    : big) +
                 "\" fill=\"" + ink + "\"" +
                 (s.kind == ShadeKind::BySymmetry ? " font-style=\"italic\"" : "") + ">" + label +
                 "</text>\n";
        }
    }
    o += "</g>\n";

    o += "<g id=\"answers\" stroke=\"#c0392b\" stroke-width=\"1.5\" fill=\"none\" "
         "pointer-events=\"none\">\n";
    for (int cell = 0; cell < g.cells(); ++cell) {
        const CellShade& s = shades[cell];
        if (s.kind != ShadeKind::OwnProof || s.answer < 0) continue;
        // In the lower left of the first cell a short arrow points the way to the answer,
        // and the answer's name follows it.
        const double dx = L.cx(s.answer) - L.cx(cell), dy = L.cy(s.answer) - L.cy(cell);
        // Divides the direction below to unit length, so the answer must be a cell other than the
        // first one.
        const double len = std::hypot(dx, dy);
        // Half the arrow's length. It does not depend on len: the arrow shows the direction alone
        // and the name beside it tells the cell. For 64 px cells it reaches 7.7 px to either side
        // of its middle.
        const double reach = L.cellPx * 0.12;
        const double ax = L.x(cell) + L.cellPx * 0.22, ay = L.y(cell) + L.cellPx * 0.80;
        // A nearly opaque plate goes first so that arrow and name stay readable on dark cells. For
        // 64 px cells it covers heights 42 to 60, around the arrow's middle at 51. This group sets
        // no text-anchor, so the name starts at its x and grows to the right.
        o += "<g data-cell=\"" + std::to_string(cell) + "\" data-answer=\"" +
             std::to_string(s.answer) + "\"><rect x=\"" + num(L.x(cell) + 3) + "\" y=\"" +
             num(L.y(cell) + L.cellPx * 0.66) + "\" width=\"" + num(L.cellPx - 6) + "\" height=\"" +
             num(L.cellPx * 0.28) +
             "\" rx=\"3\" fill=\"#ffffff\" fill-opacity=\"0.85\" stroke=\"none\"/><line x1=\"" +
             num(ax - dx / len * reach) + "\" y1=\"" + num(ay - dy / len * reach) + "\" x2=\"" +
             num(ax + dx / len * reach) + "\" y2=\"" + num(ay + dy / len * reach) +
             "\" marker-end=\"url(#head)\"/><text x=\"" + num(L.x(cell) + L.cellPx * 0.40) +
             "\" y=\"" + num(ay + small / 2.0 - 1) + "\" font-size=\"" + std::to_string(small) +
             "\" fill=\"#c0392b\" stroke=\"none\" font-weight=\"bold\">" +
             board::cellName(g, s.answer) + "</text></g>\n";
    }
    o += "</g>\n";

    o += "<g id=\"representatives\" fill=\"#000000\" stroke=\"#ffffff\" stroke-width=\"1.5\">\n";
    // Dots are drawn for the chosen classes only, 9 px in from the top right corner, clear of the
    // cell number at the top left.
    for (int k : runs.classes) {
        const int cell = runs.symmetry.classes()[k].representative;
        o += "<circle data-cell=\"" + std::to_string(cell) + "\" cx=\"" +
             std::to_string(L.x(cell) + L.cellPx - 9) + "\" cy=\"" + std::to_string(L.y(cell) + 9) +
             "\" r=\"4\"/>\n";
    }
    o += "</g>\n";

    // The scale: a bar over whole decades of proof nodes, with ticks at 1, 2 and 5 times
    // the powers of ten on it.
    const int barW = 20;
    o += "<g id=\"legend\" font-size=\"12\">\n";
    o += "<text x=\"" + std::to_string(L.barX) + "\" y=\"" + std::to_string(L.boardY - 10) +
         "\">proof nodes</text>\n";
    const int barH = std::max(L.boardH, 200);
    // Without a proof there is nothing to scale, and a bar from 1 to 10 would suggest sizes nobody
    // measured.
    if (hi > 0) {
        o += "<rect x=\"" + std::to_string(L.barX) + "\" y=\"" + std::to_string(L.boardY) +
             "\" width=\"" + std::to_string(barW) + "\" height=\"" + std::to_string(barH) +
             "\" fill=\"url(#scale)\" stroke=\"#555555\"/>\n";
        // Larger than a real height on the bar, so the first tick passes the distance test.
        double lastY = 1e9;
        for (std::int64_t p = scale.bottom(); p <= scale.top(); p *= 10) {
            for (std::int64_t m : {1, 2, 5}) {
                const std::int64_t v = m * p;
                if (v > scale.top()) break;
                const double y = L.boardY + barH * (1.0 - scale.at(v));
                // Values rise and y falls, so lastY - y is the gap to the last tick drawn. On a
                // 200 px bar over four decades, 2 lies 15 px above 1 and is left out, while 5 lies
                // 35 px above 1 and is drawn.
                if (lastY - y < 16) continue;
                lastY = y;
                o += "<line x1=\"" + std::to_string(L.barX + barW) + "\" y1=\"" + num(y) +
                     "\" x2=\"" + std::to_string(L.barX + barW + 5) + "\" y2=\"" + num(y) +
                     "\" stroke=\"#333333\"/>\n";
                o += "<text x=\"" + std::to_string(L.barX + barW + 8) + "\" y=\"" + num(y + 4) +
                     "\">" + compact(v) + "</text>\n";
            }
            // Stops before the next multiplication by ten could overflow. 10^17 is still below
            // 2^58, about 2.9 * 10^17, and goes on to 10^18; there even 5 * 10^18 fits in 64 bits,
            // but 10^19 would not.
            if (p > (std::int64_t{1} << 58)) break;
        }
    } else {
        o += "<text x=\"" + std::to_string(L.barX) + "\" y=\"" + std::to_string(L.boardY + 12) +
             "\">no proofs</text>\n";
    }

    // The keys below the board: only the kinds the picture shows.
    int row = 0;
    const int ky = L.boardY + std::max(L.boardH, 200) + 24;
    const int kx = L.boardX;
    // Writes one key and moves row on, so the keys shown close up without gaps. A swatch is drawn
    // in a box of 16 px at its own origin, and the text starts at 26 to clear it.
    auto key = [&](const std::string& swatch, const std::string& text) {
        const int y = ky + row * 22;
        o += "<g transform=\"translate(" + std::to_string(kx) + "," + std::to_string(y) + ")\">" +
             swatch + "<text x=\"26\" y=\"12\">" + text + "</text></g>\n";
        ++row;
    };
    if (!runs.classes.empty()) {
        key("<circle cx=\"8\" cy=\"8\" r=\"4\" fill=\"#000000\"/>",
            "class representative (the smallest cell of its class)");
    }
    if (arrows) {
        key("<line x1=\"0\" y1=\"8\" x2=\"14\" y2=\"8\" stroke=\"#c0392b\" stroke-width=\"1.5\" "
            "marker-end=\"url(#head)\"/>",
            "Breaker's winning answer to that first cell: its way and its name");
    }
    if (present[static_cast<int>(ShadeKind::BySymmetry)]) {
        // A sample shade from the light part of the ramp; it matches no particular proof. The
        // dashes are the sign to recognise.
        key("<rect width=\"16\" height=\"16\" fill=\"" + hex(rampAt(0.3)) +
                "\" stroke=\"#555555\" stroke-dasharray=\"4 3\"/>",
            "by symmetry: shaded as the smallest proof of its class (italic figure)");
    }
    if (present[static_cast<int>(ShadeKind::NotProved)]) {
        // The wording has to follow the label chosen above, which shows the frontier for splits
        // and the calls otherwise.
        key("<rect width=\"16\" height=\"16\" fill=\"url(#none)\" stroke=\"#555555\"/>",
            runs.strategy == Strategy::Split
                ? "not proved (the figure: positions left at the split's frontier)"
                : "not proved (the figure: calls its runs spent)");
    }
    if (present[static_cast<int>(ShadeKind::MakerWins)]) {
        key("<rect width=\"16\" height=\"16\" fill=\"url(#maker)\" stroke=\"#555555\"/>",
            makerCertified ? "Maker wins, certified (mbcheck accepted the proof of Maker's win)"
                           : "Maker wins: searched to the end, no Breaker win");
    }
    if (present[static_cast<int>(ShadeKind::NotRun)]) {
        key("<rect width=\"16\" height=\"16\" fill=\"#ffffff\" stroke=\"#555555\"/>",
            "class not run");
    }
    o += "</g>\n</svg>\n";
    return o;
}
