/*
 * Cuts what one record of a decoded proof depends on into a proof of its own: it marks the reached
 * records, numbers them from 0, then encodes them with their child links renumbered. Header,
 * records and provenance pass through one encoder into a memory sink, whose bytes go to the caller
 * once the encoder has finished.
 */
#include "extract.h"

#include "byte_sink.h"
#include "encoder.h"
#include "provenance.h"
#include "version.h"

namespace pf = proof_format;

namespace split {

void extractSubproof(const pf::ProofFile& file, std::uint32_t node, const board::Position& start,
                     std::vector<std::uint8_t>& bytes) {
    // Children precede their parents, so one pass downwards from `node` marks what it
    // reaches, and the kept records keep that order.
    std::vector<std::int64_t> index(file.nodes.size(), -1);
    std::vector<bool> reached(file.nodes.size(), false);
    reached[node] = true;
    // Testing before the decrement lets the unsigned index stop after record 0.
    for (std::size_t i = node + 1; i-- > 0;) {
        if (!reached[i]) continue;
        const pf::ProofNode& r = file.nodes[i];
        if (!r.hasChildren()) continue;
        for (int k = 0; k < r.count; ++k) reached[file.children[r.entries + k].node] = true;
    }
    std::uint32_t count = 0;
    // If node 4 reaches 1 and 3, and 3 reaches 0, records 0, 1, 3, 4 become 0, 1, 2, 3.
    for (std::size_t i = 0; i <= node; ++i) {
        if (reached[i]) index[i] = count++;
    }
    VectorSink sink;
    proof_encoding::Encoder enc(sink);
    const pf::Layout layout =
        proof_encoding::layoutFor(pf::versionFor(file.board.cells(), pf::VERSION_2), file.board);
    proof_encoding::FileHeader h;
    h.board = &file.board;
    h.maker = start.maker;
    h.breaker = start.breaker;
    h.breakerToMove = start.breakerToMove;
    h.makerWins = file.makerWins;
    h.count = count;
    // The cut record has the highest index of those kept, so its number is the last.
    h.root = count - 1;
    h.provenance = std::string("mbsplit ") + toolset::VERSION_LONG + "\nsub-proof at record " +
                   std::to_string(node) + " of: " +
                   (file.hasProvenance ? cert::firstLine(file.provenance)
                                       : std::string("a file without provenance"));
    proof_encoding::writeHeader(enc, layout, h);
    std::vector<pf::ProofChild> kids;
    for (std::size_t i = 0; i <= node; ++i) {
        if (!reached[i]) continue;
        const pf::ProofNode& r = file.nodes[i];
        kids.clear();
        if (r.hasChildren()) {
            for (int k = 0; k < r.count; ++k) {
                pf::ProofChild c = file.children[r.entries + k];
                // Never -1 here, since a reached record's children were all marked.
                c.node = static_cast<std::uint32_t>(index[c.node]);
                kids.push_back(c);
            }
        }
        // With a count of 0, entries must not index blocks, so null is passed.
        proof_encoding::writeNode(enc, layout, r, kids.data(),
                                  r.hasBlocks() && r.count ? &file.blocks[r.entries] : nullptr);
    }
    proof_encoding::writeProvenance(enc, layout, h);
    enc.finish();
    bytes = std::move(sink.bytes);
}

}  // namespace split
