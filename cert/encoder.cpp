#include "encoder.h"

namespace proof_encoding {

namespace pf = proof_format;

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
    }
    return pf::KIND_MAKER_WIN;
}

bool fileVersion(const ProofStart& start, std::uint32_t& version, std::string& error) {
    const board::Geometry& g = *start.board;
    const bool standard = g.rows == 7 && g.cols == 7 && g.k == 5;
    version = standard && start.f >= 0 ? start.version : pf::VERSION_2;
    if (version != pf::VERSION_1 && version != pf::VERSION_2) {
        error = "proof files have version 1 or 2";
        return false;
    }
    return true;
}

void writeHeader(Encoder& out, const ProofStart& start, std::uint32_t version,
                 std::uint32_t count) {
    for (const std::uint8_t b : pf::MAGIC) out.u8(b);
    out.u32(version);
    out.u32(static_cast<std::uint32_t>(start.f));
    out.u32(static_cast<std::uint32_t>(start.g));
    out.u32(count);
    out.u32(count - 1);
    if (version != pf::VERSION_2) return;
    // Version 2's part: the board, then the root position.
    const board::Geometry& g = *start.board;
    out.u8(static_cast<std::uint8_t>(g.rows));
    out.u8(static_cast<std::uint8_t>(g.cols));
    out.u8(static_cast<std::uint8_t>(g.k));
    out.u8(0);
    out.u64(start.maker);
    out.u64(start.breaker);
    out.u8(start.breakerToMove ? pf::FLAG_BREAKER_TO_MOVE : 0);
    for (int i = 0; i < 7; ++i) out.u8(0);
    static_assert(pf::HEADER2_FLAGS + 8 == pf::HEADER2_BYTES, "the header ends with the flags");
}

}  // namespace proof_encoding
