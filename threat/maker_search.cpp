#include "maker_search.h"

#include <algorithm>
#include <array>
#include <chrono>

#include "and_or.h"
#include "chunked.h"
#include "exact.h"
#include "format.h"
#include "hot_popcnt.h"
#include "table.h"
#include "writer.h"

namespace threat {

std::int64_t nowNanos() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

namespace {

constexpr std::int32_t FAIL = -1;  // no win found within the depth
constexpr std::int32_t CUT = -2;   // a limit stopped the call
constexpr int NEVER = 0xffff;      // the depth of a failure at every depth
// The quiet moves left in the full search: never used up, so every node is a full node.
constexpr int FULL = std::numeric_limits<int>::max();

// A node of the proof tree: the exact position, the kind, the zone and the entries.
template <class S>
struct Node {
    S free{}, maker{}, zone{};
    std::uint32_t first = 0;  // the first child entry
    std::uint16_t count = 0;  // child entries
    std::int16_t move = -1;   // maker_line, maker_move: the cell; maker_fork: block a
    std::int16_t other = -1;  // maker_fork: block b
    cert::Kind kind = cert::Kind::maker_line;
    bool breakerToMove = false;
    bool pass = false;  // breaker_replies: the first entry is Breaker's pass
};

struct Child {
    std::int32_t node;
    std::int16_t move;
};

template <class S>
S bit(int c) {
    return S{1} << c;
}

template <class S>
class Search final : public MakerSearch, public cert::RecordSource {
  public:
    Search(const board::Geometry& g, int tableBits)
        : g_(g),
          k_(g.k),
          cells_(g.cells()),
          board_(bits::resize<S>(g.boardMask())),
          table_(tableBits) {
        for (const board::Cells& line : g.lines) lines_.push_back(bits::resize<S>(line));
        for (int c = 0; c < cells_; ++c) {
            cellLineStart_.push_back(static_cast<int>(cellLines_.size()));
            for (const int j : g.linesThrough[static_cast<std::size_t>(c)]) cellLines_.push_back(j);
        }
        cellLineStart_.push_back(static_cast<int>(cellLines_.size()));
        for (int c = 0; c < cells_; ++c) {
            S near{};
            for (int d = 0; d < cells_; ++d) {
                const int dr = g.rowOf(d) - g.rowOf(c), dc = g.colOf(d) - g.colOf(c);
                const int ar = dr < 0 ? -dr : dr, ac = dc < 0 ? -dc : dc;
                if (d != c && ar <= 2 && ac <= 2 && (ar == 0 || ac == 0 || ar == ac))
                    near |= bit<S>(d);
            }
            near_.push_back(near);
        }
        potentialCounted_ = k_ <= 40;
        for (int m = 0; m <= k_; ++m) weight_.push_back(std::int64_t{1} << std::min(4 * m, 40));
        // The Breaker nodes open on a line of play hold their entries in scratch_ at once.
        // From one such node to the next Maker has moved (a Breaker node's children are
        // Maker's, whose children are Breaker nodes with one Maker cell more; the root with
        // every reply hands a four on to the AND node before it holds any), so the j-th
        // of them (from 1) has at most cells - j + 1 free cells and holds at most one entry
        // more than that (the pass and the replies among its free cells): the sum over
        // j = 1 .. cells + 1 is (cells + 1)(cells + 2) / 2.
        const std::size_t c = static_cast<std::size_t>(cells_);
        scratch_.resize((c + 1) * (c + 2) / 2);
    }

    const board::Geometry& geometry() const override { return g_; }
    const cert::RecordSource& records() const override { return *this; }
    std::size_t nodeBytes() const override { return sizeof(Node<S>); }
    std::size_t childBytes() const override { return sizeof(Child); }
    std::size_t slotBytes() const override { return Table<S>::slotBytes(); }

    bool run(const board::Position& p, const Limits& limits, Outcome& out,
             std::string& error) override {
        out = Outcome{};
        root_ = FAIL;  // a refused run leaves no proof of an earlier one behind
        const board::Cells onBoard = g_.boardMask();
        if (bits::any((p.maker | p.breaker) & ~onBoard) || bits::any(p.maker & p.breaker)) {
            error = "the position's cells must lie on the board, each on one side";
            return false;
        }
        const std::int64_t t0 = nowNanos();
        start_ = p;
        limits_ = limits;
        nodes_.truncate(0);
        children_.truncate(0);
        scratchTop_ = 0;
        table_.clear();
        calls_ = ttHits_ = 0;
        stop_ = Stop::none;
        if (limits.progress != progress_) progressNodes_ = 0;  // a new sink was told of no node
        progress_ = limits.progress;
        progressCalls_ = 0;
        progressDue_ = t0 + PROGRESS_NANOS;
        const Exact<S> start{bits::resize<S>(p.maker), bits::resize<S>(p.breaker)};
        const int freeCells = bits::memberCount(start.freeOn(board_));
        // Maker makes at most one move per free cell on any line of play, so the search
        // to that depth is the whole game.
        const int complete = std::max(freeCells, 1);
        const int quiet = limits.quietMoves < 0 ? FULL : limits.quietMoves;
        int deepest = limits.maxDepth > 0 ? std::min(limits.maxDepth, complete) : complete;
        // With a depth of the threats' own, one search: the quiet moves, each with a
        // move left after it, and the threats' depth after the last one.
        int e = 1;
        if (quiet > 0 && quiet != FULL && limits.threatDepth > 0) e = deepest = quiet + 1;
        std::int32_t root = FAIL;
        // Every Maker move uses up a quiet move while any is left, so the quiet moves left
        // at a node follow from its Maker cells: the table's entries, keyed by the
        // position, stay those of one search.
        for (; e <= deepest; ++e) {
            root =
                p.breakerToMove && limits.everyReply ? everyReplyNode(start, e, quiet)
                : p.breakerToMove
                    ? recursion().andNode(AndState{start, e, quiet}, engine::NO_CALL_LIMIT).node
                    : recursion().orNode(OrState{start, e, quiet, -1}, engine::NO_CALL_LIMIT).node;
            if (root != FAIL) break;
        }
        reportProgress();
        out.depth = std::min(e, deepest);
        out.calls = calls_;
        out.ttHits = ttHits_;
        out.nodes = static_cast<std::int64_t>(nodes_.size());
        out.seconds = static_cast<double>(nowNanos() - t0) / 1e9;
        if (root >= 0) {
            out.makerWins = true;
            out.rootNode = root;
        } else if (root == CUT) {
            out.stopped = stop_;
        } else if (deepest == complete && quiet == FULL) {
            out.breakerWins = true;
        } else {
            out.stopped = Stop::depth;
        }
        root_ = root;
        return true;
    }

    bool writeProof(ByteSink& sink, std::int32_t f, std::int32_t g, ProofStats& stats,
                    std::string& error) const override {
        if (root_ < 0) {
            error = "the last run proved no Maker win";
            return false;
        }
        ProofStart start;
        start.board = &g_;
        start.f = f;
        start.g = g;
        start.maker = start_.maker;
        start.breaker = start_.breaker;
        start.breakerToMove = start_.breakerToMove;
        start.makerWins = true;
        start.version = proof_format::VERSION_2;
        return ::writeProof(sink, *this, start, root_, stats, error);
    }

    // RecordSource.
    int lineWords() const override { return g_.lineWords(); }
    std::size_t size() const override { return nodes_.size(); }
    bool record(std::int32_t i, cert::Record& out, std::string& why) const override {
        if (i < 0 || static_cast<std::size_t>(i) >= nodes_.size()) {
            why = "does not exist";
            return false;
        }
        const Node<S>& n = nodes_[static_cast<std::size_t>(i)];
        out.kind = n.kind;
        out.breakerToMove = n.breakerToMove;
        out.move =
            n.kind == cert::Kind::maker_line || n.kind == cert::Kind::maker_move ? n.move : -1;
        out.free = bits::resize<board::Cells>(n.free);
        out.maker = bits::resize<board::Cells>(n.maker);
        out.zone = bits::resize<board::Cells>(n.zone);
        out.removed = 0;
        out.live.fill(0);
        const S breaker = board_ & ~n.free & ~n.maker;
        for (std::size_t j = 0; j < lines_.size(); ++j) {
            if (!bits::any(lines_[j] & breaker)) out.live[j / 64] |= std::uint64_t{1} << (j % 64);
        }
        out.pass = n.pass;
        out.childCount = n.count;
        for (int c = 0; c < n.count; ++c) {
            const Child& ch = children_[n.first + static_cast<std::size_t>(c)];
            out.children[static_cast<std::size_t>(c)] = {ch.move, ch.node};
        }
        out.blockCount = 0;
        if (n.kind == cert::Kind::maker_fork) {
            out.blocks[0] = {static_cast<std::uint8_t>(n.move), static_cast<std::uint8_t>(n.other)};
            out.blockCount = 1;
        }
        return true;
    }

  private:
    // Whether a limit ends the search; checked at every call, the clock every 1024 calls.
    bool stopped() {
        if (stop_ != Stop::none) return true;
        if (calls_ >= limits_.callBudget) {
            stop_ = Stop::calls;
        } else if ((calls_ & 1023) == 0) {
            const std::int64_t now = nowNanos();
            if (progress_ != nullptr && now >= progressDue_) {
                progressDue_ = now + PROGRESS_NANOS;
                reportProgress();
            }
            if (limits_.stop != nullptr && limits_.stop->load(std::memory_order_relaxed)) {
                stop_ = Stop::flag;
            } else if (now > limits_.deadline) {
                stop_ = Stop::deadline;
            } else if (limits_.treeBytes > 0 &&
                       nodes_.bytes() + children_.bytes() > limits_.treeBytes) {
                stop_ = Stop::memory;
            }
        }
        return stop_ != Stop::none;
    }

    // Hands progress_ the calls and nodes since its last report.
    void reportProgress() {
        if (progress_ == nullptr) return;
        const auto nodes = static_cast<std::int64_t>(nodes_.size());
        progress_->add(calls_ - progressCalls_, nodes - progressNodes_);
        progressCalls_ = calls_;
        progressNodes_ = nodes;
    }

    // A live line's share of the potential: 2^(m - 1) of 2^(k - 1) for m Maker cells.
    std::uint64_t potentialOf(int m) const { return potentialCounted_ ? std::uint64_t{1} << m : 0; }
    // The Erdos-Selfridge bound: when the live lines' sum of 2^-(free cells) is below 1
    // with Breaker to move (1/2 with Maker to move), Breaker keeps every line from Maker
    // whatever Maker plays, so no depth finds a win.
    bool lost(std::uint64_t potential, bool breakerToMove) const {
        return potentialCounted_ && potential < (std::uint64_t{1} << (breakerToMove ? k_ : k_ - 1));
    }

    std::int32_t append(const Node<S>& n) { return static_cast<std::int32_t>(nodes_.push(n)); }
    std::int32_t terminal(cert::Kind kind, const S& free, const S& maker, bool breakerToMove,
                          int move, int other, const S& zone) {
        Node<S> n;
        n.kind = kind;
        n.free = free;
        n.maker = maker;
        n.breakerToMove = breakerToMove;
        n.move = static_cast<std::int16_t>(move);
        n.other = static_cast<std::int16_t>(other);
        n.zone = zone;
        return append(n);
    }

    // Whether Maker's move `c` (making no four) is a threat: with one more move Maker then
    // makes two fours on different cells, one of them on a line through `c`.
    HOT_POPCNT bool isThreat(const Exact<S>& p, int c) const {
        const Exact<S> after = p.playMaker(c);
        const S& mine = after.maker;
        const S& breaker = p.breaker;
        const S open = after.freeOn(board_);
        for (int i = cellLineStart_[static_cast<std::size_t>(c)];
             i < cellLineStart_[static_cast<std::size_t>(c) + 1]; ++i) {
            const S& line =
                lines_[static_cast<std::size_t>(cellLines_[static_cast<std::size_t>(i)])];
            if (bits::any(line & breaker) || bits::memberCount(line & mine) != k_ - 2) continue;
            for (S rest = line & open; bits::any(rest); rest = bits::withoutLowest(rest)) {
                const int d = bits::lowestMember(rest);
                // The cells on which Maker's move `d` makes fours.
                S completions{};
                for (int j = cellLineStart_[static_cast<std::size_t>(d)];
                     j < cellLineStart_[static_cast<std::size_t>(d) + 1]; ++j) {
                    const S& other =
                        lines_[static_cast<std::size_t>(cellLines_[static_cast<std::size_t>(j)])];
                    if (bits::any(other & breaker) || bits::memberCount(other & mine) != k_ - 2)
                        continue;
                    completions |= other & open & ~bit<S>(d);
                }
                if (bits::memberCount(completions) >= 2) return true;
            }
        }
        return false;
    }

    // The search is the AND/OR recursion (mbsearch/and_or.h) with Maker proving: OR nodes
    // have Maker to move (one winning move suffices), AND nodes Breaker (every reply must be
    // answered, Breaker's pass first). The policies below are this search's parts of it.

    // Breaker's pass as the move of an AND node's child.
    static constexpr int PASS = -1;

    // Maker to move, `e` moves of Maker's left, `q` of them quiet (FULL: the full search;
    // 0: threats only); `hint`: a cell tried first when it is a candidate (the pass child's
    // or a proved sibling's winning move).
    struct OrState {
        Exact<S> p;
        int e, q, hint;
    };
    // Breaker to move, `e` and `q` as at OrState.
    struct AndState {
        Exact<S> p;
        int e, q;
    };
    // The nodes searched: the state and its free cells.
    struct OrNode {
        Exact<S> p;
        S free;
        int e, q, hint;
    };
    struct AndNode {
        Exact<S> p;
        S free;
        int e, q;
    };
    // A call's result: a win's record (its zone in `zone`), FAIL or CUT; a failure's depth
    // for the table (NEVER where no depth wins).
    struct Res {
        std::int32_t node = FAIL;
        S zone{};
        int depth = 0;
    };
    // A failure in the table answers a search to its own depth or less.
    struct Key {
        S maker, free;
        bool breakerToMove;
        int e;
    };
    // Maker's candidates at an OR node, in search order.
    struct Moves {
        std::array<std::uint8_t, board::MAX_CELLS> cells;
        int count = 0;
    };
    // An AND node's children: the single forced reply to one four (`forced`), else the pass
    // (next < 0) and then only the replies inside its zone (`replies`, in search order),
    // each trying the pass child's winning move first (`hint`). No narrowing by the replies'
    // own zones: the pass child's zone alone chooses them. `zone`: the zones so far.
    struct Children {
        std::array<std::uint8_t, board::MAX_CELLS> replies;
        int count, next, hint;
        bool forced;
        S zone;
    };

    struct Game {
        using Res = typename Search::Res;
        using OrState = typename Search::OrState;
        using AndState = typename Search::AndState;
        using OrNode = typename Search::OrNode;
        using AndNode = typename Search::AndNode;
        using Key = typename Search::Key;
        using Moves = typename Search::Moves;
        using Children = typename Search::Children;
        Search& s;

        std::int64_t startCall() { return s.calls_++; }
        std::int64_t calls() const { return s.calls_; }
        static std::int64_t firstBudget() { return 0; }

        OrNode enterOr(const OrState& x) const {
            return OrNode{x.p, x.p.freeOn(s.board_), x.e, x.q, x.hint};
        }
        AndNode enterAnd(const AndState& x) const {
            return AndNode{x.p, x.p.freeOn(s.board_), x.e, x.q};
        }
        static Key orKey(const OrNode& n) { return Key{n.p.maker, n.free, false, n.e}; }
        static Key andKey(const AndNode& n) { return Key{n.p.maker, n.free, true, n.e}; }
        static const Res& fromTable(const AndNode&, const Res& hit) { return hit; }
        static const Res& toTable(const AndNode&, const Res& r) { return r; }

        bool orExpand(const OrNode& n, Res& t, Moves& moves) { return s.expandMaker(n, t, moves); }
        bool andExpand(const AndNode& n, Res& t, Children& c) { return s.expandBreaker(n, t, c); }

        // Maker's move uses up a quiet move while any is left; the last quiet move hands the
        // threats a depth of their own where one is set.
        AndState playOr(const OrNode& n, int m) const {
            const int e = n.q == 1 && s.limits_.threatDepth > 0 ? s.limits_.threatDepth : n.e - 1;
            return AndState{n.p.playMaker(m), e, n.q == FULL || n.q == 0 ? n.q : n.q - 1};
        }
        // Breaker's pass plays nothing: the child is the same position, Maker to move.
        static OrState playAnd(const AndNode& n, const Children& c, int m) {
            if (m == PASS) return OrState{n.p, n.e, n.q, -1};
            return OrState{n.p.playBreaker(m), n.e, n.q, c.hint};
        }
        static int refutation(const AndNode&, const Children&) { return -1; }
        static bool andNext(const AndNode&, Children& c, int& m) {
            if (c.next < 0) {
                m = PASS;
                return true;
            }
            if (c.next == c.count) return false;
            m = c.replies[static_cast<std::size_t>(c.next++)];
            return true;
        }
        // The pass child proved: Breaker wins unless a reply inside its zone refutes (a
        // Breaker cell more never helps Maker).
        void andProved(const AndNode& n, Children& c, int m, const Res& r) const {
            if (m != PASS) {
                c.zone |= r.zone | bit<S>(m);
                return;
            }
            c.zone = r.zone;
            const Node<S>& pass = s.nodes_[static_cast<std::size_t>(r.node)];
            c.hint = pass.kind == cert::Kind::maker_move ? pass.move : -1;
            s.orderReplies(n, r.zone, c);
            c.next = 0;
        }
        static const S& andZone(const AndNode&, const Children& c) { return c.zone; }

        static Res won(const S& zone, std::int32_t node) { return Res{node, zone, 0}; }
        template <class N>
        static Res lost(const N& n, std::int32_t) {
            return Res{FAIL, S{}, n.e};
        }
        static Res cut() { return Res{CUT, S{}, 0}; }
        static bool proved(const Res& r) { return r.node >= 0; }
        static bool isCut(const Res& r) { return r.node == CUT; }
        static S orZone(int m, const Res& c) { return c.zone | bit<S>(m); }
    };

    // The table: wins at every depth, failures at their own depth or less; every hit
    // counted.
    struct TablePolicy {
        Search& s;
        bool lookup(const Key& k, Res& out) {
            if (const auto* t = s.table_.find(k.maker, k.free, k.breakerToMove)) {
                if (t->node >= 0) {
                    ++s.ttHits_;
                    out = Res{t->node, t->zone, 0};
                    return true;
                }
                if (t->depth >= k.e) {
                    ++s.ttHits_;
                    out = Res{FAIL, S{}, 0};
                    return true;
                }
            }
            return false;
        }
        void store(const Key& k, const Res& r, std::int64_t /*cost*/) {
            if (r.node >= 0) {
                s.table_.storeWin(k.maker, k.free, k.breakerToMove, r.node, r.zone);
            } else {
                s.table_.storeFailure(k.maker, k.free, k.breakerToMove, r.depth);
            }
        }
    };

    // Records appended once proved, after their children: a Maker node with its winning
    // move, a Breaker node with every child (the pass first where there is one), its entries
    // held on the scratch array while its children are searched.
    struct Recorder {
        struct OrFrame {};
        // The Breaker node's entries are scratch_[base, top); leaving the call, however it
        // ends, gives them up.
        struct AndFrame {
            std::size_t& top;
            std::size_t base;
            bool pass;
            AndFrame(std::size_t& t, std::size_t b) : top(t), base(b), pass(false) {}
            AndFrame(const AndFrame&) = delete;
            AndFrame& operator=(const AndFrame&) = delete;
            ~AndFrame() { top = base; }
        };
        Search& s;

        static const Res& terminal(const Res& t) { return t; }
        static OrFrame openOr(const OrNode&) { return {}; }
        AndFrame openAnd(const AndNode&) { return AndFrame{s.scratchTop_, s.scratchTop_}; }
        static void orChild(OrFrame&, int, std::int32_t) {}
        void andChild(AndFrame& f, int m, std::int32_t child) {
            if (m == PASS) f.pass = true;
            s.scratch_[s.scratchTop_++] =
                Child{child, static_cast<std::int16_t>(m == PASS ? 0 : m)};
        }
        std::int32_t orWin(OrFrame&, const OrNode& n, int m, std::int32_t child, const S& zone) {
            Node<S> node;
            node.kind = cert::Kind::maker_move;
            node.free = n.free;
            node.maker = n.p.maker;
            node.zone = zone;
            node.move = static_cast<std::int16_t>(m);
            node.first = static_cast<std::uint32_t>(s.children_.push(Child{child, node.move}));
            node.count = 1;
            return s.append(node);
        }
        static std::int32_t orLoss(OrFrame&, const OrNode&) { return FAIL; }
        static std::int32_t andMakerWins(AndFrame&, const AndNode&, int) { return FAIL; }
        static std::int32_t andLoss(AndFrame&, const AndNode&) { return FAIL; }
        std::int32_t andWin(AndFrame& f, const AndNode& n, const S& zone) {
            Node<S> node;
            node.kind = cert::Kind::breaker_replies;
            node.breakerToMove = true;
            node.pass = f.pass;
            node.free = n.free;
            node.maker = n.p.maker;
            node.zone = zone;
            node.first = static_cast<std::uint32_t>(s.children_.size());
            for (std::size_t i = f.base; i < s.scratchTop_; ++i) s.children_.push(s.scratch_[i]);
            node.count = static_cast<std::uint16_t>(s.scratchTop_ - f.base);
            return s.append(node);
        }
    };

    // The run's limits: every call tests them, and a cut ends every call above it.
    struct RunLimits {
        static constexpr bool cutEndsCall = true;
        Search& s;
        bool reached(std::int64_t /*limit*/) { return s.stopped(); }
        static bool cutStands(std::int64_t /*limit*/) { return true; }
    };

    // No forcing test of the engine's: the threat search's expansion finds the fours itself.
    struct NoForcing {
        static void narrow(const OrNode&, Moves&) {}
        static bool makerWins(const AndNode&) { return false; }
    };

    using Recursion =
        engine::AndOr<Game, engine::InOrder<S>, TablePolicy, Recorder, RunLimits, NoForcing>;
    Recursion recursion() { return Recursion{{*this}, {*this}, {*this}, {*this}, {}}; }

    // The OR node's expansion, Maker to move: one scan of the lines finds a completed line,
    // a four (Maker completes it: a win in one move), the bound that loses at every depth,
    // and the candidates' scores. True with the verdict in t where that decides the node;
    // else Maker's candidates in `moves`.
    HOT_POPCNT bool expandMaker(const OrNode& n, Res& t, Moves& moves) {
        const S& maker = n.p.maker;
        const S& breaker = n.p.breaker;
        const S& free = n.free;
        const int e = n.e, q = n.q;
        std::array<std::int64_t, board::MAX_CELLS> score;
        std::array<std::uint8_t, board::MAX_CELLS> fours;
        std::fill(score.begin(), score.begin() + cells_, 0);
        std::fill(fours.begin(), fours.begin() + cells_, 0);
        // Maker cells a line needs to be completed within e moves; a quiet move of the
        // threat-space search lies on a line with a Maker cell at least.
        const int least = q == FULL                          ? k_ - e
                          : q > 0 && limits_.threatDepth > 0 ? 1
                                                             : std::max(k_ - e, 1);
        std::uint64_t potential = 0;
        S threes{};  // the free cells of lines with k - 3 Maker cells or more
        for (const S& line : lines_) {
            if (bits::any(line & breaker)) continue;
            const int m = bits::memberCount(line & maker);
            potential += potentialOf(m);
            if (m == k_) {
                t = Res{terminal(cert::Kind::maker_line, free, maker, false, -1, -1, S{}), S{}, 0};
                return true;
            }
            if (m == k_ - 1) {
                const int c = bits::lowestMember(line & free);
                t = Res{terminal(cert::Kind::maker_line, free, maker, false, c, -1, bit<S>(c)),
                        bit<S>(c), 0};
                return true;
            }
            if (m < least) continue;
            if (m >= k_ - 3) threes |= line & free;
            for (S rest = line & free; bits::any(rest); rest = bits::withoutLowest(rest)) {
                const int c = bits::lowestMember(rest);
                score[static_cast<std::size_t>(c)] += weight_[static_cast<std::size_t>(m)];
                if (m == k_ - 2 && fours[static_cast<std::size_t>(c)] < 2)
                    ++fours[static_cast<std::size_t>(c)];
            }
        }
        if (e <= 1 || lost(potential, false)) {
            t = Res{FAIL, S{}, lost(potential, false) ? NEVER : e};
            return true;
        }
        // The candidates, moves making fours first (two fours: a fork at once), then by
        // the lines they lie on, the nearest to complete weighing most; the hint first.
        // A quiet move of the threat-space search lies up to two steps from a Maker cell
        // along a line, or is a threat.
        S near = board_;
        if (q != FULL && q > 0) {
            near = S{};
            for (S rest = maker; bits::any(rest); rest = bits::withoutLowest(rest))
                near |= near_[static_cast<std::size_t>(bits::lowestMember(rest))];
        }
        // Sorted on the frame (no store through `moves` inside the loop, which the compiler
        // would have to take as one into every array here), then copied.
        std::array<std::int64_t, board::MAX_CELLS> keys;
        std::array<std::uint8_t, board::MAX_CELLS> order;
        int count = 0;
        for (int c = 0; c < cells_; ++c) {
            if (score[static_cast<std::size_t>(c)] == 0) continue;
            // A threat lies on a line of k - 3 Maker cells at least.
            if ((q == 0 || !bits::any(near & bit<S>(c))) &&
                fours[static_cast<std::size_t>(c)] == 0 &&
                (!bits::any(threes & bit<S>(c)) || !isThreat(n.p, c)))
                continue;
            std::int64_t key = (std::int64_t{fours[static_cast<std::size_t>(c)]} << 56) +
                               score[static_cast<std::size_t>(c)];
            if (c == n.hint) key = std::numeric_limits<std::int64_t>::max();
            int i = count++;
            for (; i > 0 && keys[static_cast<std::size_t>(i - 1)] < key; --i) {
                keys[static_cast<std::size_t>(i)] = keys[static_cast<std::size_t>(i - 1)];
                order[static_cast<std::size_t>(i)] = order[static_cast<std::size_t>(i - 1)];
            }
            keys[static_cast<std::size_t>(i)] = key;
            order[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(c);
        }
        std::copy(order.begin(), order.begin() + count, moves.cells.begin());
        moves.count = count;
        return false;
    }

    // The AND node's expansion, Breaker to move: one scan of the lines finds a completed
    // line, two fours on different cells (a fork: Maker wins whatever Breaker plays), one
    // four (Breaker's only reply that does not lose at once) and the bound that loses at
    // every depth. True with the verdict in t where that decides the node; else the
    // children: the forced reply, or the pass first.
    HOT_POPCNT bool expandBreaker(const AndNode& n, Res& t, Children& c) {
        const S& maker = n.p.maker;
        const S& breaker = n.p.breaker;
        const S& free = n.free;
        S fourCells{};
        std::uint64_t potential = 0;
        for (const S& line : lines_) {
            if (bits::any(line & breaker)) continue;
            const S mine = line & maker;
            if (mine == line) {
                t = Res{terminal(cert::Kind::maker_line, free, maker, true, -1, -1, S{}), S{}, 0};
                return true;
            }
            const int m = bits::memberCount(mine);
            potential += potentialOf(m);
            if (m == k_ - 1) fourCells |= line & free;
        }
        if (bits::memberCount(fourCells) >= 2) {
            const int a = bits::lowestMember(fourCells);
            const int b = bits::lowestMember(bits::withoutLowest(fourCells));
            const S zone = bit<S>(a) | bit<S>(b);
            t = Res{terminal(cert::Kind::maker_fork, free, maker, true, a, b, zone), zone, 0};
            return true;
        }
        c.zone = S{};
        c.hint = -1;
        if (bits::any(fourCells)) {
            c.forced = true;
            c.replies[0] = static_cast<std::uint8_t>(bits::lowestMember(fourCells));
            c.count = 1;
            c.next = 0;
            return false;
        }
        if (n.e <= 0 || lost(potential, true)) {
            t = Res{FAIL, S{}, lost(potential, true) ? NEVER : n.e};
            return true;
        }
        c.forced = false;
        c.count = 0;
        c.next = -1;
        return false;
    }

    // The replies inside the pass child's zone, the one blocking most of Maker's near lines
    // first: a refutation found early saves the rest.
    HOT_POPCNT void orderReplies(const AndNode& n, const S& passZone, Children& c) const {
        const S& maker = n.p.maker;
        const S& breaker = n.p.breaker;
        std::array<std::int64_t, board::MAX_CELLS> keys;
        std::array<std::uint8_t, board::MAX_CELLS> order;  // as at expandMaker
        int count = 0;
        for (S rest = passZone & n.free; bits::any(rest); rest = bits::withoutLowest(rest)) {
            const int r = bits::lowestMember(rest);
            std::int64_t key = 0;
            for (int i = cellLineStart_[static_cast<std::size_t>(r)];
                 i < cellLineStart_[static_cast<std::size_t>(r) + 1]; ++i) {
                const S& line =
                    lines_[static_cast<std::size_t>(cellLines_[static_cast<std::size_t>(i)])];
                if (bits::any(line & breaker)) continue;
                key += weight_[static_cast<std::size_t>(bits::memberCount(line & maker))];
            }
            int i = count++;
            for (; i > 0 && keys[static_cast<std::size_t>(i - 1)] < key; --i) {
                keys[static_cast<std::size_t>(i)] = keys[static_cast<std::size_t>(i - 1)];
                order[static_cast<std::size_t>(i)] = order[static_cast<std::size_t>(i - 1)];
            }
            keys[static_cast<std::size_t>(i)] = key;
            order[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(r);
        }
        std::copy(order.begin(), order.begin() + count, c.replies.begin());
        c.count = count;
    }

    // The root with Breaker to move, searched without Breaker's pass: every free cell as a
    // reply, each child trying the last proved sibling's winning move first. Where Maker
    // has a four or a line, the AND node (its replies are forced). The root's record, FAIL
    // or CUT.
    std::int32_t everyReplyNode(const Exact<S>& p, int e, int q) {
        const S& maker = p.maker;
        const S& breaker = p.breaker;
        const S free = p.freeOn(board_);
        for (const S& line : lines_) {
            if (!bits::any(line & breaker) && bits::memberCount(line & maker) >= k_ - 1)
                return recursion().andNode(AndState{p, e, q}, engine::NO_CALL_LIMIT).node;
        }
        if (stopped()) return CUT;
        ++calls_;
        const std::size_t base = scratchTop_;
        int hint = -1;
        for (S rest = free; bits::any(rest); rest = bits::withoutLowest(rest)) {
            const int r = bits::lowestMember(rest);
            const std::int32_t child =
                recursion()
                    .orNode(OrState{p.playBreaker(r), e, q, hint}, engine::NO_CALL_LIMIT)
                    .node;
            if (child < 0) {
                scratchTop_ = base;
                return child;
            }
            if (nodes_[static_cast<std::size_t>(child)].kind == cert::Kind::maker_move)
                hint = nodes_[static_cast<std::size_t>(child)].move;
            scratch_[scratchTop_++] = Child{child, static_cast<std::int16_t>(r)};
        }
        Node<S> node;
        node.kind = cert::Kind::breaker_replies;
        node.breakerToMove = true;
        node.free = free;
        node.maker = maker;
        node.zone = free;
        node.first = static_cast<std::uint32_t>(children_.size());
        for (std::size_t i = base; i < scratchTop_; ++i) children_.push(scratch_[i]);
        node.count = static_cast<std::uint16_t>(scratchTop_ - base);
        scratchTop_ = base;
        return append(node);
    }

    const board::Geometry g_;
    const int k_, cells_;
    const S board_;
    std::vector<S> lines_;
    std::vector<int> cellLineStart_, cellLines_;  // the lines through each cell
    std::vector<S> near_;               // of each cell: the cells up to two steps away along a line
    std::vector<std::int64_t> weight_;  // of a line by its Maker cells
    bool potentialCounted_ = false;     // k small enough for the bound's sums
    Table<S> table_;
    Chunked<Node<S>> nodes_;
    Chunked<Child> children_;
    // The entries of the Breaker nodes being searched, scratch_[0, scratchTop_): sized at
    // creation for the deepest line of play, never grown.
    std::vector<Child> scratch_;
    std::size_t scratchTop_ = 0;
    board::Position start_;
    Limits limits_;
    Stop stop_ = Stop::none;
    std::int64_t calls_ = 0, ttHits_ = 0;
    // The run's progress sink and what it was told: the calls, the nodes held, and when it
    // is told next.
    ProgressSink* progress_ = nullptr;
    std::int64_t progressCalls_ = 0, progressNodes_ = 0, progressDue_ = 0;
    std::int32_t root_ = FAIL;
};

}  // namespace

namespace {

template <class S>
std::unique_ptr<MakerSearch> make(const board::Geometry& g, std::uint64_t tableBytes) {
    int tableBits = 4;
    while (tableBits < 40 && (Table<S>::slotBytes() << (tableBits + 1)) <= tableBytes) ++tableBits;
    return std::make_unique<Search<S>>(g, tableBits);
}

}  // namespace

std::unique_ptr<MakerSearch> MakerSearch::create(const board::Geometry& g,
                                                 std::uint64_t tableBytes) {
    if (g.cells() <= 64) return make<std::uint64_t>(g, tableBytes);
    if (g.cells() <= 128) return make<bits::Wide<2>>(g, tableBytes);
    if (g.cells() <= 256) return make<bits::Wide<4>>(g, tableBytes);
    return nullptr;
}

}  // namespace threat
