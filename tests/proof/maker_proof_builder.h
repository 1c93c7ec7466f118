// A plain solver of Maker's win for the tests, and the builder of the proofs that Maker
// wins, written from docs/proof-format.md alone: minimax with a memo over every position
// of a small board (up to 30 cells), and for a Maker win the proof file of the Maker-proof
// kinds with exact zones (each node's zone is exactly what its rule requires). It shares
// no code with any search, the writer, the reader or the checker, so that the checker
// accepting its proofs, and refusing its forgeries of positions Maker does not win, pins
// the rules as documented.
#pragma once

#include <optional>
#include <unordered_map>

#include "proof_builder.h"

namespace proof_test {

// How a Maker-win proof answers Breaker at a breaker_replies node.
enum class Replies {
    every,    // every free cell, always
    threats,  // the cells completing Maker's lines when there are any, else every free cell
    pass,     // Breaker's pass first, then every free cell of the pass child's zone
};
struct Style {
    Replies replies = Replies::every;
    // Maker's completing move played (a maker_move to a maker_line of the line he owns),
    // instead of a maker_line that completes it with its move.
    bool ownLines = false;
};

class MakerProofBuilder {
  public:
    explicit MakerProofBuilder(const TestBoard& b) : b_(b) {
        if (b.size() > 30) throw std::runtime_error("the plain solver holds up to 30 cells");
    }

    // Whether Maker wins the position with that side to move (Breaker's cells are the
    // board's cells that are neither free nor Maker's).
    bool makerWins(std::uint64_t maker, std::uint64_t breaker, bool breakerToMove) {
        return wins(b_.cells & ~maker & ~breaker, maker, breakerToMove);
    }

    // A version 2 proof that Maker wins the position, or nothing when he does not.
    std::optional<PFile> prove(std::uint64_t maker, std::uint64_t breaker, bool breakerToMove,
                               Style mode, std::int32_t f = -1, std::int32_t g = -1) {
        if (!makerWins(maker, breaker, breakerToMove)) return std::nullopt;
        start();
        return file(build(b_.cells & ~maker & ~breaker, maker, breakerToMove, mode), maker, breaker,
                    breakerToMove, f, g);
    }

    // For a position Maker does not win, a file of the Maker-proof kinds shaped as a
    // proof would be, with every zone as its rule requires, that drops what it must:
    // at a Breaker-to-move node the replies after which Maker loses (with `pass`, after a
    // pass where Maker wins it), and where nothing is left, a maker_line Maker does not
    // own or a breaker_replies node without entries. The checker must refuse it.
    PFile forge(std::uint64_t maker, std::uint64_t breaker, bool breakerToMove, bool pass) {
        if (makerWins(maker, breaker, breakerToMove)) throw std::logic_error("Maker wins it");
        start();
        return file(forged(b_.cells & ~maker & ~breaker, maker, breakerToMove, pass), maker,
                    breaker, breakerToMove, -1, -1);
    }

  private:
    static std::uint64_t key(std::uint64_t free, std::uint64_t maker, bool btm) {
        return free | maker << 30 | static_cast<std::uint64_t>(btm) << 60;
    }

    bool ownsLine(std::uint64_t maker) const {
        for (const std::uint64_t line : b_.lines) {
            if ((line & ~maker) == 0) return true;
        }
        return false;
    }
    // The free cells each completing a line of Maker's cells and itself.
    std::uint64_t completions(std::uint64_t free, std::uint64_t maker) const {
        std::uint64_t t = 0;
        for (const std::uint64_t line : b_.lines) {
            const std::uint64_t rest = line & ~maker;
            if (rest != 0 && (rest & (rest - 1)) == 0 && (rest & free)) t |= rest;
        }
        return t;
    }
    LineSet liveOf(std::uint64_t free, std::uint64_t maker) const {
        const std::uint64_t breaker = b_.cells & ~free & ~maker;
        LineSet live{};
        for (std::size_t j = 0; j < b_.lines.size(); ++j) {
            if (!(b_.lines[j] & breaker)) live[j / 64] |= bit(static_cast<int>(j % 64));
        }
        return live;
    }

    // Minimax: Maker wins when he owns a line; the game is lost when no cell is free.
    bool wins(std::uint64_t free, std::uint64_t maker, bool btm) {
        if (ownsLine(maker)) return true;
        if (free == 0) return false;
        const std::uint64_t k = key(free, maker, btm);
        if (const auto it = solved_.find(k); it != solved_.end()) return it->second;
        bool won;
        const std::uint64_t t = completions(free, maker);
        if (!btm) {
            won = t != 0;
            for (std::uint64_t m = free; m && !won; m &= m - 1) {
                won = wins(free & ~(m & -m), maker | (m & -m), true);
            }
        } else if (t & (t - 1)) {
            won = true;  // two cells complete lines: Breaker takes one at most
        } else {
            // Breaker must take a completing cell, else he may take any.
            won = true;
            for (std::uint64_t r = t ? t : free; r && won; r &= r - 1) {
                won = wins(free & ~(r & -r), maker, false);
            }
        }
        solved_[k] = won;
        return won;
    }

    void start() {
        pool_.clear();
        built_.clear();
    }
    int add(PNode n) {
        pool_.push_back(std::move(n));
        return static_cast<int>(pool_.size() - 1);
    }
    PNode node(std::uint64_t free, std::uint64_t maker, bool btm, std::uint8_t kind) const {
        PNode n;
        n.kind = kind;
        n.flags = btm ? 1 : 0;
        n.free = free;
        n.maker = maker;
        n.live = liveOf(free, maker);
        return n;
    }
    std::uint64_t zoneOf(int i) const { return pool_[static_cast<std::size_t>(i)].zone; }
    static int lowest(std::uint64_t m) { return __builtin_ctzll(m); }

    // The proof of a position Maker wins, each position built once per file.
    int build(std::uint64_t free, std::uint64_t maker, bool btm, Style mode) {
        const std::uint64_t k = key(free, maker, btm);
        if (const auto it = built_.find(k); it != built_.end()) return it->second;
        const int i = make(free, maker, btm, mode);
        built_[k] = i;
        return i;
    }
    int make(std::uint64_t free, std::uint64_t maker, bool btm, Style mode) {
        if (ownsLine(maker)) return add(node(free, maker, btm, MAKER_LINE));
        const std::uint64_t t = completions(free, maker);
        if (!btm) {
            PNode n = node(free, maker, false, t && !mode.ownLines ? MAKER_LINE : MAKER_MOVE);
            if (t && !mode.ownLines) {
                n.move = lowest(t);
                n.zone = t & -t;
                return add(n);
            }
            for (std::uint64_t m = t ? t & -t : free; m; m &= m - 1) {
                const std::uint64_t c = m & -m;
                if (!wins(free & ~c, maker | c, true)) continue;
                const int kid = build(free & ~c, maker | c, true, mode);
                n.move = lowest(c);
                n.children = {{static_cast<std::uint8_t>(n.move), static_cast<std::uint32_t>(kid)}};
                n.zone = c | zoneOf(kid);
                return add(n);
            }
            throw std::logic_error("no winning move at a won position");
        }
        if (t & (t - 1)) {
            PNode n = node(free, maker, true, MAKER_FORK);
            const int a = lowest(t), b = lowest(t & (t - 1));
            n.blocks = {{static_cast<std::uint8_t>(a), static_cast<std::uint8_t>(b)}};
            n.zone = bit(a) | bit(b);
            return add(n);
        }
        PNode n = node(free, maker, true, BREAKER_REPLIES);
        std::uint64_t replies = mode.replies == Replies::threats && t ? t : free;
        if (mode.replies == Replies::pass) {
            // A pass never hurts Maker: he wins it wherever he wins with Breaker to move.
            const int kid = build(free, maker, false, mode);
            n.flags |= RECORD_PASS;
            n.children.emplace_back(0, static_cast<std::uint32_t>(kid));
            n.zone = zoneOf(kid);
            replies = zoneOf(kid);
        }
        if (mode.replies != Replies::pass) n.zone |= t;
        for (std::uint64_t r = replies; r; r &= r - 1) {
            const std::uint64_t c = r & -r;
            const int kid = build(free & ~c, maker, false, mode);
            n.children.emplace_back(static_cast<std::uint8_t>(lowest(c)),
                                    static_cast<std::uint32_t>(kid));
            n.zone |= zoneOf(kid);
        }
        return add(n);
    }

    // A forgery of a position Maker does not win (see forge()).
    int forged(std::uint64_t free, std::uint64_t maker, bool btm, bool pass) {
        if (!btm) {
            if (free == 0) return add(node(free, maker, false, MAKER_LINE));
            // Every move loses: the lowest one.
            PNode n = node(free, maker, false, MAKER_MOVE);
            const std::uint64_t c = free & -free;
            const int kid = forged(free & ~c, maker | c, true, pass);
            n.move = lowest(c);
            n.children = {{static_cast<std::uint8_t>(n.move), static_cast<std::uint32_t>(kid)}};
            n.zone = c | zoneOf(kid);
            return add(n);
        }
        PNode n = node(free, maker, true, BREAKER_REPLIES);
        std::uint64_t replies = free;
        if (pass && free != 0) {
            const bool won = wins(free, maker, false);
            const int kid =
                won ? build(free, maker, false, Style{}) : forged(free, maker, false, true);
            n.flags |= RECORD_PASS;
            n.children.emplace_back(0, static_cast<std::uint32_t>(kid));
            n.zone = zoneOf(kid);
            replies = zoneOf(kid);
        }
        const std::uint64_t t = completions(free, maker);
        if (!pass) n.zone |= t;
        // The replies Maker wins after; where there are none, one he loses after.
        std::uint64_t won = 0;
        for (std::uint64_t r = replies; r; r &= r - 1) {
            if (wins(free & ~(r & -r), maker, false)) won |= r & -r;
        }
        if (won == 0 && replies != 0) {
            const std::uint64_t c = replies & -replies;
            const int kid = forged(free & ~c, maker, false, pass);
            n.children.emplace_back(static_cast<std::uint8_t>(lowest(c)),
                                    static_cast<std::uint32_t>(kid));
            n.zone |= zoneOf(kid);
        }
        for (std::uint64_t r = won; r; r &= r - 1) {
            const std::uint64_t c = r & -r;
            const int kid = build(free & ~c, maker, false, Style{});
            n.children.emplace_back(static_cast<std::uint8_t>(lowest(c)),
                                    static_cast<std::uint32_t>(kid));
            n.zone |= zoneOf(kid);
        }
        return add(n);
    }

    PFile file(int root, std::uint64_t maker, std::uint64_t breaker, bool btm, std::int32_t f,
               std::int32_t g) const {
        PFile p;
        p.version = 2;
        p.rows = b_.rows;
        p.cols = b_.cols;
        p.k = b_.k;
        p.f = f;
        p.g = g;
        p.maker = maker;
        p.breaker = breaker;
        p.startFlags = static_cast<std::uint8_t>((btm ? 1 : 0) | START_MAKER_WINS);
        std::vector<int> number(pool_.size(), -1);
        emit(root, number, p.nodes);
        p.root = static_cast<std::uint32_t>(p.nodes.size() - 1);
        return p;
    }
    // Only what the root reaches, children before parents.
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
    std::unordered_map<std::uint64_t, bool> solved_;
    std::vector<PNode> pool_;
    std::unordered_map<std::uint64_t, int> built_;
};

}  // namespace proof_test
