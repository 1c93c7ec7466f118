/*
 * Tabulates where each symmetry of a board sends its cells, and sorts the cells into classes whose
 * members the symmetries carry into one another. The constructor builds the maps first and derives
 * the classes from them; the queries afterwards only read those tables. A symmetry is named by its
 * place in the list of maps, a cell by its row-major number.
 */
#include "symmetry.h"

#include <algorithm>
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
    // The order here fixes the symmetry numbers, and the four that keep rows as rows come first,
    // so 0..3 mean the same on every board. On 7x7, cell 1 = (0, 1) goes in turn to 1, 47, 5, 43,
    // 13, 35, 7 and 41.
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
        // On 3 rows by 5 columns, the cell (0, 4) would land in row 4, off the board.
        if (image.transposes && rows != cols) continue;
        std::vector<int> map(static_cast<std::size_t>(g.cells()));
        for (int cell = 0; cell < g.cells(); ++cell) {
            const int r = cell / cols, c = cell % cols;
            map[cell] = image.row(r, c, rows, cols) * cols + image.col(r, c, rows, cols);
        }
        maps_.push_back(std::move(map));
    }

    classIndex_.assign(static_cast<std::size_t>(g.cells()), -1);
    // Scanning upwards makes the first unseen cell of each orbit its smallest member.
    for (int cell = 0; cell < g.cells(); ++cell) {
        if (classIndex_[cell] >= 0) continue;
        CellClass k;
        k.representative = cell;
        // One pass reaches the whole class, since symmetries applied in succession give another
        // symmetry of the list.
        for (const auto& map : maps_) {
            const int image = map[cell];
            // Several symmetries can give the same image: the centre of 7x7 is its own image eight
            // times and must be listed once. The index stored is the one the class gets when it is
            // pushed below.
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

// Returns the lowest number that fits, or -1 when the cells lie in different classes: on 7x7, from
// 1 to 13 gives 4, and a cell to itself gives 0, the identity.
int Symmetry::mapping(int from, int to) const {
    for (int s = 0; s < count(); ++s) {
        if (apply(s, from) == to) return s;
    }
    return -1;
}

int Symmetry::classOf(int cell) const {
    if (cell < 0 || cell >= geometry_.cells()) throw std::out_of_range("cell outside the board");
    return classIndex_[cell];
}

// Built on the first call and kept until the program ends, so callers may hold the reference.
const Symmetry& standardSymmetry() {
    static const Symmetry s(board::standard7x7());
    return s;
}
