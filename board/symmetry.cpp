/*
 * Builds a board's symmetries as permutation tables and answers questions about them by table
 * lookup. The constructor works in a fixed order: cell maps first, then line maps, which need the
 * cell maps to move line masks, then the classes of cells. Composition and inverse are found by
 * searching the tables, while images of sets and positions move one member at a time. The
 * canonical form of a position compares those images, and symmetry number 0 must be the identity
 * for it and for the inverse to work.
 */
#include "symmetry.h"

#include <algorithm>
#include <map>
#include <stdexcept>

Symmetry::Symmetry(const board::Geometry& g) : geometry_(g) {
    const int rows = g.rows, cols = g.cols;
    // Each symmetry as the image (row, column) of a cell (r, c); the ones that swap rows
    // and columns exist only on a square board.
    struct Image {
        bool transposes;
        int (*row)(int r, int c, int rows, int cols);
        int (*col)(int r, int c, int rows, int cols);
    };
    // The order of this table gives the symmetries their numbers. The identity has to stay first,
    // and the four that keep rows as rows come before the transposing ones, so numbers 0 to 3 mean
    // the same on a rectangle as on a square.
    static const Image IMAGES[] = {
        {false, [](int r, int, int, int) { return r; }, [](int, int c, int, int) { return c; }},
        {false, [](int r, int, int rows, int) { return rows - 1 - r; },
         [](int, int c, int, int cols) { return cols - 1 - c; }},  // half turn
        {false, [](int r, int, int, int) { return r; },
         [](int, int c, int, int cols) { return cols - 1 - c; }},  // left-right mirror
        {false, [](int r, int, int rows, int) { return rows - 1 - r; },
         [](int, int c, int, int) { return c; }},  // top-bottom mirror
        {true, [](int, int c, int, int) { return c; },
         [](int r, int, int rows, int) { return rows - 1 - r; }},  // quarter turn
        {true, [](int, int c, int, int cols) { return cols - 1 - c; },
         [](int r, int, int, int) { return r; }},  // three quarter turn
        {true, [](int, int c, int, int) { return c; },
         [](int r, int, int, int) { return r; }},  // main diagonal
        {true, [](int, int c, int, int cols) { return cols - 1 - c; },
         [](int r, int, int rows, int) { return rows - 1 - r; }},  // other diagonal
    };
    for (const Image& image : IMAGES) {
        if (image.transposes && rows != cols) continue;
        std::vector<int> map(static_cast<std::size_t>(g.cells()));
        for (int cell = 0; cell < g.cells(); ++cell) {
            const int r = cell / cols, c = cell % cols;
            // Row and column of the image are turned back into a cell number. On 7x7 the quarter
            // turn sends cell 1 (row 0, column 1) to row 1, column 6, which is cell 13.
            map[cell] = image.row(r, c, rows, cols) * cols + image.col(r, c, rows, cols);
        }
        maps_.push_back(std::move(map));
    }

    // Each symmetry maps lines onto lines; a line's image is found by its cell mask.
    std::map<board::Cells, int> lineNumber;
    // Masks are distinct, so emplace keeps one entry per line and the number is its place in the
    // ascending order.
    for (int line = 0; line < g.lineCount(); ++line) lineNumber.emplace(g.lines[line], line);
    for (std::size_t s = 0; s < maps_.size(); ++s) {
        std::vector<int> lineMap(static_cast<std::size_t>(g.lineCount()));
        for (int line = 0; line < g.lineCount(); ++line) {
            // A miss means that the cell map and the line list disagree; going on would leave a
            // line map that is no permutation, so construction stops.
            const auto found = lineNumber.find(image(static_cast<int>(s), g.lines[line]));
            if (found == lineNumber.end())
                throw std::logic_error("a symmetry maps a line off the lines");
            lineMap[line] = found->second;
        }
        lineMaps_.push_back(std::move(lineMap));
    }

    classIndex_.assign(static_cast<std::size_t>(g.cells()), -1);
    // Scanning upwards makes the first unseen cell of each orbit its smallest member.
    for (int cell = 0; cell < g.cells(); ++cell) {
        if (classIndex_[cell] >= 0) continue;
        CellClass k;
        k.representative = cell;
        for (const auto& map : maps_) {
            const int image = map[cell];
            // Several symmetries can send the cell to the same image, and this test lists it once.
            // The centre cell 24 of 7x7 is its own image eight times and forms a class of one.
            if (classIndex_[image] < 0) {
                classIndex_[image] = static_cast<int>(classes_.size());
                k.members.push_back(image);
            }
        }
        std::sort(k.members.begin(), k.members.end());
        classes_.push_back(std::move(k));
    }
}

int Symmetry::apply(int s, int cell) const {
    if (s < 0 || s >= count()) throw std::out_of_range("no such symmetry");
    if (cell < 0 || cell >= geometry_.cells()) throw std::out_of_range("cell outside the board");
    return maps_[s][cell];
}

int Symmetry::mapping(int from, int to) const {
    // The search runs upwards, so the lowest fitting number is returned, and 0 when both cells are
    // the same.
    for (int s = 0; s < count(); ++s) {
        if (apply(s, from) == to) return s;
    }
    return -1;
}

int Symmetry::inverse(int s) const {
    for (int t = 0; t < count(); ++t) {
        // Composing to number 0 means that t brings every cell back. The quarter turn (4) is
        // undone by the three quarter turn (5), while the mirrors undo themselves.
        if (compose(s, t) == 0) return t;
    }
    throw std::logic_error("a symmetry without an inverse");
}

int Symmetry::compose(int first, int second) const {
    if (first < 0 || first >= count() || second < 0 || second >= count())
        throw std::out_of_range("no such symmetry");
    const std::vector<int>& a = maps_[first];
    const std::vector<int>& b = maps_[second];
    // Two numbers can share one map on a board with a single row: on 1x5 the top-bottom mirror
    // moves nothing. The lowest match is returned, so composing with it still yields 0 where the
    // result is the identity.
    for (int t = 0; t < count(); ++t) {
        bool same = true;
        for (int cell = 0; same && cell < geometry_.cells(); ++cell)
            same = maps_[t][cell] == b[a[cell]];
        if (same) return t;
    }
    throw std::logic_error("the symmetries are not closed under composition");
}

board::Cells Symmetry::image(int s, const board::Cells& cells) const {
    if (s < 0 || s >= count()) throw std::out_of_range("no such symmetry");
    const std::vector<int>& map = maps_[s];
    board::Cells out = 0;
    for (int w = 0; w < bits::wordsOf<board::Cells>(); ++w) {
        std::uint64_t word = cells.w[static_cast<std::size_t>(w)];
        while (word != 0) {
            const int cell = 64 * w + __builtin_ctzll(word);
            // Clears the lowest set bit, so the loop runs once per member and not once per bit
            // position.
            word &= word - 1;
            if (cell >= geometry_.cells()) continue;
            const int to = map[cell];
            out.w[static_cast<std::size_t>(to / 64)] |= std::uint64_t{1} << (to % 64);
        }
    }
    return out;
}

board::Position Symmetry::image(int s, const board::Position& p) const {
    board::Position out;
    out.maker = image(s, p.maker);
    out.breaker = image(s, p.breaker);
    out.breakerToMove = p.breakerToMove;
    return out;
}

int Symmetry::lineImage(int s, int line) const {
    if (s < 0 || s >= count()) throw std::out_of_range("no such symmetry");
    if (line < 0 || line >= geometry_.lineCount()) throw std::out_of_range("no such line");
    return lineMaps_[s][line];
}

void Symmetry::lineImage(int s, const std::uint64_t* in, std::uint64_t* out, int words) const {
    if (s < 0 || s >= count()) throw std::out_of_range("no such symmetry");
    const std::vector<int>& map = lineMaps_[s];
    // The output is cleared before the input is read, so the two arrays must not overlap.
    for (int w = 0; w < words; ++w) out[w] = 0;
    for (int w = 0; w < words; ++w) {
        std::uint64_t word = in[w];
        while (word != 0) {
            const int line = 64 * w + __builtin_ctzll(word);
            word &= word - 1;
            if (line >= geometry_.lineCount()) continue;
            const int to = map[line];
            if (to / 64 < words) out[to / 64] |= std::uint64_t{1} << (to % 64);
        }
    }
}

Symmetry::Canonical Symmetry::canonical(const board::Position& p) const {
    Canonical best;
    best.position = p;
    // The images drop cells off the board, so the starting candidate has to drop them too;
    // otherwise stray high bits would make it lose against an image that is not really smaller.
    best.position.maker &= geometry_.boardMask();
    best.position.breaker &= geometry_.boardMask();
    for (int s = 1; s < count(); ++s) {
        const board::Position q = image(s, p);
        // Strictly smaller only: an equal key keeps the lower symmetry number.
        if (q.maker < best.position.maker ||
            (q.maker == best.position.maker && q.breaker < best.position.breaker)) {
            best.symmetry = s;
            best.position = q;
        }
    }
    return best;
}

int Symmetry::classOf(int cell) const {
    if (cell < 0 || cell >= geometry_.cells()) throw std::out_of_range("cell outside the board");
    return classIndex_[cell];
}

const Symmetry& standardSymmetry() {
    static const Symmetry s(board::standard7x7());
    return s;
}
