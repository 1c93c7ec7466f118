#include "pairing_bound.h"

void PairingBound::buildGroups() {
    groupCount_ = 0;
    LineSet assigned = 0;
    const int n = static_cast<int>(LINES.size());
    for (int j = 0; j < n; ++j) {
        if (assigned >> j & 1) continue;
        LineSet g = LineSet{1} << j;
        for (int k = j + 1; k < n; ++k) {
            if (popcount(LINES[j] & LINES[k]) >= 2) g |= LineSet{1} << k;
        }
        assigned |= g;
        groupLines_[groupCount_++] = g;
    }
    groupsBuiltFor_ = LINES.data();
}

// Every group with a line to cover needs blocks on its own carrier: at least one (two
// available cells on its lines), and at least two (four cells) when no two available
// cells lie on all of its lines. A cell serves one block only. So a pairing needs a
// matching that gives each group that many of its cells; when the augmenting-path search
// finds none, no pairing exists.
HOT_POPCNT bool PairingBound::noPairing(CellSet avail, LineSet lines) {
    if (groupsBuiltFor_ != LINES.data()) buildGroups();
    CellSet pool[64];
    int demand[64];
    int groups = 0, total = 0;
    CellSet reach = 0;
    for (int g = 0; g < groupCount_; ++g) {
        LineSet l = lines & groupLines_[g];
        if (!l) continue;
        CellSet any = 0, all = ~CellSet{0};
        for (; l; l &= l - 1) {
            const CellSet cells = LINES[lowestBit(l)] & avail;
            any |= cells;
            all &= cells;
        }
        pool[groups] = any;
        demand[groups] = popcount(all) >= 2 ? 2 : 4;
        total += demand[groups];
        reach |= any;
        ++groups;
    }
    if (total > popcount(reach)) return true;

    std::int8_t owner[BOARD_CELLS];
    for (auto& o : owner) o = -1;
    struct Frame {
        int group;
        CellSet options;
    };
    for (int g = 0; g < groups; ++g) {
        for (int unit = 0; unit < demand[g]; ++unit) {
            // Depth-first search for a path g -> cell -> its owner -> another cell ...
            // ending at a cell nobody owns; then every group on the path moves one cell on.
            std::uint64_t seen = std::uint64_t{1} << g;
            int viaCell[64];
            Frame stack[64];
            int top = 0;
            stack[top++] = Frame{g, pool[g]};
            int found = -1;
            while (top > 0) {
                Frame& f = stack[top - 1];
                if (!f.options) {
                    --top;
                    continue;
                }
                const int c = lowestBit(f.options);
                f.options &= f.options - 1;
                const int h = owner[c];
                if (h < 0) {
                    found = c;
                    break;
                }
                if (seen >> h & 1) continue;
                seen |= std::uint64_t{1} << h;
                viaCell[top] = c;
                stack[top++] = Frame{h, pool[h]};
            }
            if (found < 0) return true;
            for (int level = top - 1, c = found; level >= 0; --level) {
                owner[c] = static_cast<std::int8_t>(stack[level].group);
                if (level > 0) c = viaCell[level];
            }
        }
    }
    return false;
}
