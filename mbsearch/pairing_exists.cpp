#include "pairing_exists.h"

#include <algorithm>
#include <initializer_list>

namespace engine {

template <int W, int CW>
void PairingExistence<W, CW>::buildGroups() {
    groupCount_ = 0;
    LineSet assigned{};
    const std::vector<CellSet>& lines = tables_.LINES;
    const int n = static_cast<int>(lines.size());
    for (int j = 0; j < n && groupCount_ < MAX_GROUPS; ++j) {
        if (hasLine(assigned, j)) continue;
        LineSet g = singleLine<LineSet>(j);
        for (int k = j + 1; k < n; ++k) {
            if (memberCount(lines[static_cast<std::size_t>(j)] &
                            lines[static_cast<std::size_t>(k)]) >= 2) {
                g |= singleLine<LineSet>(k);
            }
        }
        assigned |= g;
        largeGroups_ = largeGroups_ || memberCount(g) > 4;
        CellSet cells = 0;
        for (LineSet l = g; any(l); l = withoutLowest(l)) cells |= lines[lowestMember(l)];
        groupCells_[static_cast<std::size_t>(groupCount_)] = cells;
        groupLines_[static_cast<std::size_t>(groupCount_++)] = g;
    }
}

// Appends the minimal choices of a group whose live lines are `lines`: sets of disjoint
// blocks, each two free cells on one of the lines, that together lie across every line,
// none of them superfluous. A group has at most four lines here, so a minimal choice
// has at most four blocks, one line each at least that no other block of it covers.
// Three lines or fewer: the choices of one, two and three blocks in the order of their
// blocks; four lines: those of up to four blocks found by covering the lowest line not
// yet covered, each cell set once.
// False when the table would overflow.
template <int W, int CW>
HOT_POPCNT bool PairingExistence<W, CW>::collectChoices(int g, LineSet lines, CellSet free) {
    using Cell = typename Block::Cell;
    struct Blk {
        CellSet cells;
        LineSet covers;
        Cell x, y;
    };
    Blk blocks[64];
    int n = 0;
    CellSet onLines = 0;
    for (LineSet l = lines; any(l); l = withoutLowest(l)) onLines |= tables_.LINES[lowestMember(l)];
    onLines &= free;
    for (CellSet xs = onLines; xs; xs = withoutLowest(xs)) {
        const int x = lowestMember(xs);
        for (CellSet ys = withoutLowest(xs); ys; ys = withoutLowest(ys)) {
            const int y = lowestMember(ys);
            const LineSet covers = lines & tables_.CELL_LBITS[x] & tables_.CELL_LBITS[y];
            if (any(covers)) {
                if (n == 64) return false;
                blocks[n++] = Blk{cellBit<CellSet>(x) | cellBit<CellSet>(y), covers,
                                  static_cast<Cell>(x), static_cast<Cell>(y)};
            }
        }
    }
    first_[g] = choiceCount_;
    auto add = [&](std::initializer_list<const Blk*> parts) {
        if (choiceCount_ == MAX_CHOICES) return false;
        CellSet c = 0;
        ChoiceBlocks& cb = choiceBlocks_[choiceCount_];
        cb.count = 0;
        for (const Blk* b : parts) {
            c |= b->cells;
            cb.cells[cb.count++] = Block{b->x, b->y};
        }
        choices_[choiceCount_++] = c;
        return true;
    };
    if (memberCount(lines) == 4) {
        // Depth-first over the blocks of the lowest uncovered line, disjoint from the ones
        // taken; a cover is kept when minimal and its cells are not kept already.
        const Blk* taken[4];
        const auto cover = [&](auto&& self, LineSet uncovered, CellSet used, int depth) -> bool {
            if (!any(uncovered)) {
                for (int i = 0; i < depth; ++i) {
                    LineSet others{};
                    for (int j = 0; j < depth; ++j) {
                        if (j != i) others |= taken[j]->covers;
                    }
                    if (!any(taken[i]->covers & ~others)) return true;
                }
                for (int i = first_[g]; i < choiceCount_; ++i) {
                    if (choices_[i] == used) return true;
                }
                if (choiceCount_ == MAX_CHOICES) return false;
                ChoiceBlocks& cb = choiceBlocks_[choiceCount_];
                cb.count = static_cast<std::uint8_t>(depth);
                for (int i = 0; i < depth; ++i) cb.cells[i] = Block{taken[i]->x, taken[i]->y};
                choices_[choiceCount_++] = used;
                return true;
            }
            if (depth == 4) return true;
            const int line = lowestMember(uncovered);
            for (int b = 0; b < n; ++b) {
                if (!hasLine(blocks[b].covers, line) || any(blocks[b].cells & used)) continue;
                taken[depth] = &blocks[b];
                if (!self(self, uncovered & ~blocks[b].covers, used | blocks[b].cells, depth + 1)) {
                    return false;
                }
            }
            return true;
        };
        return cover(cover, lines, 0, 0);
    }
    for (int a = 0; a < n; ++a) {
        if (blocks[a].covers == lines) {
            if (!add({&blocks[a]})) return false;
            continue;
        }
        for (int b = a + 1; b < n; ++b) {
            if (any(blocks[a].cells & blocks[b].cells)) continue;
            const LineSet ab = blocks[a].covers | blocks[b].covers;
            // Each block must cover a line the other does not, else it is superfluous.
            if (!any(blocks[a].covers & ~blocks[b].covers) ||
                !any(blocks[b].covers & ~blocks[a].covers)) {
                continue;
            }
            if (ab == lines) {
                if (!add({&blocks[a], &blocks[b]})) return false;
                continue;
            }
            for (int c = b + 1; c < n; ++c) {
                if (any(blocks[c].cells & (blocks[a].cells | blocks[b].cells))) continue;
                if ((ab | blocks[c].covers) != lines) continue;
                // Minimal: every one of the three covers a line the other two do not. The
                // third does, since the first two leave a line uncovered.
                const LineSet ca = blocks[a].covers, cb = blocks[b].covers, cc = blocks[c].covers;
                if (!any(ca & ~(cb | cc)) || !any(cb & ~(ca | cc))) continue;
                if (!add({&blocks[a], &blocks[b], &blocks[c]})) return false;
            }
        }
    }
    return true;
}

template <int W, int CW>
bool PairingExistence<W, CW>::choicesOf(int g, LineSet lines, CellSet free) {
    if (!known_) known_.reset(new KnownChoices[MAX_GROUPS]());
    KnownChoices& k = known_[static_cast<std::size_t>(g)];
    const CellSet cells = free & groupCells_[static_cast<std::size_t>(g)];
    const int start = choiceCount_;
    if (k.valid && k.lines == lines && k.cells == cells) {
        if (k.overflow || k.count > MAX_CHOICES - start) return false;
        first_[groups_] = start;
        if (k.count <= MAX_GROUP_CHOICES) {
            std::copy_n(k.choices.begin(), k.count, choices_.begin() + start);
            std::copy_n(k.blocks.begin(), k.count, choiceBlocks_.begin() + start);
        }
        choiceCount_ += k.count;
        return true;
    }
    const bool ok = collectChoices(groups_, lines, free);
    // A list cut short by the table's end is not known whole, and is not kept.
    if (!ok && choiceCount_ == MAX_CHOICES) {
        k.valid = false;
        return false;
    }
    k.valid = true;
    k.lines = lines;
    k.cells = cells;
    k.overflow = !ok;
    k.count = ok ? choiceCount_ - start : 0;
    if (ok && k.count <= MAX_GROUP_CHOICES) {
        std::copy_n(choices_.begin() + start, k.count, k.choices.begin());
        std::copy_n(choiceBlocks_.begin() + start, k.count, k.blocks.begin());
    }
    return ok;
}

template <int W, int CW>
void PairingExistence<W, CW>::learn(LineSet lines, CellSet free) {
    coreLines_ = lines;
    typename FailingCores<W, CW>::LineNumber numbers[FailingCores<W, CW>::MAX_LINES];
    int n = 0;
    CellSet cells = 0;
    for (LineSet l = lines; any(l); l = withoutLowest(l)) {
        const int j = lowestMember(l);
        numbers[n++] = static_cast<typename FailingCores<W, CW>::LineNumber>(j);
        cells |= tables_.LINES[static_cast<std::size_t>(j)];
    }
    cores_.insert(numbers, n, cells & ~free);
}

template <int W, int CW>
bool PairingExistence<W, CW>::refutedByCore(CellSet free, LineSet live) {
    typename FailingCores<W, CW>::LineBits dead{};
    const LineSet deadLines = tables_.allLines() & ~live;
    for (int w = 0; w < W; ++w) dead[static_cast<std::size_t>(w)] = wordOf(deadLines, w);
    if (!cores_.refutes(dead, free)) return false;
    ++coreRefutations_;
    nodes_ = 0;
    coreLines_ = live;
    return true;
}

template <int W, int CW>
HOT_POPCNT typename PairingExistence<W, CW>::Answer PairingExistence<W, CW>::decideBySearch(
    CellSet free, LineSet live, std::int64_t cap) {
    nodes_ = 0;
    coreLines_ = LineSet{};
    groups_ = 0;
    choiceCount_ = 0;
    for (int g = 0; g < groupCount_; ++g) {
        const LineSet lines = live & groupLines_[g];
        if (!any(lines)) continue;
        if (largeGroups_ && memberCount(lines) > 4) return Answer::unknown;
        if (!choicesOf(g, lines, free)) return Answer::unknown;
        if (choiceCount_ == first_[groups_]) {
            // A group without choice: its lines alone have no pairing.
            learn(lines, free);
            return Answer::none;
        }
        liveOf_[groups_] = lines;
        ++groups_;
    }
    first_[groups_] = choiceCount_;
    if (groups_ == 0) return Answer::some;
    Compatible& o = compatible_[0];
    conflictCount_.fill(0);
    for (int g = 0; g < groups_; ++g) {
        const int n = first_[g + 1] - first_[g];
        if (n > MAX_GROUP_CHOICES) return Answer::unknown;
        o[g] = n == 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << n) - 1;
        CellSet reach = 0;
        for (int i = 0; i < n; ++i) {
            reach |= choices_[first_[g] + i];
            for (CellSet cs = choices_[first_[g] + i]; cs; cs = withoutLowest(cs)) {
                const int c = lowestMember(cs);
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
        reach_[g] = reach;
    }
    weight_.fill(1);
    cap_ = cap;
    gaveUp_ = false;
    if (++decision_ == 0) {
        killsBuilt_.fill(0);
        decision_ = 1;
    }
    killsUsed_ = 0;
    fails_.begin();
    const GroupSet all = firstGroups(groups_);
    Conflict why;
    if (search(all, 0, 0, why)) return Answer::some;
    if (gaveUp_) return Answer::unknown;
    // The root uses no cell, so its conflict is a set of groups whose lines alone have
    // no pairing.
    LineSet core{};
    for (GroupSet gs = why.groups; gs; gs = withoutLowestGroup(gs))
        core |= liveOf_[lowestGroup(gs)];
    learn(core, free);
    return Answer::none;
}

// A conflict names groups open at the state and cells used there. When a group has no
// choice left, the used cells of its choices explain it. When every choice of the
// branching group g fails, the conflicts of its children, less g's own cells, together
// with g and the used cells that ruled out g's other choices, explain the state. A child
// whose conflict avoids g's choice explains the state by itself, and g's remaining
// choices are not tried: they would fail the same way.
//
// Every open group has a choice left when the search enters a state: a choice that
// leaves an open group none fails on the spot, without a call.
template <int W, int CW>
void PairingExistence<W, CW>::buildKills(int g, int choice) {
    killsBuilt_[choice] = decision_;
    killFirst_[choice] = static_cast<std::uint16_t>(killsUsed_);
    int n = 0;
    Kill* kill = &kills_[killsUsed_];
    for (CellSet t = choices_[choice]; t; t = withoutLowest(t)) {
        const int c = lowestMember(t);
        for (int k = 0; k < conflictCount_[c]; ++k) {
            const int h = conflicts_[c][k].group;
            if (h == g) continue;
            int e = 0;
            while (e < n && kill[e].group != h) ++e;
            if (e == n) kill[n++] = Kill{h, 0};
            kill[e].choices |= conflicts_[c][k].choices;
        }
    }
    killCount_[choice] = static_cast<std::uint8_t>(n);
    killsUsed_ += n;
}

template <int W, int CW>
HOT_POPCNT bool PairingExistence<W, CW>::search(GroupSet open, CellSet used, int depth,
                                                Conflict& why) {
    if (open == 0) return true;
    const Compatible& o = compatible_[depth];
    // The open group with the fewest choices that avoid the used cells for its weight,
    // and the cells of every open group's choices: used cells outside them change nothing
    // below, so the state is keyed without them.
    int best = -1, bestCount = MAX_GROUP_CHOICES + 1;
    std::uint32_t bestWeight = 1;
    CellSet reach = 0;
    for (GroupSet rest = open; rest; rest = withoutLowestGroup(rest)) {
        const int g = lowestGroup(rest);
        reach |= reach_[g];
        const int count = popcount(o[g]);
        if (static_cast<std::uint64_t>(count) * bestWeight <
            static_cast<std::uint64_t>(bestCount) * weight_[g]) {
            best = g;
            bestCount = count;
            bestWeight = weight_[g];
        }
    }
    used &= reach;
    if (const auto* seen = fails_.find(open, used)) {
        why = seen->value;
        return false;
    }
    if (++nodes_ > cap_) {
        gaveUp_ = true;
        return false;
    }
    // The used cells of best's choices are exactly those ruling out its other choices.
    Conflict mine{groupBit(best), used & reach_[best]};
    const GroupSet rest = open & ~groupBit(best);
    Compatible& next = compatible_[depth + 1];
    for (std::uint64_t cs = o[best]; cs; cs &= cs - 1) {
        const int choice = first_[best] + lowestBit(cs);
        const CellSet taken = choices_[choice];
        // The choices of the other groups that share a cell with the one taken go. Closed
        // groups' entries are copied and changed too, and never read.
        if (killsBuilt_[choice] != decision_) buildKills(best, choice);
        std::copy_n(o.begin(), groups_, next.begin());
        GroupSet emptied = 0;
        const Kill* kill = &kills_[killFirst_[choice]];
        for (int k = 0; k < killCount_[choice]; ++k) {
            const int g = kill[k].group;
            next[g] &= ~kill[k].choices;
            if constexpr (std::is_integral_v<GroupSet>) {
                emptied |= static_cast<std::uint32_t>(next[g] == 0) << g;
            } else if (next[g] == 0) {
                emptied |= groupBit(g);
            }
        }
        emptied &= rest;
        chosen_[depth] = static_cast<std::int16_t>(choice);
        Conflict child;
        if (emptied) {
            const int g = lowestGroup(emptied);
            ++weight_[g];
            child = Conflict{groupBit(g), (used | taken) & reach_[g]};
        } else {
            if (search(rest, used | taken, depth + 1, child)) return true;
            if (gaveUp_) return false;
        }
        if (!any(child.cells & taken)) {
            mine = child;
            break;
        }
        mine.groups |= child.groups;
        mine.cells |= child.cells & ~taken;
    }
    fails_.insert(open, used, mine);
    why = mine;
    return false;
}

template <int W, int CW>
int PairingExistence<W, CW>::pairingBlocks(Block* out) const {
    int n = 0;
    for (int d = 0; d < groups_; ++d) {
        const ChoiceBlocks& cb = choiceBlocks_[static_cast<std::size_t>(chosen_[d])];
        for (int b = 0; b < cb.count && n < MAX_CELLS / 2; ++b) out[n++] = cb.cells[b];
    }
    return n;
}

#define ENGINE_PAIRING_EXISTENCE(W, CW) template class PairingExistence<W, CW>;
ENGINE_FOR_EACH_WIDTHS(ENGINE_PAIRING_EXISTENCE)

}  // namespace engine
