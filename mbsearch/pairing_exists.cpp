#include "pairing_exists.h"

namespace engine {

template <int W>
void PairingExistence<W>::buildGroups() {
    groupCount_ = 0;
    LineSet assigned{};
    const std::vector<CellSet>& lines = tables_.LINES;
    const int n = static_cast<int>(lines.size());
    for (int j = 0; j < n && groupCount_ < MAX_GROUPS; ++j) {
        if (hasLine(assigned, j)) continue;
        LineSet g = singleLine<LineSet>(j);
        for (int k = j + 1; k < n; ++k) {
            if (popcount(lines[static_cast<std::size_t>(j)] & lines[static_cast<std::size_t>(k)]) >=
                2) {
                g |= singleLine<LineSet>(k);
            }
        }
        assigned |= g;
        largeGroups_ = largeGroups_ || memberCount(g) > 3;
        groupLines_[static_cast<std::size_t>(groupCount_++)] = g;
    }
}

// Appends the minimal choices of a group whose live lines are `lines`: sets of disjoint
// blocks, each two free cells on one of the lines, that together lie across every line,
// none of them superfluous. A group has at most three lines here, so a minimal choice
// has at most three blocks, one line each at least that no other block of it covers.
// False when the table would overflow.
template <int W>
bool PairingExistence<W>::collectChoices(int g, LineSet lines, CellSet free) {
    struct Blk {
        CellSet cells;
        LineSet covers;
    };
    Blk blocks[64];
    int n = 0;
    CellSet onLines = 0;
    for (LineSet l = lines; any(l); l = withoutLowest(l)) onLines |= tables_.LINES[lowestMember(l)];
    onLines &= free;
    for (CellSet xs = onLines; xs; xs &= xs - 1) {
        const int x = lowestBit(xs);
        for (CellSet ys = xs & (xs - 1); ys; ys &= ys - 1) {
            const int y = lowestBit(ys);
            const LineSet covers = lines & tables_.CELL_LBITS[x] & tables_.CELL_LBITS[y];
            if (any(covers)) {
                if (n == 64) return false;
                blocks[n++] = Blk{cellBit(x) | cellBit(y), covers};
            }
        }
    }
    first_[g] = choiceCount_;
    auto add = [&](CellSet c) {
        if (choiceCount_ == MAX_CHOICES) return false;
        choices_[choiceCount_++] = c;
        return true;
    };
    for (int a = 0; a < n; ++a) {
        if (blocks[a].covers == lines) {
            if (!add(blocks[a].cells)) return false;
            continue;
        }
        for (int b = a + 1; b < n; ++b) {
            if (blocks[a].cells & blocks[b].cells) continue;
            const LineSet ab = blocks[a].covers | blocks[b].covers;
            // Each block must cover a line the other does not, else it is superfluous.
            if (!any(blocks[a].covers & ~blocks[b].covers) ||
                !any(blocks[b].covers & ~blocks[a].covers)) {
                continue;
            }
            if (ab == lines) {
                if (!add(blocks[a].cells | blocks[b].cells)) return false;
                continue;
            }
            for (int c = b + 1; c < n; ++c) {
                if ((blocks[c].cells & (blocks[a].cells | blocks[b].cells)) != 0) continue;
                if ((ab | blocks[c].covers) != lines) continue;
                // Minimal: every one of the three covers a line the other two do not. The
                // third does, since the first two leave a line uncovered.
                const LineSet ca = blocks[a].covers, cb = blocks[b].covers, cc = blocks[c].covers;
                if (!any(ca & ~(cb | cc)) || !any(cb & ~(ca | cc))) continue;
                if (!add(blocks[a].cells | blocks[b].cells | blocks[c].cells)) return false;
            }
        }
    }
    return true;
}

template <int W>
typename PairingExistence<W>::Answer PairingExistence<W>::decide(CellSet free, LineSet live,
                                                                 std::int64_t cap) {
    groups_ = 0;
    choiceCount_ = 0;
    for (int g = 0; g < groupCount_; ++g) {
        const LineSet lines = live & groupLines_[g];
        if (!any(lines)) continue;
        if (largeGroups_ && memberCount(lines) > 3) return Answer::unknown;
        if (!collectChoices(groups_, lines, free)) return Answer::unknown;
        if (choiceCount_ == first_[groups_]) return Answer::none;  // a group without choice
        ++groups_;
    }
    first_[groups_] = choiceCount_;
    if (groups_ == 0) return Answer::some;
    Open o{};
    conflictCount_.fill(0);
    for (int g = 0; g < groups_; ++g) {
        const int n = first_[g + 1] - first_[g];
        if (n > MAX_GROUP_CHOICES) return Answer::unknown;
        o.compatible[g] = n == 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << n) - 1;
        for (int i = 0; i < n; ++i) {
            for (CellSet cs = choices_[first_[g] + i]; cs; cs &= cs - 1) {
                const int c = lowestBit(cs);
                // Groups are visited in ascending order, so a cell's entry for this group,
                // if it has one, is its last.
                int k = conflictCount_[c];
                if (k > 0 && conflicts_[c][k - 1].group == g) {
                    --k;
                } else {
                    if (k == 4) return Answer::unknown;  // a cell lies on four carriers at most
                    conflicts_[c][k] = CellConflict{static_cast<std::uint8_t>(g), 0};
                    ++conflictCount_[c];
                }
                conflicts_[c][k].choices |= std::uint64_t{1} << i;
            }
        }
    }
    nodes_ = 0;
    cap_ = cap;
    gaveUp_ = false;
    fails_.begin();
    const std::uint32_t all = groups_ == 32 ? ~0u : (1u << groups_) - 1;
    if (search(all, 0, o)) return Answer::some;
    return gaveUp_ ? Answer::unknown : Answer::none;
}

template <int W>
HOT_POPCNT bool PairingExistence<W>::search(std::uint32_t open, CellSet used, const Open& o) {
    if (open == 0) return true;
    if (fails_.find(open, used)) return false;
    if (++nodes_ > cap_) {
        gaveUp_ = true;
        return false;
    }
    // The open group with the fewest choices that avoid the used cells; none left fails.
    int best = -1, bestCount = MAX_GROUP_CHOICES + 1;
    for (std::uint32_t rest = open; rest; rest &= rest - 1) {
        const int g = lowestBit(rest);
        const int count = popcount(o.compatible[g]);
        if (count < bestCount) {
            best = g;
            bestCount = count;
            if (count <= 1) break;
        }
    }
    if (bestCount > 0) {
        const std::uint32_t rest = open & ~(1u << best);
        for (std::uint64_t cs = o.compatible[best]; cs; cs &= cs - 1) {
            const CellSet taken = choices_[first_[best] + lowestBit(cs)];
            Open next = o;
            for (CellSet t = taken; t; t &= t - 1) {
                const int c = lowestBit(t);
                for (int k = 0; k < conflictCount_[c]; ++k) {
                    next.compatible[conflicts_[c][k].group] &= ~conflicts_[c][k].choices;
                }
            }
            if (search(rest, used | taken, next)) return true;
            if (gaveUp_) return false;
        }
    }
    fails_.insert(open, used, 0);
    return false;
}

template class PairingExistence<1>;
template class PairingExistence<2>;
template class PairingExistence<3>;
template class PairingExistence<4>;

}  // namespace engine
