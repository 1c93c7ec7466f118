// A recorded proof as a proof writer reads it: the interface between a search that
// establishes Breaker wins and the writer of certificates. The search answers, for each of
// its recorded nodes, with the position, the verdict and exactly the entries a proof
// keeps; the writer needs to know nothing of how the search stores its tree.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

#include "kind.h"
#include "line_set.h"

namespace engine {

// One node of a proof, as a certificate states it.
struct ProofRecord {
    Kind kind = Kind::maker_win;
    bool breakerToMove = false;
    // Breaker's winning move at a breaker_or node, else -1.
    int move = -1;
    std::uint64_t free = 0, maker = 0;
    std::array<std::uint64_t, MAX_LINE_WORDS> live{};  // the first lineWords() words
    // The relevance zone of the Breaker win.
    std::uint64_t zone = 0;
    // The cells the reduction took out of the position that led here: those of a
    // maker_and node's own reduction, and for a terminal the cells of its zone outside
    // its free cells (which its test adds to the zone it inherits).
    std::uint64_t removed = 0;

    // The children a proof keeps, in the search's order: the one winning move of a
    // breaker_or node, every searched Maker move of a maker_and node, none of a terminal.
    struct Child {
        int move;
        std::int32_t node;
    };
    std::array<Child, 64> children{};
    int childCount = 0;
    // The blocks of a pairing terminal, in the order of choice, the smaller cell first.
    std::array<std::array<std::uint8_t, 2>, 32> blocks{};
    int blockCount = 0;
};

class ProofSource {
  public:
    virtual ~ProofSource() = default;
    // The words of a line set in the records (1 to MAX_LINE_WORDS).
    virtual int lineWords() const = 0;
    // Nodes are named 0 .. size() - 1.
    virtual std::size_t size() const = 0;
    // Fills `out` for node i, which size() bounds. False with the reason in `why` when the
    // node holds no proof (not a Breaker win, or its entries are missing).
    virtual bool record(std::int32_t i, ProofRecord& out, std::string& why) const = 0;
};

}  // namespace engine
