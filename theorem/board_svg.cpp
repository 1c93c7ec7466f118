#include "board_svg.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

namespace {

constexpr int CELL_PX = 64;
constexpr int BOARD_X = 24;
constexpr int BOARD_Y = 72;
constexpr int BOARD_PX = BOARD_SIDE * CELL_PX;
constexpr int BAR_X = BOARD_X + BOARD_PX + 32;
constexpr int BAR_W = 20;
constexpr int WIDTH = BAR_X + BAR_W + 96;
constexpr int HEIGHT = BOARD_Y + BOARD_PX + 128;

// The top left corner of a cell's square.
constexpr int cellX(int cell) {
    return BOARD_X + (cell % BOARD_SIDE) * CELL_PX;
}
constexpr int cellY(int cell) {
    return BOARD_Y + (cell / BOARD_SIDE) * CELL_PX;
}

struct Rgb {
    double r, g, b;
};

// A light-to-dark ramp (yellow, green, blue), evenly spaced: few calls light, many dark.
const Rgb RAMP[] = {{255, 255, 204}, {199, 233, 180}, {127, 205, 187}, {65, 182, 196},
                    {29, 145, 192},  {34, 94, 168},   {12, 44, 132}};
constexpr int RAMP_STOPS = sizeof RAMP / sizeof RAMP[0];

std::string hex(const Rgb& c) {
    char buf[8];
    std::snprintf(buf, sizeof buf, "#%02x%02x%02x", static_cast<int>(std::lround(c.r)),
                  static_cast<int>(std::lround(c.g)), static_cast<int>(std::lround(c.b)));
    return buf;
}

Rgb rampAt(double t) {
    t = std::clamp(t, 0.0, 1.0) * (RAMP_STOPS - 1);
    const int i = std::min(static_cast<int>(t), RAMP_STOPS - 2);
    const double u = t - i;
    const Rgb &a = RAMP[i], &b = RAMP[i + 1];
    return {a.r + (b.r - a.r) * u, a.g + (b.g - a.g) * u, a.b + (b.b - a.b) * u};
}

// 950, 6.4k, 381k, 1.2M
std::string compact(std::int64_t n) {
    char buf[32];
    const double v = static_cast<double>(n);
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

// Position on the scale, 0 at the fewest calls shown and 1 at the most.
struct Scale {
    double lo = 0, hi = 0;  // natural logarithms of the calls
    double at(std::int64_t calls) const {
        if (hi <= lo) return 0.0;
        return (std::log(static_cast<double>(std::max<std::int64_t>(calls, 1))) - lo) / (hi - lo);
    }
};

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
    }
    return "?";
}

std::string modeLine(const TheoremRuns& runs) {
    const bool whole = runs.classes.size() == cellClasses().size();
    switch (runs.mode) {
        case Mode::Representatives:
            return "One run per class of first cells; the other cells by symmetry.";
        case Mode::AllCells:
            return whole ? "All 49 first cells, each run on its own."
                         : "Every cell of the chosen classes run on its own.";
        case Mode::Race:
            return "Race: the first proof in each class stopped the others.";
    }
    return "";
}

std::string num(double v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.1f", v);
    return buf;
}

}  // namespace

std::array<CellShade, BOARD_CELLS> shadeCells(const TheoremRuns& runs) {
    std::array<CellShade, BOARD_CELLS> shades{};
    for (int k : runs.classes) {
        const ClassOutcome o = judgeClass(runs, k);
        for (int cell : cellClasses()[k].members) {
            CellShade& s = shades[cell];
            const auto& r = runs.runs[cell];
            if (r && r->breaker) {
                s = {ShadeKind::OwnProof, r->calls, cell};
            } else if (o.verdict == ClassVerdict::Proved) {
                s = {ShadeKind::BySymmetry, runs.runs[o.fastest]->calls, o.fastest};
            } else {
                s = {ShadeKind::NotProved, 0, -1};
            }
        }
    }
    return shades;
}

std::string boardSvg(const TheoremRuns& runs) {
    const auto shades = shadeCells(runs);
    std::int64_t lo = 0, hi = 0;
    for (const CellShade& s : shades) {
        if (s.kind != ShadeKind::OwnProof && s.kind != ShadeKind::BySymmetry) continue;
        lo = lo == 0 ? s.calls : std::min(lo, s.calls);
        hi = std::max(hi, s.calls);
    }
    Scale scale;
    if (hi > 0) {
        scale.lo = std::log(static_cast<double>(std::max<std::int64_t>(lo, 1)));
        scale.hi = std::log(static_cast<double>(hi));
    }

    std::string o;
    o += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    o += "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + std::to_string(WIDTH) +
         "\" height=\"" + std::to_string(HEIGHT) + "\" viewBox=\"0 0 " + std::to_string(WIDTH) +
         " " + std::to_string(HEIGHT) + "\" font-family=\"sans-serif\">\n";
    o += "<title>Breaker's wins at five in a row on 7&#215;7: calls per proof, by Maker's "
         "first cell</title>\n";
    o += "<defs>\n<linearGradient id=\"scale\" x1=\"0\" y1=\"1\" x2=\"0\" y2=\"0\">\n";
    for (int i = 0; i < RAMP_STOPS; ++i) {
        o += "<stop offset=\"" + num(100.0 * i / (RAMP_STOPS - 1)) + "%\" stop-color=\"" +
             hex(RAMP[i]) + "\"/>\n";
    }
    o += "</linearGradient>\n";
    o += "<pattern id=\"none\" width=\"8\" height=\"8\" patternUnits=\"userSpaceOnUse\">"
         "<rect width=\"8\" height=\"8\" fill=\"#e6e6e6\"/>"
         "<path d=\"M0,8 L8,0\" stroke=\"#b03030\" stroke-width=\"1.5\"/></pattern>\n";
    o += "</defs>\n";
    o += "<rect width=\"100%\" height=\"100%\" fill=\"#ffffff\"/>\n";
    o += "<text x=\"" + std::to_string(BOARD_X) +
         "\" y=\"30\" font-size=\"18\" font-weight=\"bold\">Five in a row on 7&#215;7: "
         "calls to prove Breaker's win</text>\n";
    o += "<text x=\"" + std::to_string(BOARD_X) + "\" y=\"52\" font-size=\"13\">" + modeLine(runs) +
         "</text>\n";

    o += "<g id=\"cells\" stroke=\"#555555\" stroke-width=\"1\">\n";
    for (int cell = 0; cell < BOARD_CELLS; ++cell) {
        const CellShade& s = shades[cell];
        const int x = cellX(cell);
        const int y = cellY(cell);
        std::string fill = "#ffffff", extra;
        if (s.kind == ShadeKind::OwnProof || s.kind == ShadeKind::BySymmetry) {
            fill = hex(rampAt(scale.at(s.calls)));
        } else if (s.kind == ShadeKind::NotProved) {
            fill = "url(#none)";
        }
        if (s.kind == ShadeKind::BySymmetry) extra = " stroke-dasharray=\"4 3\"";
        char id[32];
        std::snprintf(id, sizeof id, "cell-%02d", cell);
        o += "<rect id=\"" + std::string(id) + "\" data-cell=\"" + std::to_string(cell) +
             "\" data-kind=\"" + kindName(s.kind) + "\" data-calls=\"" + std::to_string(s.calls) +
             "\" x=\"" + std::to_string(x) + "\" y=\"" + std::to_string(y) + "\" width=\"" +
             std::to_string(CELL_PX) + "\" height=\"" + std::to_string(CELL_PX) + "\" fill=\"" +
             fill + "\"" + extra + "><title>cell " + std::to_string(cell) + ": ";
        switch (s.kind) {
            case ShadeKind::OwnProof:
                o += std::to_string(s.calls) + " calls";
                break;
            case ShadeKind::BySymmetry:
                o += "by symmetry from cell " + std::to_string(s.source) + ", " +
                     std::to_string(s.calls) + " calls";
                break;
            case ShadeKind::NotProved:
                o += "not proved";
                break;
            case ShadeKind::NotRun:
                o += "not run";
                break;
        }
        o += "</title></rect>\n";
    }
    o += "</g>\n";

    o += "<g id=\"labels\" text-anchor=\"middle\">\n";
    for (int cell = 0; cell < BOARD_CELLS; ++cell) {
        const CellShade& s = shades[cell];
        const int x = cellX(cell);
        const int y = cellY(cell);
        const bool shaded = s.kind == ShadeKind::OwnProof || s.kind == ShadeKind::BySymmetry;
        const char* ink = shaded && scale.at(s.calls) > 0.55 ? "#ffffff" : "#222222";
        o += "<text x=\"" + std::to_string(x + 12) + "\" y=\"" + std::to_string(y + 15) +
             "\" font-size=\"11\" fill=\"" + ink + "\">" + std::to_string(cell) + "</text>\n";
        std::string label;
        if (shaded) {
            label = compact(s.calls);
        } else if (s.kind == ShadeKind::NotProved) {
            label = "none";
        }
        if (!label.empty()) {
            o += "<text x=\"" + std::to_string(x + CELL_PX / 2) + "\" y=\"" +
                 std::to_string(y + CELL_PX / 2 + 9) + "\" font-size=\"15\" fill=\"" + ink + "\"" +
                 (s.kind == ShadeKind::BySymmetry ? " font-style=\"italic\"" : "") + ">" + label +
                 "</text>\n";
        }
    }
    o += "</g>\n";

    o += "<g id=\"representatives\" fill=\"#000000\" stroke=\"#ffffff\" stroke-width=\"1.5\">\n";
    for (int k : runs.classes) {
        const int cell = cellClasses()[k].representative;
        const int x = cellX(cell);
        const int y = cellY(cell);
        o += "<circle data-cell=\"" + std::to_string(cell) + "\" cx=\"" +
             std::to_string(x + CELL_PX - 10) + "\" cy=\"" + std::to_string(y + 10) +
             "\" r=\"5\"/>\n";
    }
    o += "</g>\n";

    // The scale: a bar from the fewest calls (bottom) to the most (top), with ticks at
    // both ends and at 1, 2 and 5 times the powers of ten between them.
    o += "<g id=\"legend\" font-size=\"12\">\n";
    o += "<text x=\"" + std::to_string(BAR_X) + "\" y=\"" + std::to_string(BOARD_Y - 10) +
         "\">calls</text>\n";
    if (hi > 0) {
        o += "<rect x=\"" + std::to_string(BAR_X) + "\" y=\"" + std::to_string(BOARD_Y) +
             "\" width=\"" + std::to_string(BAR_W) + "\" height=\"" + std::to_string(BOARD_PX) +
             "\" fill=\"url(#scale)\" stroke=\"#555555\"/>\n";
        std::vector<std::int64_t> ticks = {lo};
        for (std::int64_t p = 1; p <= hi && p < (std::int64_t{1} << 60) / 10; p *= 10) {
            for (std::int64_t m : {1, 2, 5}) {
                if (m * p > lo && m * p < hi) ticks.push_back(m * p);
            }
        }
        if (hi > lo) ticks.push_back(hi);
        double lastY = 1e9;
        for (std::size_t i = 0; i < ticks.size(); ++i) {
            const double y = BOARD_Y + BOARD_PX * (1.0 - scale.at(ticks[i]));
            const bool end = i == 0 || i + 1 == ticks.size();
            // Inner ticks give way to the end labels and to each other.
            if (!end && (lastY - y < 20 || y - BOARD_Y < 20)) continue;
            lastY = y;
            o += "<line x1=\"" + std::to_string(BAR_X + BAR_W) + "\" y1=\"" + num(y) + "\" x2=\"" +
                 std::to_string(BAR_X + BAR_W + 5) + "\" y2=\"" + num(y) +
                 "\" stroke=\"#333333\"/>\n";
            o += "<text x=\"" + std::to_string(BAR_X + BAR_W + 8) + "\" y=\"" + num(y + 4) + "\">" +
                 std::to_string(ticks[i]) + "</text>\n";
        }
    } else {
        o += "<text x=\"" + std::to_string(BAR_X) + "\" y=\"" + std::to_string(BOARD_Y + 12) +
             "\">no proofs</text>\n";
    }

    // The keys below the board.
    const int ky = BOARD_Y + BOARD_PX + 24;
    const int kx = BOARD_X;
    auto key = [&](int row, const std::string& swatch, const std::string& text) {
        const int y = ky + row * 22;
        o += swatch;
        o += "<text x=\"" + std::to_string(kx + 26) + "\" y=\"" + std::to_string(y + 12) + "\">" +
             text + "</text>\n";
    };
    key(0,
        "<circle cx=\"" + std::to_string(kx + 8) + "\" cy=\"" + std::to_string(ky + 8) +
            "\" r=\"5\" fill=\"#000000\"/>\n",
        "class representative (the smallest cell of its class)");
    key(1,
        "<rect x=\"" + std::to_string(kx) + "\" y=\"" + std::to_string(ky + 22) +
            "\" width=\"16\" height=\"16\" fill=\"" + hex(rampAt(0.3)) +
            "\" stroke=\"#555555\" stroke-dasharray=\"4 3\"/>\n",
        "by symmetry: shaded as the fastest proof of its class (italic figure)");
    key(2,
        "<rect x=\"" + std::to_string(kx) + "\" y=\"" + std::to_string(ky + 44) +
            "\" width=\"16\" height=\"16\" fill=\"url(#none)\" stroke=\"#555555\"/>\n",
        "not proved");
    key(3,
        "<rect x=\"" + std::to_string(kx) + "\" y=\"" + std::to_string(ky + 66) +
            "\" width=\"16\" height=\"16\" fill=\"#ffffff\" stroke=\"#555555\"/>\n",
        "class not run");
    o += "</g>\n</svg>\n";
    return o;
}
