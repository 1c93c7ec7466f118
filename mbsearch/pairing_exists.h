// Whether a pairing exists at all, decided by a search of its own that is free of the
// budget and of the choice order that define the finder's result. When none exists, the
// finder's budgeted search could only fail, so it need not run.
//
// The search works on carriers rather than lines. Lines that share two cells lie on one
// row, column or diagonal (a group), and a block covers only lines of the group its two
// cells lie in. So a pairing is a choice, for every group with live lines, of disjoint
// blocks on that group's lines covering all of them, the choices of all groups disjoint.
// Each group's choice can be taken minimal (no block of it superfluous), and a group has
// few minimal choices; the search picks them group by group, the group with the fewest
// choices left first, and remembers the states that failed.
#pragma once

#include <array>
#include <cstdint>

#include "fail_memo.h"
#include "tables.h"

namespace engine {

template <int W>
class alignas(64) PairingExistence {
  public:
    using LineSet = LineSetOf<W>;
    enum class Answer { none, some, unknown };

    // Reads the search's line tables.
    explicit PairingExistence(const LineTables<W>& tables) : tables_(tables) { buildGroups(); }

    // Decides whether disjoint blocks of free cells cover every line of `live`; gives up
    // (unknown) after `cap` search nodes, when a group has more choices than it keeps, or
    // when a group has more than three live lines (whose minimal choices it does not list).
    Answer decide(CellSet free, LineSet live, std::int64_t cap);

  private:
    static constexpr int MAX_GROUPS = 32;
    static constexpr int MAX_CHOICES = 1024;      // over all groups of one position
    static constexpr int MAX_GROUP_CHOICES = 64;  // one bit each in a group's mask

    // The choices of each group still disjoint from the cells taken, one bit per choice.
    struct Open {
        std::array<std::uint64_t, MAX_GROUPS> compatible;
    };

    bool collectChoices(int g, LineSet lines, CellSet free);
    bool search(std::uint32_t open, CellSet used, const Open& o);
    void buildGroups();

    const LineTables<W>& tables_;

    // Group tables, built from the lines once. Lines past the first MAX_GROUPS groups
    // belong to none and are left out of the decision, which can then only answer some
    // or unknown where all lines would have answered none.
    int groupCount_ = 0;
    std::array<LineSet, MAX_GROUPS> groupLines_{};
    bool largeGroups_ = false;  // some group has more than three lines

    // The position's groups with live lines and their minimal choices (cell masks):
    // group i owns choices_[first_[i]] .. choices_[first_[i + 1] - 1].
    int groups_ = 0;
    std::array<int, MAX_GROUPS + 1> first_{};
    std::array<CellSet, MAX_CHOICES> choices_{};
    int choiceCount_ = 0;
    // For every cell, the groups having choices that hold it and those choices' bits.
    struct CellConflict {
        std::uint8_t group;
        std::uint64_t choices;
    };
    std::array<std::array<CellConflict, 4>, MAX_CELLS> conflicts_{};
    std::array<std::uint8_t, MAX_CELLS> conflictCount_{};

    std::int64_t nodes_ = 0, cap_ = 0;
    bool gaveUp_ = false;
    FailMemo<14> fails_;  // failed states: (open groups, used cells)
};

}  // namespace engine
