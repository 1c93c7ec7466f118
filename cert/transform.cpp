/*
 * Applies one board symmetry to a whole proof, either streaming an indexed file to a sink or
 * changing a decoded one in place. Both ways check the board and the symmetry number with
 * sameBoard() first, then map cells, cell sets and line sets node by node. Nodes are neither
 * reordered nor resized, so child indices and the root index stay valid as they are.
 * transformProofBytes() joins indexing and the streaming form for a file held in memory. Block
 * pairs are put back in ascending order after mapping, and the move byte of a pass is left alone.
 */
#include "transform.h"

#include <utility>
#include <vector>

#include "encoder.h"

namespace pf = proof_format;

namespace cert {

namespace {

// Negative values stand for no cell and pass through unchanged, as f, g and a node's move may hold
// them.
int mapCell(const Symmetry& sym, int s, int cell) {
    return cell < 0 ? cell : sym.apply(s, cell);
}

bool sameBoard(const pf::ProofHeader& file, const Symmetry& sym, int s, std::string& error) {
    const board::Geometry& g = sym.geometry();
    if (g.rows != file.board.rows || g.cols != file.board.cols || g.k != file.board.k) {
        error = "the symmetry is of board " + g.name() + ", the proof of " + file.board.name();
        return false;
    }
    // Checked before anything is written or changed, since s is handed to the symmetry's functions
    // for every cell and set that follows.
    if (s < 0 || s >= sym.count()) {
        error = "board " + g.name() + " has no symmetry " + std::to_string(s);
        return false;
    }
    return true;
}

// A cell set of `words` words at p, replaced by its image.
void mapCellsAt(std::uint8_t* p, int words, const Symmetry& sym, int s) {
    board::Cells c = 0;
    // All the words are read before any is written back: a symmetry can carry a cell into another
    // word, so mapping them one at a time would mix old and new cells.
    for (int w = 0; w < words; ++w) c.w[static_cast<std::size_t>(w)] = pf::readLE(p + 8 * w, 8);
    const board::Cells image = sym.image(s, c);
    proof_encoding::BufferOut out{p};
    for (int w = 0; w < words; ++w) out.put(image.w[static_cast<std::size_t>(w)], 8);
}

}  // namespace

bool transformProof(const pf::ProofIndex& file, const Symmetry& sym, int s, ByteSink& sink,
                    std::string& error) {
    if (!sameBoard(file, sym, s, error)) return false;
    const pf::Layout& l = file.layout;
    proof_encoding::Encoder out(sink);
    proof_encoding::FileHeader h;
    h.board = &file.board;
    h.f = mapCell(sym, s, file.f);
    h.g = mapCell(sym, s, file.g);
    h.maker = sym.image(s, file.startMaker);
    h.breaker = sym.image(s, file.startBreaker);
    h.breakerToMove = file.startBreakerToMove;
    h.makerWins = file.makerWins;
    // The header goes out before the records, so the count comes from the index and not from
    // counting what is written.
    h.count = static_cast<std::uint32_t>(file.offsets.size());
    h.root = file.root;
    if (file.hasProvenance) h.provenance = file.provenance;  // the image keeps what wrote it
    proof_encoding::writeHeader(out, l, h);
    // One record at a time: its bytes copied, each field mapped where it lies.
    std::vector<std::uint8_t> record;
    pf::LineWords live{}, mapped{};
    for (const std::uint64_t offset : file.offsets) {
        const std::uint8_t* p = file.data + offset;
        const std::uint8_t kind = p[pf::NODE_KIND], flags = p[pf::NODE_FLAGS];
        const int count = static_cast<int>(pf::readLE(p + l.count, l.fieldBytes));
        const std::size_t entryBytes = pf::hasChildEntries(kind)   ? pf::CHILD_BYTES
                                       : pf::hasBlockEntries(kind) ? pf::BLOCK_BYTES
                                                                   : 0;
        // Works on a copy, so the source bytes stay untouched; the vector's storage is reused from
        // one record to the next.
        record.assign(p, p + l.record + entryBytes * static_cast<std::size_t>(count));
        std::uint8_t* r = record.data();
        const std::uint32_t move = static_cast<std::uint32_t>(pf::readLE(r + l.move, l.fieldBytes));
        // The layout's noMove value names no cell and must not be mapped.
        if (move != l.noMove) {
            proof_encoding::BufferOut m{r + l.move};
            m.put(static_cast<std::uint32_t>(sym.apply(s, static_cast<int>(move))), l.fieldBytes);
        }
        for (const std::size_t at : {l.free, l.maker, l.zone, l.removed})
            mapCellsAt(r + at, l.cellWords, sym, s);
        // Gathered into words and mapped as a whole, because a line's image may lie in a different
        // word.
        for (int w = 0; w < l.lineWords; ++w)
            live[static_cast<std::size_t>(w)] = pf::readLE(r + l.live + 8 * w, 8);
        sym.lineImage(s, live.data(), mapped.data(), l.lineWords);
        proof_encoding::BufferOut lo{r + l.live};
        for (int w = 0; w < l.lineWords; ++w) lo.put(mapped[static_cast<std::size_t>(w)], 8);
        // Entries follow the fixed part back to back; e advances in the loop header, so the
        // `continue` for a pass still steps to the next entry.
        std::uint8_t* e = r + l.record;
        for (int k = 0; k < count; ++k, e += entryBytes) {
            if (entryBytes == pf::CHILD_BYTES) {
                // A pass's move byte names no cell and stays 0.
                if (k == 0 && (flags & pf::FLAG_PASS) != 0) continue;
                e[0] = static_cast<std::uint8_t>(sym.apply(s, e[0]));
            } else {
                // Both cells are mapped before either byte is overwritten. If 3 and 10 map to 20
                // and 6, the entry becomes 6, 20.
                int a = sym.apply(s, e[0]), b = sym.apply(s, e[1]);
                // The writer's order: the smaller cell first.
                if (b < a) std::swap(a, b);
                e[0] = static_cast<std::uint8_t>(a);
                e[1] = static_cast<std::uint8_t>(b);
            }
        }
        for (const std::uint8_t byte : record) out.u8(byte);
    }
    proof_encoding::writeProvenance(out, l, h);
    // Writes to the sink are not checked one by one; finish() is where a failure is reported.
    if (!out.finish()) {
        error = "the image could not be written";
        return false;
    }
    return true;
}

// Nothing after the board check can return false, so a refused file is left exactly as it was.
bool transformProof(pf::ProofFile& file, const Symmetry& sym, int s, std::string& error) {
    if (!sameBoard(file, sym, s, error)) return false;
    const int words = file.lineWords;
    pf::LineWords mapped{};
    for (pf::ProofNode& n : file.nodes) {
        n.free = sym.image(s, n.free);
        n.maker = sym.image(s, n.maker);
        n.zone = sym.image(s, n.zone);
        n.removed = sym.image(s, n.removed);
        sym.lineImage(s, n.live.data(), mapped.data(), words);
        n.live = mapped;
        n.move = mapCell(sym, s, n.move);
        for (int k = 0; k < n.count; ++k) {
            // Nodes keep their entries in arrays shared by the whole file, children or blocks by
            // kind; n.entries is the index of this node's first one.
            const std::size_t at =
                static_cast<std::size_t>(n.entries) + static_cast<std::size_t>(k);
            if (n.hasChildren()) {
                // A pass's move byte names no cell and stays 0.
                if (k == 0 && n.hasPass()) continue;
                file.children[at].move = sym.apply(s, file.children[at].move);
            } else if (n.hasBlocks()) {
                pf::ProofBlock& b = file.blocks[at];
                int a = sym.apply(s, b.a), c = sym.apply(s, b.b);
                // The writer's order: the smaller cell first.
                if (c < a) std::swap(a, c);
                b.a = static_cast<std::uint8_t>(a);
                b.b = static_cast<std::uint8_t>(c);
            }
        }
    }
    file.f = mapCell(sym, s, file.f);
    file.g = mapCell(sym, s, file.g);
    file.startMaker = sym.image(s, file.startMaker);
    file.startBreaker = sym.image(s, file.startBreaker);
    return true;
}

// The symmetry is built from the file's own board, so of the two checks in sameBoard() only the
// one on s can fail here. The result is collected in a local sink and moved to `out` at the end,
// so `out` keeps its old contents on failure.
bool transformProofBytes(const std::uint8_t* data, std::size_t size, int s,
                         std::vector<std::uint8_t>& out, std::string& error) {
    pf::ProofIndex file;
    pf::ProofError why;
    if (!pf::indexProof(data, size, file, why)) {
        error = why.rule + ": " + why.detail;
        return false;
    }
    const Symmetry sym(file.board);
    VectorSink sink;
    // The image is as long as the source, so one reservation avoids regrowing the buffer.
    sink.bytes.reserve(size);
    if (!transformProof(file, sym, s, sink, error)) return false;
    out = std::move(sink.bytes);
    return true;
}

}  // namespace cert
