/*
 * Turns board dimensions and a line length into a Geometry: it enumerates the lines as cell masks,
 * sorts them to fix their numbers, then builds the reverse index from cell to lines. The result is
 * assembled in a local value and handed over at the end, so a refused call leaves the caller's
 * geometry as it was. Parsing a board name settles its form alone; the numbers still have to pass
 * makeGeometry.
 */
#include "geometry.h"

#include <algorithm>
#include <cctype>

namespace board {

namespace {
struct Direction {
    int dr, dc;
};
constexpr Direction DIRECTIONS[4] = {{1, 0}, {0, 1}, {1, 1}, {1, -1}};
}  // namespace

bool makeGeometry(int rows, int cols, int k, Geometry& out, std::string& error) {
    // The sides are bounded before the product is formed, so rows * cols is at most 65536 and
    // cannot overflow an int.
    if (rows < 1 || cols < 1 || rows > MAX_SIDE || cols > MAX_SIDE || rows * cols > MAX_CELLS) {
        error = "the board must have 1 to " + std::to_string(MAX_CELLS) +
                " cells (R x C <= " + std::to_string(MAX_CELLS) + "), got " + std::to_string(rows) +
                "x" + std::to_string(cols);
        return false;
    }
    if (k < 2 || k > std::max(rows, cols)) {
        error = "the line length k must lie in 2.." + std::to_string(std::max(rows, cols)) +
                " on a " + std::to_string(rows) + "x" + std::to_string(cols) + " board, got " +
                std::to_string(k);
        return false;
    }
    Geometry g;
    g.rows = rows;
    g.cols = cols;
    g.k = k;
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < cols; ++c) {
            for (const Direction& d : DIRECTIONS) {
                // Testing the far end is enough, since the cells between two ends on the board are
                // on it too. With k = 5 on 7x7, down-left from row 0, column 4 ends at column 0
                // and counts; from column 3 it would end at -1.
                const int er = r + (k - 1) * d.dr, ec = c + (k - 1) * d.dc;
                if (er < 0 || er >= rows || ec < 0 || ec >= cols) continue;
                Cells mask = 0;
                for (int i = 0; i < k; ++i)
                    mask |= Cells{1} << ((r + i * d.dr) * cols + c + i * d.dc);
                g.lines.push_back(mask);
            }
        }
    }
    // Every line is generated once (from its first cell in its direction), so sorting
    // alone gives the ascending order without duplicates.
    std::sort(g.lines.begin(), g.lines.end());
    g.linesThrough.assign(static_cast<std::size_t>(g.cells()), {});
    // The outer loop runs over ascending line numbers, so each cell's list comes out ascending
    // without a sort.
    for (int j = 0; j < g.lineCount(); ++j) {
        for (int c = 0; c < g.cells(); ++c) {
            if (bits::has(g.lines[static_cast<std::size_t>(j)], c)) {
                g.linesThrough[static_cast<std::size_t>(c)].push_back(j);
            }
        }
    }
    out = std::move(g);
    return true;
}

const Geometry& standard7x7() {
    static const Geometry g = [] {
        Geometry made;
        std::string error;
        makeGeometry(7, 7, 5, made, error);
        return made;
    }();
    return g;
}

bool parseBoardName(const std::string& text, int& rows, int& cols, std::string& error) {
    const std::size_t x = text.find_first_of("xX");
    auto number = [](const std::string& s, int& v) {
        // Three digits at most keep std::stoi in range, and the digit test refuses signs, blanks
        // and a second x.
        if (s.empty() || s.size() > 3) return false;
        for (const char ch : s) {
            if (!std::isdigit(static_cast<unsigned char>(ch))) return false;
        }
        v = std::stoi(s);
        return true;
    };
    if (x == std::string::npos || !number(text.substr(0, x), rows) ||
        !number(text.substr(x + 1), cols)) {
        error = "the board must be given as RxC (for instance 7x7), got \"" + text + "\"";
        return false;
    }
    return true;
}

}  // namespace board
