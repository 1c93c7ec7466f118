// The expectations of the proof fuzz targets on whole proof files: every input is read
// without reading outside it and within memory its size bounds; what the reader accepts
// holds together (indices in range, cells and lines on the board, children before their
// parents); the JSON line is one line of printable text; and a proof the checker accepts
// of a start with few free cells is of a start that the side it claims really wins
// (Breaker, or Maker for a file whose start flags say so), as a plain exhaustive search
// here decides.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "bitset.h"
#include "check.h"
#include "expect.h"
#include "reader.h"

namespace proof_fuzz {

namespace pf = proof_format;

using fuzz_support::check;

// Who wins the game from Maker's cells and the free cells with the side to move, both
// playing perfectly: Maker wins by owning all of a line that holds no Breaker cell (the
// start's Breaker cells are given; later ones are simply no longer free).
class Minimax {
  public:
    Minimax(const board::Geometry& g, const board::Cells& breaker) {
        for (const board::Cells line : g.lines) {
            if (!(line & breaker)) lines_.push_back(line);
        }
    }

    bool makerWins(const board::Cells& maker, const board::Cells& free, bool makerToMove) {
        for (const board::Cells& line : lines_) {
            if (!(line & ~maker)) return true;
        }
        if (!free) return false;
        const auto key = std::make_tuple(maker, free, makerToMove);
        if (const auto it = memo_.find(key); it != memo_.end()) return it->second;
        bool wins = !makerToMove;
        for (board::Cells f = free; f; f = bits::withoutLowest(f)) {
            const board::Cells c = bits::lowestOnly(f);
            const bool after = makerToMove ? makerWins(maker | c, free & ~c, false)
                                           : makerWins(maker, free & ~c, true);
            if (makerToMove && after) {
                wins = true;
                break;
            }
            if (!makerToMove && !after) {
                wins = false;
                break;
            }
        }
        memo_[key] = wins;
        return wins;
    }

  private:
    std::vector<board::Cells> lines_;
    std::map<std::tuple<board::Cells, board::Cells, bool>, bool> memo_;
};

inline void checkDecoded(const pf::ProofFile& f) {
    const board::Cells cells = f.board.boardMask();
    check(f.rows == f.board.rows && f.cols == f.board.cols && f.k == f.board.k,
          "the geometry is not the header's board");
    check(
        f.lineWords == f.board.lineWords() && f.lineWords >= 1 && f.lineWords <= pf::MAX_LINE_WORDS,
        "the line words do not fit the board");
    check(!f.nodes.empty() && f.root < f.nodes.size(), "the root is not a node");
    check(f.cellWords == f.board.cellWords() && (f.version == 3 || f.cellWords == 1),
          "the cell words do not fit the board and the version");
    check(!((f.startMaker | f.startBreaker) & ~cells), "a start cell off the board");
    check(f.version != 1 || !f.makerWins, "a version 1 file claiming Maker's win");
    for (std::size_t i = 0; i < f.nodes.size(); ++i) {
        const pf::ProofNode& n = f.nodes[i];
        check(n.kind < pf::KIND_COUNT, "an unknown kind read");
        check(!n.hasPass() || n.kind == pf::KIND_BREAKER_REPLIES,
              "a pass flag on a kind other than breaker_replies");
        check(!((n.free | n.maker | n.zone | n.removed) & ~cells), "a cell off the board");
        check(n.move >= -1 && n.move < f.board.cells(), "a move off the board");
        for (int w = 0; w < pf::MAX_LINE_WORDS; ++w) {
            const int first = 64 * w;
            const std::uint64_t allowed =
                first >= f.board.lineCount() ? 0
                : f.board.lineCount() - first >= 64
                    ? ~std::uint64_t{0}
                    : (std::uint64_t{1} << (f.board.lineCount() - first)) - 1;
            check((n.live[static_cast<std::size_t>(w)] & ~allowed) == 0, "a line off the board");
        }
        if (n.hasChildren()) {
            check(n.entries + static_cast<std::size_t>(n.count) <= f.children.size(),
                  "children out of range");
            for (int k = 0; k < n.count; ++k) {
                const pf::ProofChild& c = f.children[n.entries + static_cast<std::size_t>(k)];
                check(c.node < i, "a child does not precede its parent");
                check(c.move < f.board.cells(), "a child move off the board");
            }
        } else if (n.hasBlocks()) {
            check(n.entries + static_cast<std::size_t>(n.count) <= f.blocks.size(),
                  "blocks out of range");
        } else {
            check(n.count == 0, "entries on a terminal");
        }
    }
}

inline void checkJson(const std::string& line) {
    check(line.rfind("{\"valid\":", 0) == 0 && line.back() == '}', "not the JSON line's shape");
    check((line.find("\"winner\":") != std::string::npos) ==
              (line.find("\"k\":") != std::string::npos),
          "the winner named without the start, or the start without the winner");
    for (const char ch : line) {
        check(static_cast<unsigned char>(ch) >= 0x20, "a control character in the JSON line");
    }
}

// Reads and checks the file data[0, size) and holds it to the expectations above.
inline void checkProofFile(const std::uint8_t* data, std::size_t size) {
    pf::ProofFile file;
    pf::ProofError error;
    const bool read = pf::decodeProof(data, size, file, error);
    if (!read) check(!error.rule.empty() && !error.detail.empty(), "a refusal without a reason");
    if (read) checkDecoded(file);
    const CheckResult r = read ? checkProof(file) : refusedFile(file, error);
    check(read == (r.verdict != Verdict::unreadable), "the verdict disagrees with the reader");
    check(r.verdict == Verdict::valid ? r.rule.empty() : !r.rule.empty(),
          "a verdict without its rule, or a rule with a valid verdict");
    if (r.verdict == Verdict::valid) {
        check(r.nodesChecked == file.nodes.size(), "a valid proof with nodes left unchecked");
    }
    checkJson(resultJson(r));
    // The same bytes through the one-call form give the same verdict.
    const CheckResult again = checkProof(data, size);
    check(again.verdict == r.verdict && again.rule == r.rule && again.node == r.node,
          "the two forms of the checker disagree");

    if (r.verdict == Verdict::valid) {
        const board::Cells free = file.board.boardMask() & ~file.startMaker & ~file.startBreaker;
        if (bits::memberCount(free) <= 10) {
            Minimax game(file.board, file.startBreaker);
            check(game.makerWins(file.startMaker, free, !file.startBreakerToMove) == file.makerWins,
                  file.makerWins ? "a proof of Maker's win accepted for a start Breaker wins"
                                 : "a proof accepted for a start that Maker wins");
        }
    }
}

}  // namespace proof_fuzz
