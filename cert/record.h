// The one record of a certificate: a node of a proof as the search hands it over and as a
// proof file states it, on any board of up to 256 cells. The interface between a search
// that establishes wins and the writers of certificates: the search answers, for each of
// its recorded nodes, with the position, the verdict and exactly the entries a proof
// keeps; the writer needs to know nothing of how the search stores its tree.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

#include "bitset.h"
#include "geometry.h"
#include "kind.h"

namespace cert {

// The words of a line set a record can hold (16x16 with k = 2 has 930 lines).
constexpr int MAX_LINE_WORDS = bits::MAX_WORDS;
using LineWords = std::array<std::uint64_t, MAX_LINE_WORDS>;

// One node of a proof, as a certificate states it.
struct Record {
    Kind kind = Kind::maker_win;
    bool breakerToMove = false;
    // Breaker's winning move at a breaker_or node, else -1.
    int move = -1;
    board::Cells free = 0, maker = 0;
    LineWords live{};  // the first lineWords() words; the others 0
    // The relevance zone of the Breaker win.
    board::Cells zone = 0;
    // The cells the reduction took out of the position that led here: those of a
    // maker_and node's own reduction, and for a terminal the cells of its zone outside
    // its free cells (which its test adds to the zone it inherits).
    board::Cells removed = 0;

    // The children a proof keeps, in the search's order: the one winning move of a
    // breaker_or node, every searched Maker move of a maker_and node, none of a terminal.
    struct Child {
        int move;
        std::int32_t node;
    };
    // The first childCount (blockCount) entries are set; the rest are left as they are, so
    // that filling a record costs what it holds, not the 2.3 KB it may hold.
    std::array<Child, board::MAX_CELLS> children;
    int childCount = 0;
    // A breaker_replies node: children[0] is Breaker's pass (its move is not read), the same
    // position with Maker to move; the replies follow.
    bool pass = false;
    // The blocks of a pairing terminal, in the order of choice, the smaller cell first; of
    // a maker_fork, the one block of the two cells that complete Maker's two lines.
    std::array<std::array<std::uint8_t, 2>, board::MAX_CELLS / 2> blocks;
    int blockCount = 0;
};

class RecordSource {
  public:
    virtual ~RecordSource() = default;
    // The words of a line set in the records (1 to MAX_LINE_WORDS).
    virtual int lineWords() const = 0;
    // Nodes are named 0 .. size() - 1.
    virtual std::size_t size() const = 0;
    // Fills `out` for node i, which size() bounds. False with the reason in `why` when the
    // node holds no proof (not a Breaker win, or its entries are missing).
    virtual bool record(std::int32_t i, Record& out, std::string& why) const = 0;
};

}  // namespace cert
