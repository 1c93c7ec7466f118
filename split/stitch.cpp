#include "stitch.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <limits>
#include <map>
#include <memory>
#include <unordered_map>
#include <utility>

#include "byte_sink.h"
#include "compact.h"
#include "encoder.h"
#include "provenance.h"
#include "transform.h"
#include "version.h"

namespace pf = proof_format;

namespace split {

namespace {

Cells bit(int c) {
    return Cells{1} << c;
}

std::string posText(const board::Geometry& g, const board::Position& p) {
    return "\"" + board::positionText(g, p) + "\"";
}

// A record's identity for merging equal records: a 128-bit hash of every field and
// entry, the children named by their indices in the stitched file. Two records with the
// same key are taken to be the same record; were two different records ever to collide,
// the file would fail mbcheck, never pass wrongly.
struct RecordKey {
    std::uint64_t a = 0, b = 0;
    bool operator==(const RecordKey& o) const { return a == o.a && b == o.b; }
};
struct RecordKeyHash {
    std::size_t operator()(const RecordKey& k) const { return static_cast<std::size_t>(k.a); }
};

RecordKey recordKey(const pf::ProofNode& r, const std::vector<std::uint32_t>& kids,
                    const pf::ProofBlock* blocks, int lineWords) {
    std::uint64_t a = pf::FNV_OFFSET, b = 0x9e3779b97f4a7c15ULL;
    const auto add = [&](std::uint64_t v) {
        for (int i = 0; i < 8; ++i) {
            const std::uint8_t byte = static_cast<std::uint8_t>(v >> (8 * i));
            a = (a ^ byte) * pf::FNV_PRIME;
            b = (b + byte + 1) * 0xff51afd7ed558ccdULL;
            b ^= b >> 29;
        }
    };
    const auto addCells = [&](const Cells& c) {
        for (const std::uint64_t w : c.w) add(w);
    };
    add(r.kind | std::uint64_t{r.flags} << 8 |
        static_cast<std::uint64_t>(static_cast<std::uint16_t>(r.move)) << 16 |
        static_cast<std::uint64_t>(r.count) << 32);
    addCells(r.free);
    for (int w = 0; w < lineWords; ++w) add(r.live[static_cast<std::size_t>(w)]);
    addCells(r.maker);
    addCells(r.zone);
    addCells(r.removed);
    for (const std::uint32_t k : kids) add(k);
    if (blocks != nullptr) {
        for (int k = 0; k < r.count; ++k) add(blocks[k].a | std::uint64_t{blocks[k].b} << 8);
    }
    return RecordKey{a, b};
}

// The stitched file as it is written: the sink, the encoder and the file's layout. The
// records are written as version 2 or 3 and go to the file as version 4 (cert/compact.h)
// where the build has it, so that subtrees the sub-proofs share are written once.
struct Output {
    Output(std::FILE* out, const board::Geometry& g)
        : sink(out),
          compact(cert::compactAvailable() ? cert::CompactingSink::create(sink, why) : nullptr),
          enc(new proof_encoding::Encoder(compact ? static_cast<ByteSink&>(*compact) : sink)),
          layout(proof_encoding::layoutFor(pf::versionFor(g.cells(), pf::VERSION_2), g)) {}
    FileSink sink;
    std::string why;
    std::unique_ptr<cert::CompactingSink> compact;
    std::unique_ptr<proof_encoding::Encoder> enc;
    pf::Layout layout;
    std::string error() const { return sink.reason.empty() ? "write failed" : sink.reason; }
};

// What the stitch needs of a leaf's sub-proof without holding it: its size, its root's
// index and record.
struct LeafProof {
    std::uint32_t count = 0;
    std::uint32_t root = 0;
    pf::ProofNode rootNode;
};

class Stitcher {
  public:
    // With `missing`, a Maker move left unanswered is noted there (as the move and its
    // node) instead of refusing the tree.
    explicit Stitcher(const TopTree& t, std::vector<Edge>* missing = nullptr,
                      std::string command = "")
        : t_(t),
          through_(cellLineSets(t.board)),
          info_(t.nodes.size()),
          missing_(missing),
          command_(std::move(command)) {}

    // Checks every node reached from the root, reads every leaf's sub-proof once and
    // derives every inner node's zone; numbers the records in the order write() uses.
    bool prepare(std::string& error) {
        if (t_.root < 0 || t_.root >= static_cast<int>(t_.nodes.size())) {
            return refuse(error, "the top tree has no root");
        }
        const TopNode& r = t_.nodes[static_cast<std::size_t>(t_.root)];
        if (t_.f >= 0) {
            const board::Position start{bit(t_.f), t_.g >= 0 ? bit(t_.g) : 0, t_.g < 0};
            if (r.pos.maker != start.maker || r.pos.breaker != start.breaker ||
                r.pos.breakerToMove != start.breakerToMove) {
                return refuse(error, "the top tree's root " + posText(t_.board, r.pos) +
                                         " is not the start f " + std::to_string(t_.f) + ", g " +
                                         std::to_string(t_.g));
            }
        }
        return visit(t_.root, error);
    }

    bool write(std::FILE* out, StitchStats& stats, std::string& error) {
        Output enc(out, t_.board);
        proof_encoding::FileHeader h;
        const board::Position& start = t_.nodes[static_cast<std::size_t>(t_.root)].pos;
        h.board = &t_.board;
        h.f = t_.f;
        h.g = t_.g;
        h.maker = start.maker;
        h.breaker = start.breaker;
        h.breakerToMove = start.breakerToMove;
        h.makerWins = t_.makerWins;
        h.count = static_cast<std::uint32_t>(next_);
        h.root = static_cast<std::uint32_t>(next_ - 1);
        // The header's flag needs only that a provenance follows; its note, the count of
        // sub-proofs, is known once they are copied.
        h.provenance = std::string("mbsplit ") + toolset::VERSION_LONG;
        proof_encoding::writeHeader(*enc.enc, enc.layout, h);
        std::vector<bool> written(t_.nodes.size(), false);
        if (!emit(enc, t_.root, written, stats, error)) return false;
        if (!command_.empty()) h.provenance += "\n" + command_;
        h.provenance += "\nstitched: " + std::to_string(stats.subproofs) + " sub-proofs, " +
                        std::to_string(merged_) + " records merged, " + t_.board.name() + " k " +
                        std::to_string(t_.board.k);
        // As every provenance: UTF-8, at most the block's bound.
        h.provenance = cert::provenanceText(h.provenance);
        proof_encoding::writeProvenance(*enc.enc, enc.layout, h);
        if (!enc.enc->finish()) return refuse(error, "cannot write: " + enc.error());
        stats.bytes = enc.enc->bytes();
        cert::CompactStats compacted;
        if (enc.compact && !enc.compact->finish(enc.why, cert::CompactOptions(), &compacted)) {
            return refuse(error,
                          "cannot write: " + (enc.sink.reason.empty() ? enc.why : enc.error()));
        }
        if (enc.compact) stats.bytes = compacted.bytes;
        stats.nodes = next_;
        stats.merged = merged_;
        return true;
    }

    // The accounting at a moves node once prepare() has run.
    int unanswered(int i) const {
        const TopNode& n = t_.nodes[static_cast<std::size_t>(i)];
        const Shape s = shapeOf(t_.board, n.pos);
        Cells searched = 0, common = t_.board.boardMask();
        for (const Edge& e : n.edges) {
            searched |= bit(e.move);
            common &= edgeZone(i, e);
        }
        return unansweredMove(through_, s.free, s.live, info_[static_cast<std::size_t>(i)].zone,
                              searched, common);
    }

  private:
    struct Info {
        bool visited = false;
        bool done = false;
        Cells zone = 0;           // inner node: its zone; leaf: its root's own zone
        std::uint64_t index = 0;  // the record's index (a leaf: its sub-proof's root)
        LeafProof leaf;
    };

    bool refuse(std::string& error, std::string what) {
        error = std::move(what);
        return false;
    }
    std::string where(int i) const {
        return "top node " + std::to_string(i) + " " +
               posText(t_.board, t_.nodes[static_cast<std::size_t>(i)].pos);
    }

    // The zone the child on edge `e` proves for its parent `i`'s move, as the checker
    // derives it: the child's own zone, and, after Breaker's move, the cells the
    // reduction took out on the way.
    Cells edgeZone(int i, const Edge& e) const {
        const TopNode& kid = t_.nodes[static_cast<std::size_t>(e.node)];
        const Info& c = info_[static_cast<std::size_t>(e.node)];
        if (kid.kind != TopNode::Kind::leaf) return c.zone;
        // Maker's records are exact: a parent uses its child's stored zone.
        if (t_.makerWins) return c.leaf.rootNode.zone;
        return leafEdgeZone(t_.board, t_.nodes[static_cast<std::size_t>(i)].pos, e.move,
                            c.leaf.rootNode);
    }

    bool loadLeaf(int i, pf::ProofFile& file, std::string& error) {
        const TopNode& n = t_.nodes[static_cast<std::size_t>(i)];
        const std::string name = "the sub-proof " + n.proof + " of " + where(i);
        std::vector<std::uint8_t> bytes;
        std::string why;
        if (n.proof.empty()) return refuse(error, where(i) + " is a leaf without a sub-proof");
        if (!pf::readProofBytes(n.proof.c_str(), bytes, why)) {
            return refuse(error, name + " is missing: " + why);
        }
        if (!pf::decodeProof(bytes.data(), bytes.size(), file, why)) {
            return refuse(error, name + " is unreadable: " + why);
        }
        if (file.rows != t_.board.rows || file.cols != t_.board.cols || file.k != t_.board.k) {
            return refuse(error, name + " is for the board " + file.board.name() + " with k " +
                                     std::to_string(file.k));
        }
        if (file.makerWins != t_.makerWins) {
            return refuse(error, name + " proves that " + (file.makerWins ? "Maker" : "Breaker") +
                                     " wins, in a proof that " +
                                     (t_.makerWins ? "Maker" : "Breaker") + " wins");
        }
        // A leaf standing for the image of a proved position: its file mapped onto it. Only
        // Maker's proofs are mapped (their rules break no ties by cell number).
        if (n.symmetry != 0) {
            if (!t_.makerWins) {
                return refuse(error,
                              name + " is mapped by a symmetry in a proof that Breaker wins");
            }
            if (!sym_) sym_.reset(new Symmetry(t_.board));
            if (n.symmetry < 0 || n.symmetry >= sym_->count() ||
                !cert::transformProof(file, *sym_, n.symmetry, why)) {
                return refuse(error, name + " cannot be mapped by symmetry " +
                                         std::to_string(n.symmetry) + ": " + why);
            }
        }
        const board::Position root{file.startMaker, file.startBreaker, file.startBreakerToMove};
        if (root.maker != n.pos.maker || root.breaker != n.pos.breaker ||
            root.breakerToMove != n.pos.breakerToMove) {
            return refuse(error, name + " proves another position: its root is " +
                                     posText(t_.board, root) + " (a swapped sub-proof?)");
        }
        const pf::ProofNode& r = file.nodes[file.root];
        const Shape s = shapeOf(t_.board, n.pos);
        // Maker's proofs state exact positions; Breaker's reduce those with Maker to move.
        const bool exact = t_.makerWins || n.pos.breakerToMove;
        const bool same = r.breakerToMove() == n.pos.breakerToMove && r.maker == n.pos.maker &&
                          (!exact || (r.free == s.free && r.live == s.live)) &&
                          (r.free & ~s.free) == 0;
        if (!same) return refuse(error, name + ": its root record is not its start position");
        return true;
    }

    bool visit(int i, std::string& error) {
        Info& in = info_[static_cast<std::size_t>(i)];
        if (in.done) return true;
        if (in.visited) return refuse(error, where(i) + " lies on a cycle of the top tree");
        in.visited = true;
        const TopNode& n = t_.nodes[static_cast<std::size_t>(i)];
        if (n.kind == TopNode::Kind::leaf) {
            pf::ProofFile file;
            if (!loadLeaf(i, file, error)) return false;
            in.leaf.count = static_cast<std::uint32_t>(file.nodes.size());
            in.leaf.root = file.root;
            in.leaf.rootNode = file.nodes[file.root];
            std::string why;
            in.index = merge(i, file, nullptr, why);
            if (!why.empty()) return refuse(error, why);
        } else {
            if (!checkInner(i, error)) return false;
            for (const Edge& e : n.edges) {
                if (!visit(e.node, error)) return false;
            }
            Cells zone = 0;
            for (const Edge& e : n.edges) zone |= edgeZone(i, e);
            if (n.kind == TopNode::Kind::answer || n.kind == TopNode::Kind::makerMove) {
                zone |= bit(n.edges[0].move);
            }
            // Without a pass the replies' zone holds the cells that complete a line.
            if (n.kind == TopNode::Kind::replies) zone |= completions(t_.board, n.pos);
            in.zone = zone;
            in.index = next_++;
        }
        if (next_ > std::numeric_limits<std::uint32_t>::max()) {
            return refuse(error, "the stitched proof would have more records than a file holds");
        }
        in.done = true;
        if (n.kind == TopNode::Kind::moves) {
            const int x = unanswered(i);
            if (x >= 0 && missing_ != nullptr) {
                missing_->push_back(Edge{x, i});
            } else if (x >= 0) {
                return refuse(error, where(i) + " leaves Maker's move " +
                                         board::cellName(t_.board, x) + " (" + std::to_string(x) +
                                         ") unanswered");
            }
        }
        return true;
    }

    // Maker's nodes: a replies node has Breaker to move and every reply the checker asks
    // for; a makerMove node Maker to move and one move; a line node a line of Maker's.
    bool checkMakerInner(int i, std::string& error) {
        const TopNode& n = t_.nodes[static_cast<std::size_t>(i)];
        using K = TopNode::Kind;
        if (n.kind != K::replies && n.kind != K::makerMove && n.kind != K::line) {
            return refuse(error, where(i) + " is not a node of a proof that Maker wins");
        }
        if (n.kind == K::line) {
            if (!n.edges.empty() || !makerOwnsLine(t_.board, n.pos.maker)) {
                return refuse(error, where(i) + " claims a line of Maker's that is not there");
            }
            return true;
        }
        const bool replies = n.kind == K::replies;
        if (replies != n.pos.breakerToMove) {
            return refuse(error, where(i) + (replies ? " has Breaker's replies but Maker to move"
                                                     : " has Maker's move but Breaker to move"));
        }
        if (replies ? n.edges.empty() : n.edges.size() != 1) {
            return refuse(error, where(i) + (replies ? " needs Breaker's replies"
                                                     : " needs exactly one Maker move"));
        }
        if (!checkEdges(i, error)) return false;
        if (replies) {
            Cells given = 0;
            for (const Edge& e : n.edges) given |= bit(e.move);
            const Cells open = neededReplies(t_.board, n.pos) & ~given;
            if (open != 0) {
                const int x = bits::lowestMember(open);
                return refuse(error, where(i) + " leaves Breaker's reply " +
                                         board::cellName(t_.board, x) + " (" + std::to_string(x) +
                                         ") unanswered");
            }
        }
        return true;
    }

    bool checkInner(int i, std::string& error) {
        const TopNode& n = t_.nodes[static_cast<std::size_t>(i)];
        if (t_.makerWins) return checkMakerInner(i, error);
        if (n.kind != TopNode::Kind::answer && n.kind != TopNode::Kind::moves) {
            return refuse(error, where(i) + " is not a node of a proof that Breaker wins");
        }
        const bool answer = n.kind == TopNode::Kind::answer;
        if (answer != n.pos.breakerToMove) {
            return refuse(error, where(i) + (answer ? " has an answer but Maker to move"
                                                    : " has Maker's moves but Breaker to move"));
        }
        if (answer ? n.edges.size() != 1 : n.edges.empty()) {
            return refuse(error, where(i) + (answer ? " needs exactly one answer"
                                                    : " needs at least one Maker move"));
        }
        const Shape s = shapeOf(t_.board, n.pos);
        if (!answer && !unreduced(through_, s)) {
            return refuse(error,
                          where(i) + " is changed by the reduction, so it can only be a leaf");
        }
        return checkEdges(i, error);
    }

    // Every edge is a free cell given once, to a child that is the position after it.
    bool checkEdges(int i, std::string& error) {
        const TopNode& n = t_.nodes[static_cast<std::size_t>(i)];
        const Shape s = shapeOf(t_.board, n.pos);
        Cells moves = 0;
        for (const Edge& e : n.edges) {
            if (e.move < 0 || e.move >= t_.board.cells() || !(s.free & bit(e.move)) ||
                (moves & bit(e.move))) {
                return refuse(error, where(i) + ": move " + std::to_string(e.move) +
                                         " is not a free cell, or given twice");
            }
            moves |= bit(e.move);
            if (e.node < 0 || e.node >= static_cast<int>(t_.nodes.size())) {
                return refuse(error, where(i) + ": a child index out of range");
            }
            const board::Position want = played(n.pos, e.move);
            const board::Position& got = t_.nodes[static_cast<std::size_t>(e.node)].pos;
            if (got.maker != want.maker || got.breaker != want.breaker ||
                got.breakerToMove != want.breakerToMove) {
                return refuse(error, where(i) + ": the child by move " + std::to_string(e.move) +
                                         " is not the position after it");
            }
        }
        return true;
    }

    // Numbers the records of leaf i's sub-proof in the stitched file, a record equal to one
    // met before (in this sub-proof or an earlier one) taking that one's number; with
    // `enc`, writes the records met here first. Both passes meet the records in the same
    // order, so the second writes exactly the numbers the first gave out, in order.
    // Returns the number of the sub-proof's root.
    // `error` must come empty and is set when the records cannot be numbered or written.
    std::uint64_t merge(int i, const pf::ProofFile& file, Output* enc, std::string& error) {
        std::vector<std::uint32_t> global(file.nodes.size());
        std::vector<std::uint32_t> kids;
        std::vector<pf::ProofChild> entries;
        for (std::size_t j = 0; j < file.nodes.size(); ++j) {
            const pf::ProofNode& r = file.nodes[j];
            kids.clear();
            if (r.hasChildren()) {
                for (int k = 0; k < r.count; ++k)
                    kids.push_back(global[file.children[r.entries + k].node]);
            }
            const pf::ProofBlock* b =
                r.hasBlocks() && r.count != 0 ? &file.blocks[r.entries] : nullptr;
            const RecordKey key = recordKey(r, kids, b, t_.board.lineWords());
            const auto found = seen_.find(key);
            if (enc == nullptr) {
                if (found != seen_.end()) {
                    global[j] = found->second.global;
                    ++merged_;
                    continue;
                }
                if (next_ >= std::numeric_limits<std::uint32_t>::max()) {
                    error = "the stitched proof would have more records than a file holds";
                    return 0;
                }
                seen_.emplace(
                    key, First{static_cast<std::uint32_t>(next_), static_cast<std::uint32_t>(i),
                               static_cast<std::uint32_t>(j)});
                global[j] = static_cast<std::uint32_t>(next_++);
                continue;
            }
            if (found == seen_.end()) {
                error = "the sub-proof of " + where(i) + " changed while stitching";
                return 0;
            }
            global[j] = found->second.global;
            if (found->second.leaf != static_cast<std::uint32_t>(i) || found->second.local != j) {
                continue;
            }
            entries.clear();
            for (int k = 0; k < static_cast<int>(kids.size()); ++k) {
                entries.push_back(pf::ProofChild{file.children[r.entries + k].move, kids[k]});
            }
            proof_encoding::writeNode(*enc->enc, enc->layout, r, entries.data(), b);
            if (!enc->enc->ok()) {
                error = "cannot write: " + enc->error();
                return 0;
            }
        }
        return global[file.root];
    }

    bool emit(Output& enc, int i, std::vector<bool>& written, StitchStats& stats,
              std::string& error) {
        if (written[static_cast<std::size_t>(i)]) return true;
        written[static_cast<std::size_t>(i)] = true;
        const TopNode& n = t_.nodes[static_cast<std::size_t>(i)];
        const Info& in = info_[static_cast<std::size_t>(i)];
        if (n.kind == TopNode::Kind::leaf) {
            pf::ProofFile file;
            if (!loadLeaf(i, file, error)) return false;
            if (file.nodes.size() != in.leaf.count || file.root != in.leaf.root) {
                return refuse(error, "the sub-proof " + n.proof + " changed while stitching");
            }
            std::string why;
            merge(i, file, &enc, why);
            if (!why.empty()) return refuse(error, why);
            ++stats.subproofs;
            return true;
        }
        for (const Edge& e : n.edges) {
            if (!emit(enc, e.node, written, stats, error)) return false;
        }
        const Shape s = shapeOf(t_.board, n.pos);
        pf::ProofNode r;
        const bool answer = n.kind == TopNode::Kind::answer;
        using K = TopNode::Kind;
        r.kind = answer                   ? pf::KIND_BREAKER_OR
                 : n.kind == K::moves     ? pf::KIND_MAKER_AND
                 : n.kind == K::replies   ? pf::KIND_BREAKER_REPLIES
                 : n.kind == K::makerMove ? pf::KIND_MAKER_MOVE
                                          : pf::KIND_MAKER_LINE;
        r.flags = n.pos.breakerToMove ? pf::FLAG_BREAKER_TO_MOVE : 0;
        r.move = answer || n.kind == K::makerMove ? n.edges[0].move : -1;
        r.count = static_cast<int>(n.edges.size());
        r.free = s.free;
        r.live = s.live;
        r.maker = n.pos.maker;
        r.zone = in.zone;
        r.removed = 0;
        std::vector<pf::ProofChild> kids;
        for (const Edge& e : n.edges) {
            kids.push_back(pf::ProofChild{
                e.move, static_cast<std::uint32_t>(info_[static_cast<std::size_t>(e.node)].index)});
        }
        proof_encoding::writeNode(*enc.enc, enc.layout, r, kids.data(), nullptr);
        if (!enc.enc->ok()) return refuse(error, "cannot write: " + enc.error());
        return true;
    }

    const TopTree& t_;
    std::unique_ptr<Symmetry> sym_;
    CellLines through_;
    std::vector<Info> info_;
    std::uint64_t next_ = 0;
    std::vector<Edge>* missing_;
    std::string command_;  // the command line the provenance names, where there is one
    // Where each distinct record first stands: its number, the leaf and the record there.
    struct First {
        std::uint32_t global, leaf, local;
    };
    std::unordered_map<RecordKey, First, RecordKeyHash> seen_;
    std::uint64_t merged_ = 0;
};

}  // namespace

bool stitch(const TopTree& tree, const std::string& path, StitchStats& stats, std::string& error,
            const std::string& command) {
    stats = StitchStats();
    Stitcher s(tree, nullptr, command);
    if (!s.prepare(error)) return false;
    const std::string temp = path + ".part";
    std::FILE* out = std::fopen(temp.c_str(), "wb");
    if (out == nullptr) {
        error = "cannot open " + temp + ": " + std::strerror(errno);
        return false;
    }
    bool ok = s.write(out, stats, error);
    if (std::fclose(out) != 0 && ok) {
        error = "cannot write " + temp + ": " + std::strerror(errno);
        ok = false;
    }
    if (ok && std::rename(temp.c_str(), path.c_str()) != 0) {
        error = "cannot rename " + temp + " to " + path + ": " + std::strerror(errno);
        ok = false;
    }
    if (!ok) std::remove(temp.c_str());
    return ok;
}

bool unansweredMoves(const TopTree& tree, std::vector<Edge>& missing, std::string& error) {
    missing.clear();
    Stitcher s(tree, &missing);
    return s.prepare(error);
}

}  // namespace split
