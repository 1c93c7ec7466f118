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
//
// Every failure is explained by a conflict (the groups involved and the used cells they
// ran into), in the manner of conflict-directed backjumping. A position without pairing
// leaves the groups of its root conflict: their live lines have no pairing by
// themselves, a failing core, which is kept in a store that refutes later positions
// without a search (see failing_cores.h); the store keeps the newest FailingCores::CAPACITY
// (8192) cores in FailingCores::BYTES (about 260 KB).
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <type_traits>

#include "fail_memo.h"
#include "failing_cores.h"
#include "nodes.h"
#include "tables.h"

namespace engine {

// Why a state failed: the groups `groups` have no choices, pairwise disjoint, that avoid
// the cells `cells`. A conflict found at a state names only groups open there and cells
// used there, so it holds at every state whose open groups include `groups` and whose
// used cells include `cells`.
// A set of groups: 32 of them, a 32-bit word, on boards of at most 64 cells (8x8 with
// lines of two has 30), 128 past them (16x16 with lines of two has 94).
template <int CW>
using GroupSetOf = std::conditional_t<CW == 1, std::uint32_t, bits::Wide<2>>;

template <int CW>
struct ConflictOf {
    GroupSetOf<CW> groups = 0;
    CellSetOf<CW> cells = 0;
};
using Conflict = ConflictOf<1>;

template <int W, int CW = 1>
class alignas(64) PairingExistence {
  public:
    using LineSet = LineSetOf<W>;
    using CellSet = CellSetOf<CW>;
    using Block = BlockOf<CW>;
    using Conflict = ConflictOf<CW>;
    using GroupSet = GroupSetOf<CW>;
    static constexpr int MAX_CELLS = maxCellsOf<CW>();
    enum class Answer { none, some, unknown };

    // Reads the search's line tables.
    explicit PairingExistence(const LineTables<W, CW>& tables)
        : tables_(tables), cores_(tables.LINES) {
        buildGroups();
    }

    // The search nodes the finder grants a decision before it searches regardless.
    static constexpr std::int64_t CAP = 20000;

    // Decides whether disjoint blocks of free cells cover every line of `live`; gives up
    // (unknown) after `cap` search nodes, when a group has more choices than it keeps, or
    // when a group has more than four live lines (whose minimal choices it does not list).
    // A position that a stored core refutes is answered "none" without a search; every
    // "none" found by a search adds its core to the store.
    Answer decide(CellSet free, LineSet live, std::int64_t cap) {
        return refutedByCore(free, live) ? Answer::none : decideBySearch(free, live, cap);
    }
    // The two halves of decide: whether a stored core refutes the position, and the
    // decision by a search alone.
    bool refutedByCore(CellSet free, LineSet live);
    Answer decideBySearch(CellSet free, LineSet live, std::int64_t cap);

    // After a decision "none": live lines that have no pairing by themselves on the free
    // cells of the decided position (all of them when a stored core decided it).
    LineSet coreLines() const { return coreLines_; }
    // After a decision "some" by a search: the blocks of the pairing it found, in group
    // order (each group's blocks lie on its lines and cover them; all are disjoint and
    // free, the smaller cell first). Writes at most MAX_CELLS / 2 blocks to `out` and
    // returns their number.
    int pairingBlocks(Block* out) const;
    // Search nodes of the last decision (0 when no search ran).
    std::int64_t nodes() const { return nodes_; }
    // Decisions answered by a stored core, and cores stored, since construction.
    std::int64_t coreRefutations() const { return coreRefutations_; }
    int coresStored() const { return cores_.size(); }

  private:
    static constexpr int MAX_GROUPS = CW == 1 ? 32 : 128;
    static constexpr int MAX_CHOICES = 1024;      // over all groups of one position
    static constexpr int MAX_GROUP_CHOICES = 64;  // one bit each in a group's mask

    // The choices of each open group still disjoint from the used cells, one bit per
    // choice, for every depth of the search (a depth takes one group).
    using Compatible = std::array<std::uint64_t, MAX_GROUPS>;

    bool collectChoices(int g, LineSet lines, CellSet free);
    // collectChoices for the next position group, group g of the tables, by its known
    // choices where its live lines and their free cells are those they were last time.
    bool choicesOf(int g, LineSet lines, CellSet free);
    bool search(GroupSet open, CellSet used, int depth, Conflict& why);
    // The set {g}, the set {0, ..., n - 1}, the lowest member and the set without it.
    static GroupSet groupBit(int g) {
        if constexpr (std::is_integral_v<GroupSet>) {
            return GroupSet{1} << g;
        } else {
            return bits::single<GroupSet>(g);
        }
    }
    static GroupSet firstGroups(int n) {
        if constexpr (std::is_integral_v<GroupSet>) {
            return n == 32 ? ~0u : (1u << n) - 1;
        } else {
            return bits::firstN<GroupSet>(n);
        }
    }
    static int lowestGroup(const GroupSet& s) {
        if constexpr (std::is_integral_v<GroupSet>) {
            return lowestBit(s);
        } else {
            return lowestMember(s);
        }
    }
    static GroupSet withoutLowestGroup(const GroupSet& s) {
        if constexpr (std::is_integral_v<GroupSet>) {
            return s & (s - 1);
        } else {
            return withoutLowest(s);
        }
    }
    void buildGroups();
    // Stores the core of the lines `lines` of a position without pairing.
    void learn(LineSet lines, CellSet free);

    const LineTables<W, CW>& tables_;

    // Group tables, built from the lines once. Lines past the first MAX_GROUPS groups
    // belong to none and are left out of the decision, which can then only answer some
    // or unknown where all lines would have answered none.
    int groupCount_ = 0;
    std::array<LineSet, MAX_GROUPS> groupLines_{};
    std::array<CellSet, MAX_GROUPS> groupCells_{};  // the cells of each group's lines
    bool largeGroups_ = false;                      // some group has more than four lines

    // The position's groups with live lines and their minimal choices (cell masks):
    // group i owns choices_[first_[i]] .. choices_[first_[i + 1] - 1].
    int groups_ = 0;
    std::array<int, MAX_GROUPS + 1> first_{};
    std::array<CellSet, MAX_CHOICES> choices_{};
    // The blocks each choice is made of (up to four), the cells of its mask.
    struct ChoiceBlocks {
        std::array<Block, 4> cells;
        std::uint8_t count;
    };
    std::array<ChoiceBlocks, MAX_CHOICES> choiceBlocks_{};
    // Each group's choices the last time it was collected: a function of its live lines
    // and their free cells alone, and most groups keep both from one decision to the
    // next. `overflow`: more candidate blocks than collectChoices keeps; `count` the
    // number of choices, which are kept where they are few enough to search.
    struct KnownChoices {
        bool valid = false;
        bool overflow = false;
        int count = 0;
        LineSet lines{};
        CellSet cells = 0;
        std::array<CellSet, MAX_GROUP_CHOICES> choices{};
        std::array<ChoiceBlocks, MAX_GROUP_CHOICES> blocks{};
    };
    std::unique_ptr<KnownChoices[]> known_;
    // The choice taken at each depth of the search; after a success, depths 0 ..
    // groups_ - 1 hold the pairing.
    std::array<std::int16_t, MAX_GROUPS> chosen_{};
    std::array<LineSet, MAX_GROUPS> liveOf_{};  // the live lines of each of them
    std::array<CellSet, MAX_GROUPS> reach_{};   // the cells of each one's choices
    int choiceCount_ = 0;
    // For every cell, the groups having choices that hold it and those choices' bits.
    struct CellConflict {
        std::uint8_t group;
        std::uint64_t choices;
    };
    std::array<std::array<CellConflict, 4>, MAX_CELLS> conflicts_{};
    std::array<std::uint8_t, MAX_CELLS> conflictCount_{};
    // For every choice, the choices of other groups that share a cell with it, one entry
    // per group: built when the search first takes the choice. A choice has at most eight
    // cells, each on the carriers of at most three other groups.
    struct Kill {
        std::int32_t group;
        std::uint64_t choices;
    };
    static constexpr int MAX_KILLS = 24;
    std::array<Kill, MAX_CHOICES * MAX_KILLS> kills_{};
    std::array<std::uint16_t, MAX_CHOICES> killFirst_{};
    std::array<std::uint8_t, MAX_CHOICES> killCount_{};
    std::array<std::uint32_t, MAX_CHOICES> killsBuilt_{};  // the decision that built them
    std::uint32_t decision_ = 0;
    int killsUsed_ = 0;
    void buildKills(int g, int choice);
    std::array<Compatible, MAX_GROUPS + 1> compatible_{};

    std::array<std::uint32_t, MAX_GROUPS> weight_{};
    std::int64_t nodes_ = 0, cap_ = 0;
    bool gaveUp_ = false;
    FailMemo<14, GroupSet, Conflict, CellSet>
        fails_;  // failed states: (open groups, used cells) and their conflicts

    LineSet coreLines_{};
    FailingCores<W, CW> cores_;
    std::int64_t coreRefutations_ = 0;
};

}  // namespace engine
