// A plain prover for the tests, written from docs/proof-format.md alone: an exhaustive
// search over a small position that writes, for a Breaker win, the proof file the
// documented rules ask for (the board's lines in ascending mask order, the documented
// reduction after every Breaker move, zones as the rules compute them). It shares no code
// with the search, the writer, the reader or the checker, so that the checker accepting
// its proofs on many boards pins the rules as documented.
#pragma once

#include <algorithm>
#include <map>
#include <optional>
#include <random>
#include <tuple>

#include "proof_codec.h"

namespace proof_test {

inline std::uint64_t bit(int c) {
    return std::uint64_t{1} << c;
}

struct TestBoard {
    int rows = 0, cols = 0, k = 0;
    std::uint64_t cells = 0;
    std::vector<std::uint64_t> lines;  // ascending masks
    std::vector<LineSet> through;      // per cell, the set of its lines

    TestBoard(int r, int c, int kk) : rows(r), cols(c), k(kk) {
        cells = r * c == 64 ? ~std::uint64_t{0} : bit(r * c) - 1;
        const int dirs[4][2] = {{1, 0}, {0, 1}, {1, 1}, {1, -1}};
        for (int y = 0; y < r; ++y) {
            for (int x = 0; x < c; ++x) {
                for (const auto& d : dirs) {
                    const int ey = y + (kk - 1) * d[0], ex = x + (kk - 1) * d[1];
                    if (ey >= r || ex < 0 || ex >= c) continue;
                    std::uint64_t m = 0;
                    for (int i = 0; i < kk; ++i) m |= bit((y + i * d[0]) * c + x + i * d[1]);
                    lines.push_back(m);
                }
            }
        }
        std::sort(lines.begin(), lines.end());
        through.assign(static_cast<std::size_t>(r * c), LineSet{});
        for (std::size_t j = 0; j < lines.size(); ++j) {
            for (int cell = 0; cell < r * c; ++cell) {
                if (lines[j] & bit(cell))
                    through[static_cast<std::size_t>(cell)][j / 64] |= bit(j % 64);
            }
        }
    }
    int size() const { return rows * cols; }
    LineSet all() const {
        LineSet s{};
        for (std::size_t j = 0; j < lines.size(); ++j) s[j / 64] |= bit(j % 64);
        return s;
    }
};

inline LineSet operator&(LineSet a, const LineSet& b) {
    for (std::size_t w = 0; w < 4; ++w) a[w] &= b[w];
    return a;
}
inline LineSet without(LineSet a, const LineSet& b) {
    for (std::size_t w = 0; w < 4; ++w) a[w] &= ~b[w];
    return a;
}
inline bool empty(const LineSet& a) {
    return (a[0] | a[1] | a[2] | a[3]) == 0;
}
inline bool has(const LineSet& a, std::size_t j) {
    return a[j / 64] >> (j % 64) & 1;
}

struct Reduced {
    std::uint64_t free = 0, removed = 0;
    LineSet live{};
};

// The documented reduction: free cells on no live line out; then the twin pair with the
// lowest first cell (then the lowest second cell) out with its lines; again until
// neither applies.
inline Reduced reduceDoc(const TestBoard& b, std::uint64_t free, LineSet live) {
    Reduced r{free, 0, live};
    for (;;) {
        for (int c = 0; c < b.size(); ++c) {
            if ((r.free & bit(c)) && empty(r.live & b.through[static_cast<std::size_t>(c)])) {
                r.free &= ~bit(c);
                r.removed |= bit(c);
            }
        }
        bool paired = false;
        for (int x = 0; x < b.size() && !paired; ++x) {
            if (!(r.free & bit(x))) continue;
            const LineSet lx = r.live & b.through[static_cast<std::size_t>(x)];
            for (int y = x + 1; y < b.size() && !paired; ++y) {
                if (!(r.free & bit(y)) || (r.live & b.through[static_cast<std::size_t>(y)]) != lx)
                    continue;
                r.free &= ~(bit(x) | bit(y));
                r.removed |= bit(x) | bit(y);
                r.live = without(r.live, lx);
                paired = true;
            }
        }
        if (!paired) return r;
    }
}

// Builds proofs of positions on one board by exhaustive search.
class ProofBuilder {
  public:
    explicit ProofBuilder(const TestBoard& b) : b_(b) {}

    // A version 2 proof that Breaker wins the position, or nothing when Maker wins it.
    // With `f` given, the header names the start as f (and g) instead of a position.
    std::optional<PFile> prove(std::uint64_t maker, std::uint64_t breaker, bool breakerToMove,
                               std::int32_t f = -1, std::int32_t g = -1) {
        pool_.clear();
        memo_.clear();
        std::uint64_t free = b_.cells & ~maker & ~breaker;
        LineSet live = b_.all();
        for (std::size_t j = 0; j < b_.lines.size(); ++j) {
            if (b_.lines[j] & breaker) live[j / 64] &= ~bit(j % 64);
        }
        if (!breakerToMove) {
            const Reduced r = reduceDoc(b_, free, live);
            free = r.free;
            live = r.live;
        }
        const int root = solve(free, live, maker, breakerToMove);
        if (root < 0) return std::nullopt;
        PFile p;
        p.version = 2;
        p.rows = b_.rows;
        p.cols = b_.cols;
        p.k = b_.k;
        p.maker = maker;
        p.breaker = breaker;
        p.startFlags = breakerToMove ? 1 : 0;
        p.f = f;
        p.g = g;
        // Only what the root reaches, children before parents.
        std::vector<int> number(pool_.size(), -1);
        emit(root, number, p.nodes);
        p.root = static_cast<std::uint32_t>(p.nodes.size() - 1);
        return p;
    }

  private:
    bool makerOwnsALine(std::uint64_t maker, const LineSet& live) const {
        for (std::size_t j = 0; j < b_.lines.size(); ++j) {
            if (has(live, j) && (b_.lines[j] & ~maker) == 0) return true;
        }
        return false;
    }
    bool potentialBelowLimit(std::uint64_t maker, const LineSet& live) const {
        // Sum of 2^(Maker cells) below 2^k, as a sum of 2^-(free cells) below 1 in
        // exact halves: compare term by term in 128 bits.
        unsigned __int128 sum = 0;
        for (std::size_t j = 0; j < b_.lines.size(); ++j) {
            if (has(live, j))
                sum += static_cast<unsigned __int128>(1)
                       << __builtin_popcountll(b_.lines[j] & maker);
        }
        return sum < (static_cast<unsigned __int128>(1) << b_.k);
    }
    // Blocks covering every live line, by backtracking on the first uncovered line.
    bool pairing(std::uint64_t free, const LineSet& live, std::uint64_t used,
                 std::vector<std::pair<std::uint8_t, std::uint8_t>>& blocks, int budget) const {
        if (budget <= 0) return false;
        std::size_t open = b_.lines.size();
        for (std::size_t j = 0; j < b_.lines.size() && open == b_.lines.size(); ++j) {
            if (!has(live, j)) continue;
            bool covered = false;
            for (const auto& [x, y] : blocks) {
                covered = covered || ((b_.lines[j] & bit(x)) && (b_.lines[j] & bit(y)));
            }
            if (!covered) open = j;
        }
        if (open == b_.lines.size()) return true;
        const std::uint64_t cand = b_.lines[open] & free & ~used;
        for (int x = 0; x < 64; ++x) {
            if (!(cand & bit(x))) continue;
            for (int y = x + 1; y < 64; ++y) {
                if (!(cand & bit(y))) continue;
                blocks.emplace_back(static_cast<std::uint8_t>(x), static_cast<std::uint8_t>(y));
                if (pairing(free, live, used | bit(x) | bit(y), blocks, budget - 1)) return true;
                blocks.pop_back();
            }
        }
        return false;
    }

    int add(PNode n) {
        pool_.push_back(std::move(n));
        return static_cast<int>(pool_.size() - 1);
    }
    std::uint64_t own(int i) const {
        return pool_[static_cast<std::size_t>(i)].zone & pool_[static_cast<std::size_t>(i)].free;
    }

    int solve(std::uint64_t free, const LineSet& live, std::uint64_t maker, bool btm) {
        const auto key = std::make_tuple(free, maker, live, btm);
        if (const auto it = memo_.find(key); it != memo_.end()) return it->second;
        const int result = search(free, live, maker, btm);
        memo_[key] = result;
        return result;
    }

    int search(std::uint64_t free, const LineSet& live, std::uint64_t maker, bool btm) {
        if (makerOwnsALine(maker, live)) return -1;
        PNode n;
        n.free = free;
        n.live = live;
        n.maker = maker;
        n.flags = btm ? 1 : 0;
        if (empty(live)) {
            n.kind = ALL_BLOCKED;
            return add(n);
        }
        if (btm && potentialBelowLimit(maker, live)) {
            n.kind = POTENTIAL;
            n.zone = free;
            return add(n);
        }
        std::vector<std::pair<std::uint8_t, std::uint8_t>> blocks;
        if (pairing(free, live, 0, blocks, 32)) {
            n.kind = PAIRING;
            n.blocks = blocks;
            for (const auto& [x, y] : blocks) n.zone |= bit(x) | bit(y);
            return add(n);
        }
        if (btm) {
            for (int m = 0; m < b_.size(); ++m) {
                if (!(free & bit(m))) continue;
                const Reduced r = reduceDoc(b_, free & ~bit(m),
                                            without(live, b_.through[static_cast<std::size_t>(m)]));
                const int c = solve(r.free, r.live, maker, false);
                if (c < 0) continue;
                n.kind = BREAKER_OR;
                n.move = static_cast<std::uint8_t>(m);
                n.children = {{n.move, static_cast<std::uint32_t>(c)}};
                n.zone = bit(m) | own(c) | r.removed;
                return add(n);
            }
            return -1;
        }
        n.kind = MAKER_AND;
        for (int x = 0; x < b_.size(); ++x) {
            if (!(free & bit(x))) continue;
            const int c = solve(free & ~bit(x), live, maker | bit(x), true);
            if (c < 0) return -1;
            n.children.emplace_back(static_cast<std::uint8_t>(x), static_cast<std::uint32_t>(c));
            n.zone |= own(c);
        }
        return add(n);
    }

    void emit(int i, std::vector<int>& number, std::vector<PNode>& out) const {
        if (number[static_cast<std::size_t>(i)] >= 0) return;
        PNode n = pool_[static_cast<std::size_t>(i)];
        for (auto& child : n.children) {
            emit(static_cast<int>(child.second), number, out);
            child.second = static_cast<std::uint32_t>(number[child.second]);
        }
        number[static_cast<std::size_t>(i)] = static_cast<int>(out.size());
        out.push_back(std::move(n));
    }

    const TestBoard& b_;
    std::vector<PNode> pool_;
    std::map<std::tuple<std::uint64_t, std::uint64_t, LineSet, bool>, int> memo_;
};

struct Start {
    std::uint64_t maker = 0, breaker = 0;
    bool breakerToMove = false;
};

// A position with `free` cells left, all near a random centre, after moves elsewhere,
// Maker first. Maker never completes a line (so no game excludes the position) and
// mostly takes the cell that weighs most on the lines reaching the free cells, Breaker
// mostly the cell of greatest danger (a line through it weighs 2^(Maker cells on it);
// ties, and the other moves, at random): so Breaker wins often, with lines through the
// free cells live. With an even number of moves either side may be to move. Nothing
// when Maker finds no move.
inline std::optional<Start> randomStart(const TestBoard& b, int free, std::mt19937_64& rng) {
    const int centre = static_cast<int>(rng() % static_cast<std::uint64_t>(b.size()));
    std::vector<std::pair<int, int>> near;  // (squared distance * 64 + random, cell)
    for (int c = 0; c < b.size(); ++c) {
        const int dy = c / b.cols - centre / b.cols, dx = c % b.cols - centre % b.cols;
        near.emplace_back((dy * dy + dx * dx) * 64 + static_cast<int>(rng() % 64), c);
    }
    std::sort(near.begin(), near.end());
    std::uint64_t keep = 0;
    for (int i = 0; i < free; ++i) keep |= bit(near[static_cast<std::size_t>(i)].second);
    const int taken = b.size() - free;
    Start s;
    // How often each side plays its best cell, in quarters: a spread of strengths over
    // the positions drawn.
    const std::uint64_t makerAim = rng() % 4, breakerAim = 2 + rng() % 3;
    for (int i = 0; i < taken; ++i) {
        const bool makerMoves = i % 2 == 0;
        const bool greedy = rng() % 4 < (makerMoves ? makerAim : breakerAim);
        std::vector<int> moves;
        std::uint64_t best = 0;
        for (int c = 0; c < b.size(); ++c) {
            if ((s.maker | s.breaker | keep) & bit(c)) continue;
            bool completes = false;
            std::uint64_t score = 1;
            for (const std::uint64_t line : b.lines) {
                completes = completes || (line & ~(s.maker | bit(c))) == 0;
                if ((line & bit(c)) && !(line & s.breaker) && (!makerMoves || (line & keep))) {
                    score += std::uint64_t{1} << __builtin_popcountll(line & s.maker);
                }
            }
            if (makerMoves && completes) continue;
            if (!greedy) {
                moves.push_back(c);
            } else if (score >= best) {
                if (score > best) moves.clear();
                best = score;
                moves.push_back(c);
            }
        }
        if (moves.empty()) return std::nullopt;
        const int c = moves[static_cast<std::size_t>(rng() % moves.size())];
        (makerMoves ? s.maker : s.breaker) |= bit(c);
    }
    s.breakerToMove = taken % 2 == 1 || rng() % 2 == 0;
    return s;
}

}  // namespace proof_test
