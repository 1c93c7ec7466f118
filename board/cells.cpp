/*
 * Turns cell numbers and positions into text and back, with cells numbered row by row from the top
 * left. parsePosition splits its text into parts and hands each cell to parseCell, then checks the
 * position as a whole; positionText writes the same form through cellList and cellName. Failures
 * are reported by the return value and a message in the caller's string, which is left alone on
 * success. The functions share no state beyond the geometry passed in.
 */
#include "cells.h"

#include <cctype>
#include <sstream>

namespace board {

std::string cellName(const Geometry& g, int cell) {
    // With more than 26 columns the letters run out, so the plain number is the name; parseCell
    // makes the same split, which keeps the two inverse to each other.
    if (g.cols > 26) return std::to_string(cell);
    return std::string(1, static_cast<char>('a' + g.colOf(cell))) +
           std::to_string(g.rowOf(cell) + 1);
}

int parseCell(const Geometry& g, const std::string& text, std::string& error) {
    // Sets the message and gives the -1 that parseCell returns, so each refusal below is a single
    // return statement.
    const auto bad = [&](const std::string& why) {
        error = "cell \"" + text + "\" " + why;
        return -1;
    };
    if (text.empty()) return bad("is empty");
    // This limit also keeps std::stoi below in range: at most 9999 for a number and 999 for the
    // row after a letter.
    if (text.size() > 4) return bad("is not a cell name (like d4) or number");
    bool digits = true;
    // The cast matters because std::isdigit is undefined for negative values, which a plain char
    // can hold for bytes outside ASCII.
    for (const char ch : text) digits = digits && std::isdigit(static_cast<unsigned char>(ch));
    int cell = -1;
    if (digits) {
        cell = std::stoi(text);
        // No test for negative numbers is needed: "-1" is not all digits, so it goes on to the
        // name branch and is refused there.
        if (cell >= g.cells()) {
            return bad("lies off the " + g.name() + " board (cells 0.." +
                       std::to_string(g.cells() - 1) + ")");
        }
        return cell;
    }
    const char letter = static_cast<char>(std::tolower(static_cast<unsigned char>(text[0])));
    const std::string rest = text.substr(1);
    bool rowDigits = !rest.empty();
    for (const char ch : rest)
        rowDigits = rowDigits && std::isdigit(static_cast<unsigned char>(ch));
    if (letter < 'a' || letter > 'z' || !rowDigits) {
        return bad("is not a cell name (like d4) or number");
    }
    // Tested only after the text has proved to be shaped like a name, so that other text gets the
    // general message and a name like d4 gets this more helpful one.
    if (g.cols > 26) {
        return bad("is a cell name, but the " + g.name() +
                   " board has more than 26 columns: its cells go by number (0.." +
                   std::to_string(g.cells() - 1) + ")");
    }
    // On 7x7, "d4" gives column 3 and row 3, hence cell 3 * 7 + 3 = 24. "a0" gives row -1 and is
    // refused below.
    const int col = letter - 'a', row = std::stoi(rest) - 1;
    if (col >= g.cols || row < 0 || row >= g.rows) {
        return bad("lies off the " + g.name() + " board");
    }
    return row * g.cols + col;
}

std::string cellList(const Geometry& g, Cells set, const char* sep) {
    std::string out;
    // Walking the cell numbers, not the order in which cells were given, makes equal sets give
    // equal text.
    for (int c = 0; c < g.cells(); ++c) {
        if (!bits::has(set, c)) continue;
        if (!out.empty()) out += sep;
        out += cellName(g, c);
    }
    return out;
}

bool parsePosition(const Geometry& g, const std::string& text, Position& out, std::string& error) {
    // Everything is collected here and copied to `out` at the very end, so a refused text leaves
    // the caller's position untouched.
    Position p;
    bool seenMaker = false, seenBreaker = false, seenToMove = false, toMoveBreaker = false;
    std::istringstream words(text);
    std::string word;
    // Parts are split at white space before commas are looked at, so in "maker=d4, c3" the "c3"
    // becomes a part of its own and is refused as unknown.
    while (words >> word) {
        const std::size_t eq = word.find('=');
        const std::string key = eq == std::string::npos ? word : word.substr(0, eq);
        const std::string value = eq == std::string::npos ? "" : word.substr(eq + 1);
        if (eq == std::string::npos || (key != "maker" && key != "breaker" && key != "tomove")) {
            error = "position: unknown part \"" + word +
                    "\" (expected maker=CELLS, breaker=CELLS, tomove=maker|breaker)";
            return false;
        }
        bool& seen = key == "maker" ? seenMaker : key == "breaker" ? seenBreaker : seenToMove;
        if (seen) {
            error = "position: " + key + "= is given twice";
            return false;
        }
        seen = true;
        if (key == "tomove") {
            if (value != "maker" && value != "breaker") {
                error = "position: tomove must be maker or breaker, got \"" + value + "\"";
                return false;
            }
            toMoveBreaker = value == "breaker";
            continue;
        }
        Cells& side = key == "maker" ? p.maker : p.breaker;
        std::size_t start = 0;
        // For "d4,c3" the first round takes "d4" and moves start to 3; the second finds no comma,
        // uses the length 5 as the end and moves start to 6, which ends the loop. An empty value
        // never enters it and leaves the side without cells.
        while (start < value.size()) {
            std::size_t comma = value.find(',', start);
            if (comma == std::string::npos) comma = value.size();
            const std::string name = value.substr(start, comma - start);
            start = comma + 1;
            std::string why;
            const int cell = parseCell(g, name, why);
            if (cell < 0) {
                error = "position: " + why;
                return false;
            }
            const Cells bit = Cells{1} << cell;
            // Testing against both sides catches a cell repeated within one list as well as one
            // claimed by both, and so keeps the two sets disjoint.
            if ((p.maker | p.breaker) & bit) {
                error = "position: cell " + cellName(g, cell) + " is given twice";
                return false;
            }
            side |= bit;
        }
    }
    const int m = bits::memberCount(p.maker), b = bits::memberCount(p.breaker);
    if (m != b && m != b + 1) {
        error = "position: no game reaches " + std::to_string(m) + " Maker cells against " +
                std::to_string(b) +
                " Breaker cells (Maker moves first: Maker holds as many "
                "cells as Breaker or one more)";
        return false;
    }
    p.breakerToMove = m == b + 1;
    // Done after the loop because tomove may stand before the cells in the text, when the counts
    // are not yet known. With 4 Maker cells against 3 only Breaker can be to move; with equal
    // counts either side is accepted.
    if (seenToMove) {
        if (m == b + 1 && !toMoveBreaker) {
            error = "position: Maker holds one cell more, so Breaker is to move";
            return false;
        }
        p.breakerToMove = toMoveBreaker;
    }
    for (const Cells& line : g.lines) {
        // No cell of the line lies outside Maker's set, so the game is already won. Breaker's
        // cells are not tested for lines.
        if ((line & ~p.maker) == 0) {
            error = "position: Maker already owns the line " + cellList(g, line);
            return false;
        }
    }
    out = p;
    return true;
}

// The side to move is always written out, since equal counts alone would be read back as Maker to
// move. An empty side becomes "maker=" or "breaker=", which parsePosition accepts.
std::string positionText(const Geometry& g, const Position& p) {
    return "maker=" + cellList(g, p.maker) + " breaker=" + cellList(g, p.breaker) +
           " tomove=" + (p.breakerToMove ? "breaker" : "maker");
}

}  // namespace board
