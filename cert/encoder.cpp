/*
 * Chooses a proof file's version and writes the parts around its records, or a whole decoded file.
 * fileVersion() settles the version, layoutFor() turns it and the board into field widths, and
 * headerOf() gathers what writeHeader() puts out. The Encoder hashes bytes in the order written,
 * so the calls must follow the file's order: header, records, provenance, then finish().
 */
#include "encoder.h"

#include "provenance.h"

namespace proof_encoding {

namespace pf = proof_format;

// The explicit mapping keeps the file's codes independent of the order of cert::Kind's
// enumerators. The return after the switch serves only a value that matches no case.
std::uint8_t kindCode(cert::Kind k) {
    using cert::Kind;
    switch (k) {
        case Kind::maker_win:
            return pf::KIND_MAKER_WIN;
        case Kind::all_blocked:
            return pf::KIND_ALL_BLOCKED;
        case Kind::pairing_terminal:
            return pf::KIND_PAIRING;
        case Kind::potential_terminal:
            return pf::KIND_POTENTIAL;
        case Kind::breaker_or:
            return pf::KIND_BREAKER_OR;
        case Kind::maker_and:
            return pf::KIND_MAKER_AND;
        case Kind::maker_line:
            return pf::KIND_MAKER_LINE;
        case Kind::maker_fork:
            return pf::KIND_MAKER_FORK;
        case Kind::maker_move:
            return pf::KIND_MAKER_MOVE;
        case Kind::breaker_replies:
            return pf::KIND_BREAKER_REPLIES;
    }
    return pf::KIND_MAKER_WIN;
}

bool fileVersion(const ProofStart& start, std::uint32_t& version, std::string& error) {
    const board::Geometry& g = *start.board;
    if (start.version != pf::VERSION_1 && start.version != pf::VERSION_2 &&
        start.version != pf::VERSION_3) {
        error = "proof files have version 1, 2 or 3";
        return false;
    }
    const bool standard = g.rows == 7 && g.cols == 7 && g.k == 5;
    if (start.version == pf::VERSION_3) {
        // Version 3 stays as asked even on a small board; the other branches reach it only past 64
        // cells.
        version = pf::VERSION_3;
    } else if (start.version == pf::VERSION_1 && !(standard && start.f >= 0)) {
        // A version 1 header has no room for a board or a root position, so it serves only 7x7
        // with k 5 and a start given by f. Other requests for it move up: 8x8 has 64 cells and
        // gets version 2, 9x9 has 81 and gets version 3.
        version = pf::versionFor(g.cells(), pf::VERSION_2);
    } else {
        version = pf::versionFor(g.cells(), start.version);
    }
    return true;
}

// The count must be final and at least 1, because the root index is derived from it: 10 records
// give root 9.
FileHeader headerOf(const ProofStart& start, std::uint32_t count) {
    FileHeader h;
    h.board = start.board;
    h.f = start.f;
    h.g = start.g;
    h.maker = start.maker;
    h.breaker = start.breaker;
    h.breakerToMove = start.breakerToMove;
    h.makerWins = start.makerWins;
    h.provenance = start.provenance;
    h.count = count;
    h.root = count - 1;  // post-order puts the root last
    return h;
}

pf::Layout layoutFor(std::uint32_t version, const board::Geometry& g) {
    return pf::layoutOf(version, g.cellWords(), g.lineWords());
}

void writeHeader(Encoder& out, const pf::Layout& l, const FileHeader& h) {
    for (const std::uint8_t b : pf::MAGIC) out.u8(b);
    out.u32(l.version);
    // A start of -1 goes out as four 0xff bytes, the two's complement form.
    out.u32(static_cast<std::uint32_t>(h.f));
    out.u32(static_cast<std::uint32_t>(h.g));
    out.u32(h.count);
    out.u32(h.root);
    // Eight magic bytes and five 4-byte fields make 28, which is HEADER_BYTES, the end of a
    // version 1 header.
    if (l.version == pf::VERSION_1) return;
    const board::Geometry& g = *h.board;
    // The provenance bit comes from the same test that writeProvenance() uses, so the flag and the
    // block cannot disagree.
    const std::uint8_t flags = static_cast<std::uint8_t>(
        (h.breakerToMove ? pf::FLAG_BREAKER_TO_MOVE : 0) | (h.makerWins ? pf::FLAG_MAKER_WINS : 0) |
        (hasProvenance(l, h) ? pf::FLAG_PROVENANCE : 0));
    if (l.version == pf::VERSION_2) {
        // Version 2's part: the board, then the root position.
        out.u8(static_cast<std::uint8_t>(g.rows));
        out.u8(static_cast<std::uint8_t>(g.cols));
        out.u8(static_cast<std::uint8_t>(g.k));
        out.u8(0);
        // One word holds the whole set, as version 2 boards have at most 64 cells.
        out.u64(h.maker.w[0]);
        out.u64(h.breaker.w[0]);
        out.u8(flags);
        for (int i = 0; i < 7; ++i) out.u8(0);
        static_assert(pf::HEADER2_FLAGS + 8 == pf::HEADER2_BYTES, "the header ends with the flags");
        return;
    }
    // Version 3's part: the board and the widths it implies, then the root position.
    out.put(static_cast<std::uint32_t>(g.rows), 2);
    out.put(static_cast<std::uint32_t>(g.cols), 2);
    out.put(static_cast<std::uint32_t>(g.k), 2);
    out.u8(static_cast<std::uint8_t>(l.cellWords));
    out.u8(static_cast<std::uint8_t>(l.lineWords));
    out.u8(flags);
    // The flags at byte 36 and three zeros bring the masks to byte 40. With two cell words each
    // mask takes 16 bytes, so the header ends at byte 72.
    for (int i = 0; i < 3; ++i) out.u8(0);
    static_assert(pf::HEADER3_FLAGS + 4 == pf::HEADER3_MAKER, "the masks follow the flags");
    writeCells(out, l, h.maker);
    writeCells(out, l, h.breaker);
}

// Version 1 has no flags byte to announce a block, so its provenance text is dropped.
bool hasProvenance(const pf::Layout& l, const FileHeader& h) {
    return l.version != pf::VERSION_1 && !h.provenance.empty();
}

void writeProvenance(Encoder& out, const pf::Layout& l, const FileHeader& h) {
    if (!hasProvenance(l, h)) return;
    const std::string text = cert::provenanceText(h.provenance);
    // The length is that of the fitted text, not of h.provenance, so it matches the bytes that
    // follow.
    out.u32(static_cast<std::uint32_t>(text.size()));
    for (const char c : text) out.u8(static_cast<std::uint8_t>(c));
}

void writeFile(ByteSink& sink, const pf::ProofFile& file) {
    Encoder out(sink);
    const pf::Layout l = layoutFor(file.version, file.board);
    FileHeader h;
    h.board = &file.board;
    h.f = file.f;
    h.g = file.g;
    h.maker = file.startMaker;
    h.breaker = file.startBreaker;
    h.breakerToMove = file.startBreakerToMove;
    h.makerWins = file.makerWins;
    h.count = static_cast<std::uint32_t>(file.nodes.size());
    // The root is kept as the decoded file states it; unlike headerOf(), nothing here assumes that
    // it comes last.
    h.root = file.root;
    if (file.hasProvenance) h.provenance = file.provenance;
    writeHeader(out, l, h);
    for (const pf::ProofNode& n : file.nodes) {
        // n.entries indexes children or blocks depending on the kind. A record with a count of
        // zero gets null pointers, so neither vector is indexed for it, and writeNode() never
        // reads them because its loop does not run.
        const bool pairing = n.hasBlocks() && n.count != 0;
        writeNode(out, l, n, n.hasChildren() && n.count ? &file.children[n.entries] : nullptr,
                  pairing ? &file.blocks[n.entries] : nullptr);
    }
    writeProvenance(out, l, h);
    out.finish();
}

}  // namespace proof_encoding
