/*
 * Converts proof files between an array of full records and a compact form that stores what the
 * game's rules cannot derive. Writing merges equal subtrees, then walks the proof twice from the
 * root: once to choose where each record is written and which are referred to, once to check and
 * emit them into a zstd frame. Reading rebuilds positions from parent to child and zones from
 * child to parent, and writes each record after its children. Both directions derive through the
 * same Rules, so a change there, or in the order of the walk or of a record's fields, must hold
 * for both.
 */
#include "compact.h"

#include <zstd.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "bitset.h"
#include "encoder.h"
#include "format.h"

namespace pf = proof_format;

namespace cert {

namespace {

std::uint64_t mix(std::uint64_t x) {
    // The product is taken modulo 2^64, so an input bit affects its own position and those above
    // it. That is why the hash tables take their index from the high bits of the result.
    return x * 0x9e3779b97f4a7c15ULL;
}
template <int W>
std::uint64_t mix(const bits::Wide<W>& x) {
    std::uint64_t h = 0;
    // Each word is folded in before the multiplication, so the order of the words matters and
    // equal words do not cancel out.
    for (int i = 0; i < W; ++i) h = (h ^ x.w[static_cast<std::size_t>(i)]) * 0x9e3779b97f4a7c15ULL;
    return h;
}

// The board at one width: its cells, its lines (as cell sets) and per cell its lines.
template <class Mask, class Lines>
struct Tables {
    int cells = 0;
    Mask all{};
    Lines allLines{};
    // Indexed by cell: the set of lines through it. Rules strikes out a whole entry at once when
    // Breaker takes the cell.
    std::vector<Lines> through;
    std::vector<Mask> lines;
    explicit Tables(const board::Geometry& g)
        : cells(g.cells()), all(bits::resize<Mask>(g.boardMask())) {
        for (int j = 0; j < g.lineCount(); ++j) allLines |= bits::single<Lines>(j);
        through.assign(static_cast<std::size_t>(cells), Lines{});
        for (int c = 0; c < cells; ++c)
            for (const int j : g.linesThrough[static_cast<std::size_t>(c)])
                through[static_cast<std::size_t>(c)] |= bits::single<Lines>(j);
        for (const board::Cells& l : g.lines) lines.push_back(bits::resize<Mask>(l));
    }
    // The union of the lines through the cells of m. Each member indexes `through`, so m must hold
    // cells of the board and nothing beyond.
    Lines meeting(Mask m) const {
        Lines r{};
        for (; bits::any(m); m = bits::withoutLowest(m))
            r |= through[static_cast<std::size_t>(bits::lowestMember(m))];
        return r;
    }
};

// A position as the compact form derives it: free cells, Maker's cells, live lines and
// the side to move.
template <class Mask, class Lines>
struct Pos {
    // The free cells exclude both sides' cells and those a reduction removed. Breaker's cells are
    // not kept: their effect is in the live lines, from which every line he blocked is gone.
    Mask free{}, maker{};
    Lines live{};
    bool btm = false;
    bool operator==(const Pos& o) const {
        return free == o.free && maker == o.maker && live == o.live && btm == o.btm;
    }
};

// The reduction that a Breaker move is followed by (docs/proof-format.md, "The rules"):
// dead cells out, then the first twin pair (lowest first cell, then lowest second) with
// its lines, until neither applies. The compact form's own; the checker has its own and
// confirms every position this one derives.
template <class Mask, class Lines>
class Reducer {
  public:
    // Each round groups the free cells by the set of live lines through them. If cells 2, 5 and 9
    // share one set, the first round pairs 2 with 5 and drops their lines; in the next round 9 has
    // no live line left and leaves as dead. A round that finds no pair ends the loop, and any
    // other round takes two free cells away, so it terminates.
    void reduce(const Tables<Mask, Lines>& t, Mask& free, Lines& live, Mask& removed) {
        removed = Mask{};
        while (bits::any(free)) {
            // A new stamp empties the table without touching its slots. When the counter wraps to
            // 0 the slots are reset, since a slot left from a much earlier round could otherwise
            // carry the current stamp and pass for a fresh entry.
            if (++stamp_ == 0) {
                for (Slot& s : slots_) s.stamp = 0;
                stamp_ = 1;
            }
            Mask dead{};
            int a = board::MAX_CELLS, b = -1;
            Lines pairLines{};
            for (Mask f = free; bits::any(f); f = bits::withoutLowest(f)) {
                const int c = bits::lowestMember(f);
                const Lines l = live & t.through[static_cast<std::size_t>(c)];
                if (!bits::any(l)) {
                    dead |= bits::single<Mask>(c);
                    continue;
                }
                // Cells with an equal set of live lines share a slot. The scan goes upwards, so
                // first and second are the two lowest of them, and a third is left for a later
                // round.
                Slot& s = find(l);
                if (s.first < 0) {
                    s.first = c;
                } else if (s.second < 0) {
                    s.second = c;
                    // Pairs complete in the order of their second cells, so the first one
                    // completed need not be the one wanted. With the pairs (1, 6) and (3, 4), the
                    // scan completes (3, 4) at cell 4, then replaces it at cell 6 because 1 is
                    // below 3.
                    if (s.first < a) {
                        a = s.first;
                        b = c;
                        pairLines = l;
                    }
                }
            }
            free &= ~dead;
            removed |= dead;
            if (b < 0) break;
            const Mask pair = bits::single<Mask>(a) | bits::single<Mask>(b);
            free &= ~pair;
            removed |= pair;
            // The twins lie on exactly the same live lines, so if Maker takes one of them, Breaker
            // takes the other and blocks all of those lines. Dropping them can leave more cells
            // dead or make new twins, hence another round.
            live &= ~pairLines;
        }
    }

  private:
    struct Slot {
        Lines lines{};
        int first = -1, second = -1;
        std::uint32_t stamp = 0;
    };
    // Open addressing with linear probing. The top 9 bits of the hash choose among 512 slots, so
    // the shift and the table size have to change together. A slot with an old stamp counts as
    // empty and is claimed for l.
    Slot& find(const Lines& l) {
        std::size_t i = static_cast<std::size_t>(mix(l) >> (64 - 9));
        for (;; i = (i + 1) & (slots_.size() - 1)) {
            Slot& s = slots_[i];
            if (s.stamp != stamp_) {
                s.stamp = stamp_;
                s.lines = l;
                s.first = s.second = -1;
                return s;
            }
            if (s.lines == l) return s;
        }
    }
    // A round inserts at most one set per free cell, 256 on the largest board, so the table is at
    // most half full and a probe ends at an empty slot.
    std::vector<Slot> slots_ = std::vector<Slot>(512);
    std::uint32_t stamp_ = 0;
};

// The derivations the compact form rests on, shared by the writer and the reader so that
// what one drops the other gives back.
template <class Mask, class Lines>
struct Rules {
    // Held by reference: the tables must outlive the rules. The reducer next to them is working
    // memory that root() and child() change, so one Rules object serves one walk at a time.
    const Tables<Mask, Lines>& t;
    bool makerProof;
    Reducer<Mask, Lines> reducer;

    static Mask bit(int c) { return bits::single<Mask>(c); }

    // The root: the start; in a proof that Breaker wins with Maker to move, its reduction.
    Pos<Mask, Lines> root(const Mask& maker, const Mask& breaker, bool btm, Mask& removed) {
        Pos<Mask, Lines> p;
        p.maker = maker;
        p.free = t.all & ~maker & ~breaker;
        // A line stays live as long as Breaker has no cell on it; Maker's own cells do not matter
        // here.
        p.live = t.allLines & ~t.meeting(breaker);
        p.btm = btm;
        removed = Mask{};
        // This is the same condition under which child() reduces: a proof that Breaker wins, with
        // Breaker just having moved. The cells taken out are reported so that the root is treated
        // like a record reached by an edge.
        if (!makerProof && !btm) reducer.reduce(t, p.free, p.live, removed);
        return p;
    }

    // The child of `p` by `move` (the pass when `pass`), and the cells a reduction took
    // out on that edge.
    Pos<Mask, Lines> child(const Pos<Mask, Lines>& p, bool pass, int move, Mask& removed) {
        // Maker's move takes a free cell and leaves the lines alone; Breaker's strikes out the
        // lines through his cell and may set off a reduction. A pass changes the side to move and
        // nothing else. A move must be a cell of the board, since it indexes the line table.
        Pos<Mask, Lines> k;
        removed = Mask{};
        k.maker = p.maker;
        if (!p.btm) {
            k.free = p.free & ~bit(move);
            k.maker = p.maker | bit(move);
            k.live = p.live;
            k.btm = true;
            return k;
        }
        k.btm = false;
        if (makerProof && pass) {
            k.free = p.free;
            k.live = p.live;
            return k;
        }
        k.free = p.free & ~bit(move);
        k.live = p.live & ~t.through[static_cast<std::size_t>(move)];
        if (!makerProof) reducer.reduce(t, k.free, k.live, removed);
        return k;
    }

    // The free cells each of which completes a live line of Maker's cells and itself.
    Mask completions(const Pos<Mask, Lines>& p) const {
        Mask r{};
        for (Lines l = p.live; bits::any(l); l = bits::withoutLowest(l)) {
            const Mask rest = t.lines[static_cast<std::size_t>(bits::lowestMember(l))] & ~p.maker;
            // Exactly one cell is missing when the rest is not empty and becomes empty without its
            // lowest member. A line of five with four Maker cells gives its fifth cell; one with
            // three leaves two cells and gives nothing.
            if (bits::any(rest) && !bits::any(bits::withoutLowest(rest))) r |= rest;
        }
        // The missing cell can already be out of play, taken out by an earlier reduction, and then
        // it completes nothing.
        return r & p.free;
    }

    // The zone a node's rule gives from its children's proved zones (`proven`, one per
    // child entry, the pass first) and its blocks: in a proof that Breaker wins the zone
    // inside the position, in one that Maker wins the whole zone. Stored zones may hold
    // more (a maker_and node's, and every zone of a Maker proof): the compact form keeps
    // those cells as the record's extra cells.
    Mask required(std::uint8_t kind, const Pos<Mask, Lines>& p, int move, int count,
                  const int* moves, const Mask* proven, const std::uint8_t* blocks,
                  bool pass) const {
        Mask z{};
        switch (kind) {
            case pf::KIND_PAIRING:
            case pf::KIND_MAKER_FORK:
                // The blocks are pairs of cells stored flat, pair k at 2k and 2k + 1, and `count`
                // is the number of pairs, not of cells.
                for (int k = 0; k < count; ++k) z |= bit(blocks[2 * k]) | bit(blocks[2 * k + 1]);
                return z;
            case pf::KIND_POTENTIAL:
                return p.free;
            case pf::KIND_BREAKER_OR:
            case pf::KIND_MAKER_MOVE:
                // These kinds rest on one chosen move, so the zone is that cell and what its child
                // needs. The count is tested first because the arrays are empty for a record
                // without children.
                return count >= 1 ? bit(moves[0]) | proven[0] : z;
            case pf::KIND_MAKER_AND:
                for (int k = 0; k < count; ++k) z |= proven[k];
                return z;
            case pf::KIND_MAKER_LINE:
                return move >= 0 ? bit(move) : z;
            case pf::KIND_BREAKER_REPLIES:
                for (int k = 0; k < count; ++k) z |= proven[k];
                // Without a pass entry nothing among the children stands for Maker's immediate
                // threats, so the cells completing a line are added here.
                return pass ? z : z | completions(p);
            default:
                // A kind without a rule of its own gives an empty set, and the writer then stores
                // its whole zone as extra cells.
                return z;
        }
    }
};

template <class S>
board::Cells toCells(const S& s) {
    return bits::resize<board::Cells>(s);
}
template <class S>
LineWords toLineWords(const S& s, int words) {
    LineWords w{};
    for (int i = 0; i < words; ++i) w[static_cast<std::size_t>(i)] = bits::wordOf(s, i);
    return w;
}
template <class S>
S loadSet(const std::uint8_t* p, int words) {
    S s{};
    for (int w = 0; w < words; ++w) bits::setWord(s, w, pf::readLE(p + 8 * w, 8));
    return s;
}

// Folds signed distances into small unsigned numbers, so that near targets on either side take one
// byte: 0, 1, 2, 3 stand for 0, -1, 1, -2. It must remain the exact inverse of zigzag below.
std::int64_t unzigzag(std::uint64_t z) {
    return (z & 1) ? -static_cast<std::int64_t>((z + 1) / 2) : static_cast<std::int64_t>(z / 2);
}
std::uint64_t zigzag(std::int64_t d) {
    return d >= 0 ? 2 * static_cast<std::uint64_t>(d) : 2 * static_cast<std::uint64_t>(-d) - 1;
}

// ---- Writing ----

// The body's bytes, compressed as they come into one zstd frame handed to `out`.
class Compressor {
  public:
    Compressor(proof_encoding::Encoder& out, int level) : out_(out), ctx_(ZSTD_createCCtx()) {
        // A failure here or in a later call clears ok_ and is reported by finish(), so the code
        // that emits records need not test each byte. The checksum flag makes zstd add its own
        // check of the content to the frame.
        ok_ = ctx_ != nullptr &&
              !ZSTD_isError(ZSTD_CCtx_setParameter(ctx_, ZSTD_c_compressionLevel, level)) &&
              !ZSTD_isError(ZSTD_CCtx_setParameter(ctx_, ZSTD_c_checksumFlag, 1));
        // run() empties the buffer once it holds IN bytes, so this reservation is the one
        // allocation it needs.
        in_.reserve(IN);
        buf_.resize(ZSTD_CStreamOutSize());
    }
    ~Compressor() { ZSTD_freeCCtx(ctx_); }
    Compressor(const Compressor&) = delete;
    Compressor& operator=(const Compressor&) = delete;

    void u8(std::uint8_t v) {
        in_.push_back(v);
        if (in_.size() >= IN) run(ZSTD_e_continue);
    }
    void varint(std::uint64_t v) {
        // Seven bits per byte, lowest first, with the top bit set on all but the last. The number
        // 300 becomes the bytes 0xAC 0x02.
        while (v >= 0x80) {
            u8(static_cast<std::uint8_t>(v | 0x80));
            v >>= 7;
        }
        u8(static_cast<std::uint8_t>(v));
    }
    bool finish() {
        run(ZSTD_e_end);
        return ok_;
    }

  private:
    static constexpr std::size_t IN = std::size_t{1} << 20;
    // Feeds the collected input to zstd and passes on what comes out. One output buffer may not
    // hold it all, so the call repeats: in continue mode until the input is used up, in end mode
    // until zstd reports 0 bytes left to flush. After an error the input is discarded.
    void run(ZSTD_EndDirective mode) {
        ZSTD_inBuffer in{in_.data(), in_.size(), 0};
        for (;;) {
            ZSTD_outBuffer o{buf_.data(), buf_.size(), 0};
            const std::size_t left = ok_ ? ZSTD_compressStream2(ctx_, &o, &in, mode) : 0;
            if (ZSTD_isError(left)) ok_ = false;
            for (std::size_t i = 0; i < o.pos; ++i) out_.u8(buf_[i]);
            if (!ok_) break;
            if (mode == ZSTD_e_end ? left == 0 : in.pos == in.size) break;
        }
        in_.clear();
    }
    proof_encoding::Encoder& out_;
    ZSTD_CCtx* ctx_;
    std::vector<std::uint8_t> in_, buf_;
    bool ok_ = true;
};

template <int CW, int LW>
class Compactor {
  public:
    using Mask = bits::SetOf<CW>;
    using Lines = bits::SetOf<LW>;

    // The widths must be at least the words of the board's cells and lines. The source index and
    // the error string are held by reference and have to outlive the object.
    Compactor(const pf::ProofIndex& in, std::string& error)
        : in_(in), l_(in.layout), t_(in.board), rules_{t_, in.makerWins, {}}, error_(error) {}

    bool run(ByteSink& sink, const CompactOptions& options, CompactStats* stats) {
        const std::size_t n = in_.offsets.size();
        // Has to come first: both passes follow children through canon_, so that a reference can
        // lead to the one record kept for equal subtrees.
        canonicalize();
        const std::uint32_t root = canon_[in_.root];
        // Pass 1, depth first in entry order, as the file will be written: which edge first
        // reaches each record (it is written there, inline), and which records are reached
        // more than once (the targets of references).
        occ_.assign(n, 0);
        std::vector<std::uint32_t> order;  // the records in the order they are written
        {
            std::vector<Frame> stack;
            std::uint64_t edges = 0;
            auto visit = [&](std::uint32_t c) {
                occ_[c] = 1;
                order.push_back(c);
                const Rec r = load(c);
                // A record's edges get consecutive numbers from `base` on, in the order in which
                // records are visited. A root with three children has edges 0 to 2, and its first
                // child's begin at 3. Pass 2 must number them in the same way, as inline_ is
                // looked up by these numbers.
                stack.push_back(Frame{c, 0, r.children() ? r.count : 0, edges});
                edges += static_cast<std::uint64_t>(stack.back().count);
                inline_.resize(edges, false);
            };
            visit(root);
            while (!stack.empty()) {
                Frame& f = stack.back();
                if (f.next == f.count) {
                    stack.pop_back();
                    continue;
                }
                const int k = f.next++;
                const std::uint32_t c = canon_[load(f.node).child(k)];
                if (occ_[c] == 0) {
                    // Set before visit(), which grows the stack and can move its frames, so that f
                    // must not be used afterwards.
                    inline_[f.base + static_cast<std::uint64_t>(k)] = true;
                    visit(c);
                } else {
                    // A record reached again is marked but not walked again, so the work grows
                    // with the number of edges and not with the paths through shared subtrees.
                    occ_[c] = 2;
                }
            }
        }
        ordinal_.assign(n, 0);
        std::uint32_t targets = 0;
        // Targets are numbered in writing order. The reader counts the records flagged as targets
        // in the same order, so the numbers need not be stored.
        for (const std::uint32_t c : order)
            if (occ_[c] == 2) ordinal_[c] = targets++;
        std::vector<std::uint32_t>().swap(order);

        proof_encoding::Encoder out(sink);
        pf::Layout header = pf::layoutOf(pf::VERSION_4, in_.cellWords, in_.lineWords);
        proof_encoding::FileHeader h;
        h.board = &in_.board;
        h.f = in_.f;
        h.g = in_.g;
        h.maker = in_.startMaker;
        h.breaker = in_.startBreaker;
        h.breakerToMove = in_.startBreakerToMove;
        h.makerWins = in_.makerWins;
        h.provenance = in_.hasProvenance ? in_.provenance : std::string();
        std::uint64_t written = 0;
        // Counts the records reached from the root; those merged into another or not reached are
        // left out, and the header must announce what the body will hold.
        for (const std::uint8_t o : occ_) written += o != 0;
        h.count = static_cast<std::uint32_t>(written);
        h.root = 0;  // pre-order: the root comes first
        proof_encoding::writeHeader(out, header, h);
        // The number of targets stands between the header and the compressed body, where the
        // reader needs it to check the first references.
        out.u32(targets);
        Compressor body(out, options.level);
        // Pass 2, the same walk: each record written as it is first reached, after its
        // children's positions and zones were confirmed to be those the reader derives.
        {
            Mask removed{};
            const Pos<Mask, Lines> start =
                rules_.root(bits::resize<Mask>(in_.startMaker),
                            bits::resize<Mask>(in_.startBreaker), in_.startBreakerToMove, removed);
            // The compact form stores no positions, so the reader will start from this derived
            // one. A source whose root differs could not be given back and is refused.
            if (!(position(load(root)) == start)) {
                return fail("the root is not the start (the source is no valid proof)");
            }
            std::vector<Walk> stack;
            std::uint64_t edges = 0;
            std::uint32_t emitted = 0;
            auto enter = [&](std::uint32_t c, const Pos<Mask, Lines>& p, const Mask& edge) {
                const Rec r = load(c);
                const int count = r.children() ? r.count : 0;
                // emit() looks up inline_ from the current edge number, so it runs before this
                // record's edges are added to the count.
                if (!emit(c, r, p, edge, edges, emitted, body)) return false;
                stack.push_back(Walk{c, p, 0, count, edges});
                edges += static_cast<std::uint64_t>(count);
                return true;
            };
            if (!enter(root, start, removed)) return false;
            while (!stack.empty()) {
                Walk& w = stack.back();
                if (w.next == w.count) {
                    stack.pop_back();
                    continue;
                }
                const int k = w.next++;
                // This edge was written as a reference inside its record, and the target gets its
                // place in the file from another edge.
                if (!inline_[w.base + static_cast<std::uint64_t>(k)]) continue;
                const Rec r = load(w.node);
                // A copy, because enter() pushes onto the stack and can move the frame that w
                // refers to.
                const Pos<Mask, Lines> p = w.pos;
                const std::uint32_t c = canon_[r.child(k)];
                const Pos<Mask, Lines> kid =
                    rules_.child(p, r.pass() && k == 0, r.childMove(k), removed);
                if (!enter(c, kid, removed)) return false;
            }
        }
        if (!h.provenance.empty()) {
            body.varint(in_.provenance.size());
            for (const char ch : in_.provenance) body.u8(static_cast<std::uint8_t>(ch));
        }
        // The order matters: ending the frame pushes its last bytes into the encoder, which can
        // then finish the file.
        if (!body.finish()) return fail("the compressor failed");
        if (!out.finish()) return fail("write failed");
        if (stats != nullptr) {
            stats->records = written;
            stats->references = references_;
            stats->merged = merged_;
            stats->bytes = out.bytes();
        }
        return true;
    }

  private:
    // A view of one source record. It points into the source's bytes and copies only the small
    // fields, so the source must stay in place while it is used.
    struct Rec {
        const std::uint8_t* p;
        const pf::Layout* l;
        std::uint8_t kind, flags;
        int move, count;
        bool children() const { return pf::hasChildEntries(kind); }
        bool blocks() const { return pf::hasBlockEntries(kind); }
        bool pass() const { return (flags & pf::FLAG_PASS) != 0; }
        // Entries follow the fixed part of the record. A child entry is a move byte and then a
        // 4-byte record number, a block entry two cell bytes.
        const std::uint8_t* entry(int k) const {
            return p + l->record +
                   (children() ? pf::CHILD_BYTES : pf::BLOCK_BYTES) * static_cast<std::size_t>(k);
        }
        int childMove(int k) const { return entry(k)[0]; }
        std::uint32_t child(int k) const {
            return static_cast<std::uint32_t>(pf::readLE(entry(k) + 1, 4));
        }
        std::size_t bytes() const {
            return l->record + (children() ? pf::CHILD_BYTES * static_cast<std::size_t>(count)
                                : blocks() ? pf::BLOCK_BYTES * static_cast<std::size_t>(count)
                                           : 0);
        }
    };
    struct Frame {
        std::uint32_t node;
        int next, count;
        std::uint64_t base;
    };
    struct Walk {
        std::uint32_t node;
        Pos<Mask, Lines> pos;
        int next, count;
        std::uint64_t base;
    };

    Rec load(std::uint32_t i) const {
        Rec r;
        r.p = in_.data + in_.offsets[i];
        r.l = &l_;
        r.kind = r.p[pf::NODE_KIND];
        r.flags = r.p[pf::NODE_FLAGS];
        const std::uint32_t move =
            static_cast<std::uint32_t>(pf::readLE(r.p + l_.move, l_.fieldBytes));
        // The layout has its own value for "no move", dependent on the field's width; inside this
        // code it is -1 throughout.
        r.move = move == l_.noMove ? -1 : static_cast<int>(move);
        r.count = static_cast<int>(pf::readLE(r.p + l_.count, l_.fieldBytes));
        return r;
    }
    Pos<Mask, Lines> position(const Rec& r) const {
        Pos<Mask, Lines> p;
        p.free = loadSet<Mask>(r.p + l_.free, l_.cellWords);
        p.maker = loadSet<Mask>(r.p + l_.maker, l_.cellWords);
        p.live = loadSet<Lines>(r.p + l_.live, l_.lineWords);
        p.btm = (r.flags & pf::FLAG_BREAKER_TO_MOVE) != 0;
        return p;
    }
    Mask zoneOf(const Rec& r) const { return loadSet<Mask>(r.p + l_.zone, l_.cellWords); }

    bool fail(const std::string& why) {
        error_ = why;
        return false;
    }

    // Records of the same content whose children are the same records (after this
    // merging, which runs children first: the source's order) are one subtree: each
    // record is mapped to the first of its kind. Equality is exact; the hash only finds
    // the candidates.
    void canonicalize() {
        const std::size_t n = in_.offsets.size();
        canon_.resize(n);
        // The table is a power of two with at least twice as many slots as records, so that
        // masking works and a probe meets an empty slot. Ten records give 32 slots.
        std::size_t cap = 16;
        while (cap < 2 * n) cap *= 2;
        std::vector<std::uint32_t> slots(cap, 0);  // record + 1; 0: empty
        for (std::uint32_t i = 0; i < n; ++i) {
            const Rec r = load(i);
            std::uint64_t h = pf::fnv1a(pf::FNV_OFFSET, r.p, l_.record);
            for (int k = 0; k < r.count; ++k) {
                if (r.children()) {
                    h = (h ^ r.childMove(k)) * pf::FNV_PRIME;
                    // Hashes the child's representative and not its stored number, so two parents
                    // that point to separate copies of one subtree still meet in the table. The
                    // representative must already be known, so a child needs a lower number than
                    // its parent.
                    h = (h ^ canon_[r.child(k)]) * pf::FNV_PRIME;
                } else {
                    // Both cells of a block go into one number: 3 and 10 give 3 + 256 * 10 = 2563.
                    h = (h ^ (r.entry(k)[0] | r.entry(k)[1] << 8)) * pf::FNV_PRIME;
                }
            }
            std::size_t s = static_cast<std::size_t>(mix(h) >> 20) & (cap - 1);
            // Slots hold only records that stand for themselves, so a match below yields a final
            // representative and one lookup in canon_ is enough later.
            canon_[i] = i;
            for (;; s = (s + 1) & (cap - 1)) {
                if (slots[s] == 0) {
                    slots[s] = i + 1;
                    break;
                }
                const std::uint32_t j = slots[s] - 1;
                if (sameSubtree(r, load(j))) {
                    canon_[i] = j;
                    ++merged_;
                    break;
                }
            }
        }
    }
    bool sameSubtree(const Rec& a, const Rec& b) const {
        // The counts are compared before the entries, so the loop below reads the same number of
        // entries from both records.
        if (a.count != b.count || a.kind != b.kind) return false;
        if (std::memcmp(a.p, b.p, l_.record) != 0) return false;
        for (int k = 0; k < a.count; ++k) {
            if (a.children()) {
                if (a.childMove(k) != b.childMove(k) || canon_[a.child(k)] != canon_[b.child(k)])
                    return false;
            } else if (std::memcmp(a.entry(k), b.entry(k), pf::BLOCK_BYTES) != 0) {
                return false;
            }
        }
        return true;
    }

    // The count, then the cells in ascending order, which the reader insists on. A byte per cell
    // is enough for numbers up to 255; the count can be 256 and is therefore a varint.
    static void cellList(Compressor& out, Mask m) {
        out.varint(static_cast<std::uint64_t>(bits::memberCount(m)));
        for (; bits::any(m); m = bits::withoutLowest(m))
            out.u8(static_cast<std::uint8_t>(bits::lowestMember(m)));
    }

    // Writes record c (reached at position p) in the compact form.
    bool emit(std::uint32_t c, const Rec& r, const Pos<Mask, Lines>& p, const Mask& edge,
              std::uint64_t base, std::uint32_t& emitted, Compressor& out) {
        const bool maker = in_.makerWins;
        const int children = r.children() ? r.count : 0;
        moves_.resize(static_cast<std::size_t>(children));
        proven_.resize(static_cast<std::size_t>(children));
        blocks_.clear();
        for (int k = 0; k < children; ++k) {
            const bool pass = r.pass() && k == 0;
            const int m = r.childMove(k);
            moves_[static_cast<std::size_t>(k)] = m;
            Mask removed{};
            // Each child is checked, including those written as references. The reader takes a
            // shared record's position from the edge that first reaches it, so the other edges
            // must lead to the same one.
            const Pos<Mask, Lines> kidPos = rules_.child(p, pass, m, removed);
            const Rec kid = load(canon_[r.child(k)]);
            if (!(position(kid) == kidPos)) {
                return fail("record " + std::to_string(c) + ": its child by move " +
                            std::to_string(m) +
                            " is not the position the move gives (the source is no valid proof)");
            }
            const Mask z = zoneOf(kid);
            // In a proof that Breaker wins, the child's zone is cut to its free cells and the
            // cells removed on this edge are added, since they belong to this move and not to the
            // child. With the zone {3, 9} and 4 and 7 removed, the parent receives {3, 4, 7, 9}.
            proven_[static_cast<std::size_t>(k)] = maker ? z : (z & kidPos.free) | removed;
        }
        if (r.blocks()) {
            for (int k = 0; k < r.count; ++k) {
                blocks_.push_back(r.entry(k)[0]);
                blocks_.push_back(r.entry(k)[1]);
            }
        }
        const Mask required =
            rules_.required(r.kind, p, r.move, r.blocks() ? r.count : children, moves_.data(),
                            proven_.data(), blocks_.data(), r.pass());
        const Mask own = maker ? zoneOf(r) : zoneOf(r) & p.free;
        // The reader can add extra cells to the derived zone but cannot take any away, so a stored
        // zone lacking a derived cell has no compact form. If the rule gives {5, 6} and the record
        // holds {5, 6, 12}, the extra cell is 12.
        if (bits::any(required & ~own)) {
            return fail("record " + std::to_string(c) +
                        ": its zone misses cells its rule gives (the source is no valid proof)");
        }
        const Mask extra = own & ~required;
        const bool movesByChild = r.kind == pf::KIND_BREAKER_OR || r.kind == pf::KIND_MAKER_MOVE;
        const int expected = movesByChild ? (children > 0 ? moves_[0] : -1) : -1;
        // The reader takes the move from the first child for the two kinds with a chosen move and
        // -1 for the others; maker_line alone stores one. A record that departs from this could
        // not be restored.
        if (r.kind != pf::KIND_MAKER_LINE && r.move != expected) {
            return fail("record " + std::to_string(c) +
                        ": its move is not its child's (the source is no valid proof)");
        }
        // The removed cells: none, the reduction's on the edge that reached the record, or
        // others (a record the stitch merged, reached first by another edge).
        const Mask removed = loadSet<Mask>(r.p + l_.removed, l_.cellWords);
        const bool reduced = bits::any(removed);
        const bool target = occ_[c] == 2;
        // One byte opens the record: the kind in the low four bits and the four flags above it.
        // They tell the reader which of the following parts are present.
        out.u8(static_cast<std::uint8_t>(
            r.kind | (r.pass() ? pf::COMPACT_PASS : 0) | (reduced ? pf::COMPACT_REMOVED : 0) |
            (target ? pf::COMPACT_TARGET : 0) | (bits::any(extra) ? pf::COMPACT_EXTRA : 0)));
        // Counted before the children are written, because the reader registers a target before it
        // reads that record's entries. The distances below depend on both having the same count.
        if (target) ++emitted;
        // Shifted by one so that the absent move, -1, is written as 0.
        if (r.kind == pf::KIND_MAKER_LINE) out.varint(static_cast<std::uint64_t>(r.move + 1));
        if (r.children() || r.blocks()) out.varint(static_cast<std::uint64_t>(r.count));
        for (int k = 0; k < children; ++k) {
            out.u8(static_cast<std::uint8_t>(
                r.pass() && k == 0 ? 0 : moves_[static_cast<std::size_t>(k)]));
            if (inline_[base + static_cast<std::uint64_t>(k)]) {
                out.u8(0);
            } else {
                const std::int64_t t = ordinal_[canon_[r.child(k)]];
                // The distance is measured from the latest target, and 0 is kept for an inline
                // child. With 7 targets emitted, target 4 lies 2 back, which zigzags to 4 and is
                // written as 5. The distance can be negative: a later child may refer to a record
                // inside an earlier sibling's subtree, which is written after this list.
                out.varint(1 + zigzag(static_cast<std::int64_t>(emitted) - 1 - t));
                ++references_;
            }
        }
        for (const std::uint8_t b : blocks_) out.u8(b);
        if (bits::any(extra)) cellList(out, extra);
        // A single 0 names the cells the reader derives on the edge anyway; a real list has at
        // least one cell, so the two cannot be confused.
        if (reduced && removed == edge) {
            out.u8(0);
        } else if (reduced) {
            cellList(out, removed);
        }
        return true;
    }

    const pf::ProofIndex& in_;
    const pf::Layout& l_;
    Tables<Mask, Lines> t_;
    Rules<Mask, Lines> rules_;
    std::string& error_;
    std::vector<std::uint32_t> canon_, ordinal_;
    std::vector<std::uint8_t> occ_;
    std::vector<bool> inline_;
    // Working memory for emit(), refilled for each record and kept as members to save allocations.
    std::vector<int> moves_;
    std::vector<Mask> proven_;
    std::vector<std::uint8_t> blocks_;
    std::uint64_t references_ = 0, merged_ = 0;
};

// ---- Reading ----

// The decompressed body, byte by byte.
class Body {
  public:
    Body(const std::uint8_t* data, std::size_t size)
        : in_(data), size_(size), ctx_(ZSTD_createDStream()), buf_(ZSTD_DStreamOutSize()) {}
    ~Body() { ZSTD_freeDStream(ctx_); }
    Body(const Body&) = delete;
    Body& operator=(const Body&) = delete;

    // False means that no byte could be had, whatever the reason; the accessors below tell a
    // damaged frame from one that ends early.
    bool u8(std::uint8_t& v) {
        if (pos_ == have_ && !fill()) return false;
        v = buf_[pos_++];
        return true;
    }
    // An unsigned number of at most 5 groups of 7 bits (below 2^35).
    bool varint(std::uint64_t& v) {
        v = 0;
        for (int shift = 0; shift < 35; shift += 7) {
            // The bytes 0xAC 0x02 give 44 + 2 * 128 = 300. A fifth byte that still asks for
            // another is noted as overlong, which is reported differently from a missing byte.
            std::uint8_t b;
            if (!u8(b)) return false;
            v |= static_cast<std::uint64_t>(b & 0x7f) << shift;
            if (!(b & 0x80)) return true;
        }
        overlong_ = true;
        return false;
    }
    // After the last byte read: whether the body ends there, the frame complete and
    // nothing after it.
    bool atEnd() { return !(pos_ < have_ || fill()) && done_ && error_.empty() && inPos_ == size_; }
    bool frameDone() const { return done_; }
    bool trailing() const { return done_ && inPos_ < size_; }
    bool overlong() const { return overlong_; }
    const std::string& error() const { return error_; }

  private:
    bool fill() {
        // A call to zstd may take input without giving output, so this repeats until there is a
        // byte to serve or a reason to stop.
        while (pos_ == have_) {
            if (done_ || !error_.empty() || ctx_ == nullptr) {
                if (ctx_ == nullptr && error_.empty()) error_ = "no decompressor";
                return false;
            }
            ZSTD_inBuffer ib{in_, size_, inPos_};
            ZSTD_outBuffer ob{buf_.data(), buf_.size(), 0};
            const std::size_t r = ZSTD_decompressStream(ctx_, &ob, &ib);
            inPos_ = ib.pos;
            if (ZSTD_isError(r)) {
                error_ = ZSTD_getErrorName(r);
                return false;
            }
            have_ = ob.pos;
            pos_ = 0;
            // Zero means the frame is complete. Bytes that came with it are still served, and the
            // next call stops at done_. No output with all input used and the frame still open
            // means the data ends early, which leaves error_ empty.
            if (r == 0) {
                done_ = true;
            } else if (ob.pos == 0 && ib.pos == ib.size) {
                return false;  // cut short
            }
        }
        return true;
    }
    const std::uint8_t* in_;
    std::size_t size_, inPos_ = 0;
    ZSTD_DStream* ctx_;
    std::vector<std::uint8_t> buf_;
    std::size_t have_ = 0, pos_ = 0;
    bool done_ = false, overlong_ = false;
    std::string error_;
};

// What the header tells the expansion. The header is borrowed and must live until the expansion
// has ended.
struct Start {
    const pf::ProofHeader* header;
    std::uint32_t count, targets;
    bool provenance;
};

template <int CW, int LW>
class Expander {
  public:
    using Mask = bits::SetOf<CW>;
    using Lines = bits::SetOf<LW>;

    Expander(const Start& s, Body& body, ByteSink& sink, pf::ProofError& error)
        : s_(s),
          h_(*s.header),
          t_(h_.board),
          rules_{t_, h_.makerWins, {}},
          body_(body),
          out_(sink),
          error_(error) {}

    bool run() {
        const std::uint32_t version = pf::versionFor(h_.board.cells(), pf::VERSION_2);
        l_ = proof_encoding::layoutFor(version, h_.board);
        proof_encoding::FileHeader fh;
        fh.board = &h_.board;
        fh.f = h_.f;
        fh.g = h_.g;
        fh.maker = h_.startMaker;
        fh.breaker = h_.startBreaker;
        fh.breakerToMove = h_.startBreakerToMove;
        fh.makerWins = h_.makerWins;
        fh.count = s_.count;
        // The header goes out before any record, so the root's number relies on the announced
        // count; the comparison with read_ after the walk confirms it.
        fh.root = s_.count - 1;                    // the expansion is in post-order
        fh.provenance = s_.provenance ? "-" : "";  // sets the flag; the text is copied below
        proof_encoding::writeHeader(out_, l_, fh);

        Mask removed{};
        const Pos<Mask, Lines> root =
            rules_.root(bits::resize<Mask>(h_.startMaker), bits::resize<Mask>(h_.startBreaker),
                        h_.startBreakerToMove, removed);
        // Bounds the nesting: moves use up cells, and passes fall on Breaker's turns, so a path
        // stays within twice the number of cells. The limit is 100 on 7x7. The stack is reserved
        // to match, so its frames do not move while it grows.
        const std::size_t depthLimit = 2 * static_cast<std::size_t>(t_.cells) + 2;
        stack_.reserve(depthLimit + 1);
        if (!enter(root, removed)) return false;
        while (depth_ > 0) {
            Frame& f = stack_[depth_ - 1];
            if (f.next < static_cast<int>(f.kids.size())) {
                Kid& k = f.kids[static_cast<std::size_t>(f.next++)];
                // A reference has no record at this point of the body, so nothing is read for it
                // here.
                if (k.target >= 0) continue;  // resolved when the record completes
                if (depth_ >= depthLimit) {
                    return refuse("record",
                                  "the tree is deeper than the board's " +
                                      std::to_string(t_.cells) + " cells allow",
                                  static_cast<std::int64_t>(read_));
                }
                const Pos<Mask, Lines> p = f.pos;
                // next was already advanced, so 1 means the first entry, the place where a pass
                // stands.
                const bool pass = f.pass && f.next == 1;
                const Pos<Mask, Lines> kid = rules_.child(p, pass, k.move, removed);
                if (!enter(kid, removed)) return false;
                continue;
            }
            if (!complete()) return false;
        }
        // enter() refuses a record too many; this catches too few, which would leave the root
        // number in the written header wrong.
        if (read_ != s_.count) {
            return refuse("header", "the tree ends after " + std::to_string(read_) +
                                        " records; the header announces " +
                                        std::to_string(s_.count));
        }
        if (s_.provenance && !copyProvenance()) return false;
        // The reasons are tried from the most basic: a damaged frame, then an unfinished one, then
        // surplus bytes behind the frame or inside it.
        if (!body_.atEnd()) {
            if (!body_.error().empty()) return damaged();
            if (!body_.frameDone()) return refuse("cut-short", "the compressed body ends early");
            return refuse("length", body_.trailing()
                                        ? "bytes follow the compressed body"
                                        : "the body holds bytes after the last record");
        }
        if (!out_.finish()) {
            return refuse("file", "the expansion could not be written");
        }
        return true;
    }

  private:
    struct Kid {
        int move = 0;
        std::int64_t target = -1;  // a reference's target ordinal; -1: inline
        std::uint32_t index = 0;   // the child's record in the expansion
        Mask proven{};
    };
    struct Frame {
        std::uint8_t kind = 0;
        bool pass = false;
        std::int64_t ordinal = -1;  // a target's ordinal
        std::int64_t node = 0;      // the record's index in the body
        Mask given{};               // its removed cells, as the record gives them
        int move = -1, next = 0, blockCount = 0;
        Pos<Mask, Lines> pos;
        // The cells the reduction took out on the edge this record was entered by. They go into
        // the zone handed to the parent, while `given` goes into the record itself; the two can
        // differ for a shared record.
        Mask removed{}, extra{};
        std::vector<Kid> kids;
        std::vector<std::uint8_t> blocks;
    };
    // The zone is kept without any edge's removed cells, because each edge that refers to the
    // target has its own to add.
    struct Target {
        std::uint32_t index = 0;
        bool done = false;
        Mask zone{};  // the own zone (Breaker) or the zone (Maker)
    };

    bool refuse(const char* rule, std::string detail, std::int64_t node = -1) {
        error_.rule = rule;
        error_.detail = std::move(detail);
        error_.node = node;
        return false;
    }
    bool damaged() { return refuse("record", "the compressed body is damaged: " + body_.error()); }
    // A byte or number the body lacks.
    bool missing(std::int64_t node) {
        // The decompressor's error comes first, since it is the cause when there is one; a number
        // too long and a body that stops are told apart after it.
        if (!body_.error().empty()) return damaged();
        if (body_.overlong()) return refuse("record", "a number runs past 5 bytes", node);
        return refuse("cut-short", "the body ends inside record " + std::to_string(node), node);
    }

    bool enter(const Pos<Mask, Lines>& p, const Mask& removed) {
        const std::int64_t i = static_cast<std::int64_t>(read_);
        if (read_ == s_.count) {
            return refuse("header", "more records than the header's " + std::to_string(s_.count),
                          i);
        }
        ++read_;
        // Frames are reused so that their vectors keep their memory. What an earlier record left
        // in one is still there, so each field has to be set again below.
        if (stack_.size() == depth_) stack_.emplace_back();
        Frame& f = stack_[depth_];
        f.pos = p;
        f.removed = removed;
        f.next = 0;
        f.kids.clear();
        f.blocks.clear();
        f.extra = Mask{};
        std::uint8_t b;
        if (!body_.u8(b)) return missing(i);
        f.kind = b & 0x0f;
        if (f.kind >= pf::KIND_COUNT) {
            return refuse("record", "unknown kind " + std::to_string(f.kind), i);
        }
        // The pass flag belongs to breaker_replies alone; on another kind it counts as unknown and
        // the record is refused.
        const std::uint8_t known = pf::COMPACT_TARGET | pf::COMPACT_EXTRA | pf::COMPACT_REMOVED |
                                   (f.kind == pf::KIND_BREAKER_REPLIES ? pf::COMPACT_PASS : 0);
        if (b & 0xf0 & ~known) return refuse("record", "unknown flag bits", i);
        f.pass = (b & pf::COMPACT_PASS) != 0;
        const int cells = t_.cells;
        f.move = -1;
        std::uint64_t v = 0;
        if (f.kind == pf::KIND_MAKER_LINE) {
            if (!body_.varint(v)) return missing(i);
            // The stored number is the move plus one, so the number of cells itself is still
            // valid: on 7x7, 49 stands for cell 48.
            if (v > static_cast<std::uint64_t>(cells)) {
                return refuse("record", "move " + std::to_string(v - 1) + " off the board", i);
            }
            f.move = static_cast<int>(v) - 1;
        }
        const bool children = pf::hasChildEntries(f.kind), blocks = pf::hasBlockEntries(f.kind);
        std::uint64_t count = 0;
        if (children || blocks) {
            if (!body_.varint(count)) return missing(i);
            const int most = children ? pf::maxChildren(cells) : pf::maxBlocks(cells);
            // Checked before the entries are read, so a damaged count cannot make the lists grow
            // beyond what the board permits.
            if (count > static_cast<std::uint64_t>(most)) {
                return refuse("record",
                              std::to_string(count) + (children ? " children" : " blocks"), i);
            }
        }
        if (b & pf::COMPACT_TARGET) {
            if (targets_.size() == s_.targets) {
                return refuse("index",
                              "more targets than the header's " + std::to_string(s_.targets), i);
            }
            // The ordinal is taken before the entries are read, so the count of targets used for
            // the distances includes this record, as it does in emit().
            f.ordinal = static_cast<std::int64_t>(targets_.size());
            targets_.emplace_back();
        } else {
            f.ordinal = -1;
        }
        const std::int64_t emitted = static_cast<std::int64_t>(targets_.size());
        for (std::uint64_t k = 0; k < count && children; ++k) {
            Kid kid;
            std::uint8_t m;
            if (!body_.u8(m) || !body_.varint(v)) return missing(i);
            if (m >= cells) {
                return refuse("record", "child move " + std::to_string(m) + " off the board", i);
            }
            kid.move = m;
            if (v != 0) {
                // Undoes the writer's sum: a 5 with 7 targets seen gives 7 - 1 - 2 = 4. The target
                // may not have been read yet, so it is held against the header's number here and
                // tested for completeness in complete().
                const std::int64_t t = emitted - 1 - unzigzag(v - 1);
                if (t < 0 || t >= static_cast<std::int64_t>(s_.targets)) {
                    return refuse("index",
                                  "a reference to target " + std::to_string(t) +
                                      ", not one of the header's " + std::to_string(s_.targets),
                                  i);
                }
                kid.target = t;
            }
            f.kids.push_back(kid);
        }
        f.blockCount = blocks ? static_cast<int>(count) : 0;
        for (int k = 0; k < 2 * f.blockCount; ++k) {
            std::uint8_t c;
            if (!body_.u8(c)) return missing(i);
            if (c >= cells) return refuse("record", "a block cell off the board", i);
            f.blocks.push_back(c);
        }
        // Extra cells come before removed ones, as emit() writes them. Both lists use the same
        // form, but only the removed list may be 0.
        if ((b & pf::COMPACT_EXTRA) && !readCells(i, f.extra, false)) return false;
        f.given = Mask{};
        if ((b & pf::COMPACT_REMOVED) && !readCells(i, f.given, true)) return false;
        f.node = i;
        ++depth_;
        return true;
    }

    // A number n and n cells in ascending order (n from 1 to the board's cells; with
    // `edge`, n = 0 names the reduction's cells on the record's edge).
    bool readCells(std::int64_t i, Mask& into, bool edge) {
        std::uint64_t v = 0;
        if (!body_.varint(v)) return missing(i);
        if ((v == 0 && !edge) || v > static_cast<std::uint64_t>(t_.cells)) {
            return refuse("record", std::to_string(v) + " cells in a cell list", i);
        }
        // The record being read is not counted in depth_ until enter() succeeds, so its frame is
        // at depth_ and not at depth_ - 1.
        Frame& f = stack_[depth_];
        if (v == 0) {
            into = f.removed;
            return true;
        }
        // Starting from -1 admits cell 0, and each further cell must be larger, which also rules
        // out duplicates.
        int last = -1;
        for (std::uint64_t k = 0; k < v; ++k) {
            std::uint8_t c;
            if (!body_.u8(c)) return missing(i);
            if (c >= t_.cells || c <= last) {
                return refuse("record", "cells off the board or out of order in a cell list", i);
            }
            last = c;
            into |= bits::single<Mask>(c);
        }
        return true;
    }

    // The record at the top has all its children in the expansion: derive its zone,
    // write it, and hand its index and zone to its parent.
    bool complete() {
        Frame& f = stack_[depth_ - 1];
        const bool maker = h_.makerWins;
        moves_.clear();
        proven_.clear();
        for (std::size_t k = 0; k < f.kids.size(); ++k) {
            Kid& kid = f.kids[k];
            if (kid.target >= 0) {
                const std::size_t t = static_cast<std::size_t>(kid.target);
                // The target may not have been read yet, or it may be a record still open below
                // this one on the stack, which would make the proof circular. Neither has an index
                // or a zone to use.
                if (t >= targets_.size() || !targets_[t].done) {
                    return refuse("index",
                                  "a reference to target " + std::to_string(t) +
                                      ", which is not complete when the referring record is",
                                  f.node);
                }
                Mask removed{};
                // Called for the cells its reduction removes on this edge; the position it returns
                // is not needed, as the target is already written.
                rules_.child(f.pos, f.pass && k == 0, kid.move, removed);
                kid.index = targets_[t].index;
                kid.proven = maker ? targets_[t].zone : targets_[t].zone | removed;
            }
            moves_.push_back(kid.move);
            proven_.push_back(kid.proven);
        }
        const int count = f.blockCount ? f.blockCount : static_cast<int>(f.kids.size());
        const bool movesByChild = f.kind == pf::KIND_BREAKER_OR || f.kind == pf::KIND_MAKER_MOVE;
        const int move = movesByChild ? (f.kids.empty() ? -1 : f.kids[0].move) : f.move;
        // The mirror of the check in emit(): the zone the rule gives, plus the extra cells, is the
        // zone the source had.
        const Mask own = rules_.required(f.kind, f.pos, move, count, moves_.data(), proven_.data(),
                                         f.blocks.data(), f.pass) |
                         f.extra;
        // The zone's cells outside the position, as the record gives them.
        const Mask removed = f.given;
        const std::uint8_t flags = static_cast<std::uint8_t>(
            (f.pos.btm ? pf::FLAG_BREAKER_TO_MOVE : 0) | (f.pass ? pf::FLAG_PASS : 0));
        // The zone is written with the removed cells added, although they lie outside the
        // position. The record's own part was kept apart from them for the target and the parent.
        proof_encoding::writeFields(out_, l_, f.kind, flags, move, count, toCells(f.pos.free),
                                    toLineWords(f.pos.live, l_.lineWords), toCells(f.pos.maker),
                                    toCells(own | removed), toCells(removed));
        for (const Kid& kid : f.kids) {
            out_.u8(static_cast<std::uint8_t>(kid.move));
            // Children are written first, so their numbers are lower than this record's;
            // canonicalize() depends on that order when such a file is compacted.
            out_.u32(kid.index);
        }
        for (const std::uint8_t c : f.blocks) out_.u8(c);
        const std::uint32_t index = written_++;
        if (f.ordinal >= 0) {
            Target& t = targets_[static_cast<std::size_t>(f.ordinal)];
            t.index = index;
            t.done = true;
            t.zone = own;
        }
        const Mask proven = maker ? own : own | f.removed;
        --depth_;
        if (depth_ > 0) {
            Frame& parent = stack_[depth_ - 1];
            // The parent's next already points past the child it went down to, so that child is at
            // next - 1. The root has no parent and ends the walk.
            Kid& kid = parent.kids[static_cast<std::size_t>(parent.next - 1)];
            kid.index = index;
            kid.proven = proven;
        }
        return true;
    }

    bool copyProvenance() {
        std::uint64_t n = 0;
        if (!body_.varint(n)) return missing(-1);
        // Tested while the number is still 64 bits wide, so the narrowing below loses nothing. The
        // text is the last thing in the body, after the root's subtree.
        if (n > pf::MAX_PROVENANCE_BYTES) {
            return refuse("header", "a provenance block of " + std::to_string(n) +
                                        " bytes (at most " +
                                        std::to_string(pf::MAX_PROVENANCE_BYTES) + ")");
        }
        out_.u32(static_cast<std::uint32_t>(n));
        for (std::uint64_t k = 0; k < n; ++k) {
            std::uint8_t c;
            if (!body_.u8(c)) return missing(-1);
            out_.u8(c);
        }
        return true;
    }

    // Members are initialised in this order: the header before the tables built from its board,
    // and those before the rules that refer to them.
    const Start& s_;
    const pf::ProofHeader& h_;
    Tables<Mask, Lines> t_;
    Rules<Mask, Lines> rules_;
    Body& body_;
    proof_encoding::Encoder out_;
    pf::ProofError& error_;
    pf::Layout l_;
    std::vector<Frame> stack_;
    std::size_t depth_ = 0;
    std::vector<Target> targets_;
    std::vector<int> moves_;
    std::vector<Mask> proven_;
    // read_ counts records as they are entered, parents first; written_ counts them as they are
    // completed, children first, and supplies the indices of the expansion.
    std::uint32_t read_ = 0, written_ = 0;
};

template <template <int, int> class Run, class... A>
bool atWidths(int cw, int lw, A&&... a) {
    // Rounds the word counts up to a width that is instantiated: 3 line words run at 4, 9 at 16. A
    // 7x7 board with lines of five has 49 cells and 60 lines and runs at one word each. The cell
    // width arrives as a type, since a template argument must be known at compile time.
    auto lines = [&](auto c) {
        constexpr int C = decltype(c)::value;
        if (lw <= 1) return Run<C, 1>::go(a...);
        if (lw <= 2) return Run<C, 2>::go(a...);
        if (lw <= 4) return Run<C, 4>::go(a...);
        if (lw <= 8) return Run<C, 8>::go(a...);
        // Enough for any board: four directions from at most 256 cells give at most 1024 lines,
        // which is 16 words.
        return Run<C, 16>::go(a...);
    };
    if (cw <= 1) return lines(std::integral_constant<int, 1>());
    if (cw <= 2) return lines(std::integral_constant<int, 2>());
    return lines(std::integral_constant<int, 4>());
}

template <int CW, int LW>
struct RunCompact {
    // A static function on a class template is what atWidths can take as a parameter. The
    // Compactor is made anew for each call, so no state carries over from one proof to the next.
    static bool go(const pf::ProofIndex& in, ByteSink& out, std::string& error,
                   const CompactOptions& options, CompactStats* stats) {
        return Compactor<CW, LW>(in, error).run(out, options, stats);
    }
};
template <int CW, int LW>
struct RunExpand {
    static bool go(const Start& s, Body& body, ByteSink& out, pf::ProofError& error) {
        return Expander<CW, LW>(s, body, out, error).run();
    }
};

bool refuse(pf::ProofError& e, const char* rule, std::string detail) {
    e.rule = rule;
    e.detail = std::move(detail);
    e.node = -1;
    return false;
}

// Version 4's header, checked as far as the expansion needs it; the reader checks the
// expanded file's header (the start, the position) with every rule of version 2 and 3.
bool readHeader(const std::uint8_t* data, std::size_t size, pf::ProofHeader& h,
                std::uint32_t& count, std::uint32_t& targets, std::size_t& body,
                pf::ProofError& e) {
    // The size of a header with one word per cell set. It makes the fields at fixed offsets
    // readable; the real header's length is tested again once the board is known.
    const std::size_t smallest = pf::header3Bytes(1) + pf::TARGETS_BYTES + pf::CHECKSUM_BYTES;
    if (size < smallest) {
        return refuse(e, "cut-short",
                      "the file is cut short: " + std::to_string(size) +
                          " bytes, a proof of version 4 has at least " + std::to_string(smallest));
    }
    const std::size_t end = size - pf::CHECKSUM_BYTES;
    // The checksum covers everything before itself. It is compared before any field is used, so
    // ordinary damage is reported as such and not as an odd board or count.
    if (pf::fnv1a(pf::FNV_OFFSET, data, end) != pf::readLE(data + end, 8)) {
        return refuse(e, "checksum", "checksum mismatch: the file is damaged or cut short");
    }
    h.version = pf::VERSION_4;
    h.rows = static_cast<int>(pf::readLE(data + pf::HEADER3_ROWS, 2));
    h.cols = static_cast<int>(pf::readLE(data + pf::HEADER3_COLS, 2));
    h.k = static_cast<int>(pf::readLE(data + pf::HEADER3_K, 2));
    std::string why;
    // A side above the limit stops here before makeGeometry can write its message, so an empty
    // `why` selects the text about the sides.
    if (h.rows > board::MAX_SIDE || h.cols > board::MAX_SIDE ||
        !board::makeGeometry(h.rows, h.cols, h.k, h.board, why)) {
        return refuse(
            e, "board",
            why.empty() ? "a board has sides of at most " + std::to_string(board::MAX_SIDE) : why);
    }
    h.cellWords = h.board.cellWords();
    h.lineWords = h.board.lineWords();
    // The offsets of the start cells and the body follow from these widths, so a header that
    // disagrees with its board cannot be read any further.
    if (data[pf::HEADER3_CELL_WORDS] != h.cellWords ||
        data[pf::HEADER3_LINE_WORDS] != h.lineWords) {
        return refuse(e, "widths", "the header's cell and line words are not the board's");
    }
    const std::uint8_t flags = data[pf::HEADER3_FLAGS];
    if (flags & ~(pf::FLAG_BREAKER_TO_MOVE | pf::FLAG_MAKER_WINS | pf::FLAG_PROVENANCE)) {
        return refuse(e, "header", "unknown start flag bits");
    }
    const std::size_t header = pf::header3Bytes(h.cellWords);
    if (end < header + pf::TARGETS_BYTES) {
        return refuse(e, "cut-short", "the header runs into the checksum");
    }
    for (std::size_t at = pf::HEADER3_FLAGS + 1; at < pf::HEADER3_MAKER; ++at) {
        if (data[at] != 0) return refuse(e, "header", "the bytes after the flags are not 0");
    }
    h.startBreakerToMove = (flags & pf::FLAG_BREAKER_TO_MOVE) != 0;
    h.makerWins = (flags & pf::FLAG_MAKER_WINS) != 0;
    h.hasProvenance = (flags & pf::FLAG_PROVENANCE) != 0;
    // Read as 32 bits and turned into a signed number, so 0xffffffff comes back as -1.
    h.f = static_cast<std::int32_t>(pf::readLE(data + pf::HEADER_F, 4));
    h.g = static_cast<std::int32_t>(pf::readLE(data + pf::HEADER_G, 4));
    for (int w = 0; w < h.cellWords; ++w) {
        h.startMaker.w[static_cast<std::size_t>(w)] =
            pf::readLE(data + pf::HEADER3_MAKER + 8 * static_cast<std::size_t>(w), 8);
        // Maker's words come first, then Breaker's: with two words per set, Breaker's first is the
        // third in the row.
        h.startBreaker.w[static_cast<std::size_t>(w)] =
            pf::readLE(data + pf::HEADER3_MAKER + 8 * static_cast<std::size_t>(h.cellWords + w), 8);
    }
    const board::Cells off = ~h.board.boardMask();
    // The tables are indexed by cell, and an off-board start cell would reach past them when the
    // root's live lines are worked out.
    if (bits::any((h.startMaker | h.startBreaker) & off)) {
        return refuse(e, "header", "a start cell off the board");
    }
    count = static_cast<std::uint32_t>(pf::readLE(data + pf::HEADER_COUNT, 4));
    targets = static_cast<std::uint32_t>(pf::readLE(data + header, 4));
    h.root = static_cast<std::uint32_t>(pf::readLE(data + pf::HEADER_ROOT, 4));
    body = header + pf::TARGETS_BYTES;
    const std::uint64_t bodyBytes = end - body;
    // The root's number in the expansion is count - 1, so there must be a record. The bound by the
    // body's size refuses a count that the compressed bytes could not hold.
    if (count == 0 || count >= 0xffffffffu || count > pf::COMPACT_RECORDS_PER_BYTE * bodyBytes) {
        return refuse(e, "header",
                      "node count " + std::to_string(count) + " does not fit the file's " +
                          std::to_string(size) + " bytes");
    }
    if (targets > count) {
        return refuse(e, "header",
                      std::to_string(targets) + " reference targets in " + std::to_string(count) +
                          " records");
    }
    if (h.root != 0) return refuse(e, "index", "the root of a version 4 file is record 0");
    return true;
}

}  // namespace

bool compactAvailable() {
    return true;
}

bool compactProof(const pf::ProofIndex& in, ByteSink& out, std::string& error,
                  const CompactOptions& options, CompactStats* stats) {
    // The index's word counts choose the width; the result and the error text come straight from
    // the Compactor.
    return atWidths<RunCompact>(in.cellWords, in.lineWords, in, out, error, options, stats);
}

bool expandProof(const std::uint8_t* data, std::size_t size, ByteSink& out, pf::ProofError& error) {
    error = pf::ProofError();
    pf::ProofHeader h;
    std::uint32_t count = 0, targets = 0;
    std::size_t body = 0;
    if (!readHeader(data, size, h, count, targets, body, error)) return false;
    // The body lies between the number of targets and the checksum, and neither of those is passed
    // to the decompressor.
    Body stream(data + body, size - pf::CHECKSUM_BYTES - body);
    // Points to h, which stays in place until the expansion returns.
    const Start s{&h, count, targets, h.hasProvenance};
    return atWidths<RunExpand>(h.cellWords, h.lineWords, s, stream, out, error);
}

}  // namespace cert
