// The lines of five on the 7x7 board, built from the geometry alone, so that a test can
// check the programs' own line tables and symmetries against something they do not share.
#pragma once

#include <cstdint>
#include <vector>

namespace test_support {

// Every line of five cells in a row, column or diagonal, as a set of cells (bit r * 7 + c
// for row r, column c): 60 lines, ordered by first cell and then by direction (down a
// column, along a row, down to the right, down to the left).
inline std::vector<std::uint64_t> linesOfFive() {
    std::vector<std::uint64_t> lines;
    const int dirs[4][2] = {{1, 0}, {0, 1}, {1, 1}, {1, -1}};
    for (int r = 0; r < 7; ++r) {
        for (int c = 0; c < 7; ++c) {
            for (const auto& d : dirs) {
                const int er = r + 4 * d[0], ec = c + 4 * d[1];
                if (er < 0 || er > 6 || ec < 0 || ec > 6) continue;
                std::uint64_t m = 0;
                for (int k = 0; k < 5; ++k) {
                    m |= std::uint64_t{1} << ((r + k * d[0]) * 7 + c + k * d[1]);
                }
                lines.push_back(m);
            }
        }
    }
    return lines;
}

}  // namespace test_support
