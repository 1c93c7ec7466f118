#include "transform.h"

#include <utility>

#include "encoder.h"

namespace pf = proof_format;

namespace cert {

namespace {

int mapCell(const Symmetry& sym, int s, int cell) {
    return cell < 0 ? cell : sym.apply(s, cell);
}

}  // namespace

bool transformProof(pf::ProofFile& file, const Symmetry& sym, int s, std::string& error) {
    const board::Geometry& g = sym.geometry();
    if (g.rows != file.board.rows || g.cols != file.board.cols || g.k != file.board.k) {
        error = "the symmetry is of board " + g.name() + ", the proof of " + file.board.name();
        return false;
    }
    if (s < 0 || s >= sym.count()) {
        error = "board " + g.name() + " has no symmetry " + std::to_string(s);
        return false;
    }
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

bool transformProofBytes(const std::uint8_t* data, std::size_t size, int s,
                         std::vector<std::uint8_t>& out, std::string& error) {
    pf::ProofFile file;
    if (!pf::decodeProof(data, size, file, error)) return false;
    const Symmetry sym(file.board);
    if (!transformProof(file, sym, s, error)) return false;
    VectorSink sink;
    sink.bytes.reserve(size);
    proof_encoding::writeFile(sink, file);
    out = std::move(sink.bytes);
    return true;
}

}  // namespace cert
