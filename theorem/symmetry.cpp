#include "symmetry.h"

#include <algorithm>
#include <stdexcept>

int transformCell(int s, int cell) {
    if (cell < 0 || cell >= BOARD_CELLS) throw std::out_of_range("cell outside the board");
    const int last = BOARD_SIDE - 1;
    const int r = cell / BOARD_SIDE, c = cell % BOARD_SIDE;
    int nr = r, nc = c;
    switch (s) {
        case 0:
            break;
        case 1:
            nr = c, nc = last - r;
            break;
        case 2:
            nr = last - r, nc = last - c;
            break;
        case 3:
            nr = last - c, nc = r;
            break;
        case 4:
            nc = last - c;
            break;
        case 5:
            nr = last - r;
            break;
        case 6:
            nr = c, nc = r;
            break;
        case 7:
            nr = last - c, nc = last - r;
            break;
        default:
            throw std::out_of_range("no such symmetry");
    }
    return nr * BOARD_SIDE + nc;
}

namespace {

std::vector<CellClass> buildClasses() {
    std::vector<CellClass> classes;
    std::array<bool, BOARD_CELLS> seen{};
    // Scanning upwards makes the first unseen cell of each orbit its smallest member.
    for (int cell = 0; cell < BOARD_CELLS; ++cell) {
        if (seen[cell]) continue;
        CellClass k;
        k.representative = cell;
        for (int s = 0; s < SYMMETRY_COUNT; ++s) {
            const int image = transformCell(s, cell);
            if (!seen[image]) {
                seen[image] = true;
                k.members.push_back(image);
            }
        }
        std::sort(k.members.begin(), k.members.end());
        classes.push_back(k);
    }
    return classes;
}

}  // namespace

const std::vector<CellClass>& cellClasses() {
    static const std::vector<CellClass> classes = buildClasses();
    return classes;
}

int classIndexOf(int cell) {
    if (cell < 0 || cell >= BOARD_CELLS) throw std::out_of_range("cell outside the board");
    static const std::array<int, BOARD_CELLS> index = [] {
        std::array<int, BOARD_CELLS> a{};
        const auto& classes = cellClasses();
        for (int i = 0; i < static_cast<int>(classes.size()); ++i) {
            for (int m : classes[i].members) a[m] = i;
        }
        return a;
    }();
    return index[cell];
}
