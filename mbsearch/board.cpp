/*
 * Lists the lines of five cells as bit masks and indexes them by cell. All three tables share one
 * line numbering, so buildTables refills them together, and allLines is meaningful only after it
 * has run.
 */
#include <set>

#include "core.h"

std::vector<CellSet> LINES;
std::array<LineSet, BOARD_CELLS> CELL_LBITS{};
std::array<std::vector<std::int32_t>, BOARD_CELLS> CELL_LIDX;

namespace {
struct Direction {
    std::int32_t dr, dc;
};
constexpr Direction DIRECTIONS[4] = {{1, 0}, {0, 1}, {1, 1}, {1, -1}};
}  // namespace

LineSet allLines() {
    const std::size_t n = LINES.size();
    // Shifting by the full width of a 64-bit word is undefined, hence the separate case; three
    // lines give (1 << 3) - 1 = 0b111.
    return n >= 64 ? ~LineSet{0} : (LineSet{1} << n) - 1;
}

void buildTables() {
    // The ordered set puts LINES in ascending order of the masks, as board::Geometry
    // numbers them.
    std::set<CellSet> lines;
    for (int r = 0; r < BOARD_SIDE; ++r) {
        for (int c = 0; c < BOARD_SIDE; ++c) {
            for (const Direction& d : DIRECTIONS) {
                const int er = r + 4 * d.dr, ec = c + 4 * d.dc;
                if (er < 0 || er >= BOARD_SIDE || ec < 0 || ec >= BOARD_SIDE) continue;
                CellSet mask = 0;
                // Direction (1, -1) steps by 7 - 1 = 6: from row 0, column 4 it takes cells 4, 10,
                // 16, 22, 28.
                for (int k = 0; k < 5; ++k) mask |= cellBit(r * 7 + c + k * (7 * d.dr + d.dc));
                lines.insert(mask);
            }
        }
    }
    LINES.assign(lines.begin(), lines.end());
    // The loop below only adds, so a repeated call would otherwise append every index twice.
    CELL_LBITS.fill(0);
    for (auto& list : CELL_LIDX) list.clear();
    for (std::size_t j = 0; j < LINES.size(); ++j) {
        for (int k = 0; k < BOARD_CELLS; ++k) {
            if (LINES[j] & cellBit(k)) {
                CELL_LBITS[k] |= LineSet{1} << j;
                CELL_LIDX[k].push_back(static_cast<std::int32_t>(j));
            }
        }
    }
}
