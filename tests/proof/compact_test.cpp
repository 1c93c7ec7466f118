// Version 4, the compact proof file: real proofs carried exactly (their expansion is the
// file they were made from, byte for byte) and accepted with their references; a reference
// re-pointed at another record refused by the checker; damaged, cut and hostile bodies
// unreadable. The tests read the body as docs/proof-format.md lays it out.
#include "compact.h"

#include <gtest/gtest.h>
#include <zstd.h>

#include <string>
#include <vector>

#include "byte_sink.h"
#include "check.h"
#include "cli.h"
#include "format.h"
#include "proof_codec.h"
#include "reader.h"
#include "writer.h"

using namespace proof_test;
namespace pf = proof_format;

namespace {

// The search's proof from the start (f, g) on 7x7, as version 2.
Bytes prove(int f, int g) {
    engine::Search7x7 search{board::standard7x7()};
    const engine::RunArgs args{f, 300.0, g};
    const engine::State<1> s = engine::startState(search.tables, args);
    const engine::Res root = s.breakerToMove ? search.breakerSearch(s) : search.makerSearch(s);
    EXPECT_TRUE(root.breakerWins);
    ProofStart start;
    start.board = &search.tables.geometry;
    start.f = f;
    start.g = g;
    start.maker = g == f ? 0 : std::uint64_t{1} << f;
    start.breaker = g >= 0 ? std::uint64_t{1} << g : 0;
    start.breakerToMove = g < 0;
    start.version = pf::VERSION_2;
    VectorSink sink;
    ProofStats stats;
    std::string error;
    EXPECT_TRUE(writeProof(sink, search, start, root.node, stats, error)) << error;
    return sink.bytes;
}

Bytes compact(const Bytes& b, cert::CompactStats* stats = nullptr) {
    pf::ProofIndex in;
    pf::ProofError why;
    EXPECT_TRUE(pf::indexProof(b.data(), b.size(), in, why)) << why.detail;
    VectorSink out;
    std::string error;
    EXPECT_TRUE(cert::compactProof(in, out, error, cert::CompactOptions(), stats)) << error;
    return out.bytes;
}

Bytes expand(const Bytes& b) {
    VectorSink out;
    pf::ProofError why;
    EXPECT_TRUE(cert::expandProof(b.data(), b.size(), out, why)) << why.rule << ": " << why.detail;
    return out.bytes;
}

CheckResult check(const Bytes& b) {
    return checkProof(b.data(), b.size());
}

// Where the body starts: after the header of one cell word (7x7) and the target count.
constexpr std::size_t BODY = pf::header3Bytes(1) + pf::TARGETS_BYTES;

Bytes body(const Bytes& file) {
    const std::size_t n = file.size() - BODY - pf::CHECKSUM_BYTES;
    Bytes out(ZSTD_getFrameContentSize(file.data() + BODY, n));
    EXPECT_EQ(ZSTD_decompress(out.data(), out.size(), file.data() + BODY, n), out.size());
    return out;
}

void resealOnly(Bytes& b) {
    b.resize(b.size() - pf::CHECKSUM_BYTES);
    const std::uint64_t h = pf::fnv1a(pf::FNV_OFFSET, b.data(), b.size());
    for (int i = 0; i < 8; ++i) b.push_back(static_cast<std::uint8_t>(h >> (8 * i)));
}

// The file with `raw` as its body (compressed) and a checksum that fits, the header's
// node count set to `count` where it is given.
Bytes withBody(const Bytes& file, const Bytes& raw, long count = -1) {
    Bytes out(file.begin(), file.begin() + BODY);
    if (count >= 0) {
        for (int i = 0; i < 4; ++i)
            out[pf::HEADER_COUNT + i] = static_cast<std::uint8_t>(count >> (8 * i));
    }
    Bytes z(ZSTD_compressBound(raw.size()));
    z.resize(ZSTD_compress(z.data(), z.size(), raw.data(), raw.size(), 3));
    out.insert(out.end(), z.begin(), z.end());
    out.insert(out.end(), pf::CHECKSUM_BYTES, 0);
    resealOnly(out);
    return out;
}
struct Reference {
    std::size_t at;  // the reference's byte in the body (a one-byte number)
    std::uint8_t value;
};
// The one-byte references of a body, read record by record as the layout says.
std::vector<Reference> references(const Bytes& raw, std::size_t records) {
    std::vector<Reference> refs;
    std::size_t at = 0;
    auto varint = [&] {
        std::uint64_t v = 0;
        for (int s = 0;; s += 7) {
            const std::uint8_t b = raw.at(at++);
            v |= static_cast<std::uint64_t>(b & 0x7f) << s;
            if (!(b & 0x80)) return v;
        }
    };
    for (std::size_t r = 0; r < records; ++r) {
        const std::uint8_t b = raw.at(at++);
        const std::uint8_t kind = b & 0x0f;
        if (kind == MAKER_LINE) varint();
        const bool children = pf::hasChildEntries(kind), blocks = pf::hasBlockEntries(kind);
        const std::uint64_t count = children || blocks ? varint() : 0;
        for (std::uint64_t k = 0; k < count; ++k) {
            if (children) {
                ++at;  // the move
                const std::size_t ref = at;
                const std::uint64_t v = varint();
                if (v != 0 && at == ref + 1) refs.push_back({ref, static_cast<std::uint8_t>(v)});
            } else {
                at += 2;
            }
        }
        if (b & pf::COMPACT_EXTRA) at += varint();
    }
    return refs;
}

}  // namespace

// The search's proofs, both sides to move at the start: version 4 is a fraction of the
// size, states the same proof (its expansion is the source byte for byte), and is accepted
// with the same node count, subtrees met twice written once and referenced.
TEST(CompactProofs, RealProofsAreCarriedExactlyAndAccepted) {
    for (const auto& [f, g] : {std::pair{24, -1}, std::pair{24, 17}, std::pair{24, 16}}) {
        SCOPED_TRACE("f " + std::to_string(f) + " g " + std::to_string(g));
        const Bytes v2 = prove(f, g);
        cert::CompactStats stats;
        const Bytes v4 = compact(v2, &stats);
        EXPECT_LT(v4.size() * 10, v2.size());
        EXPECT_EQ(expand(v4), v2);
        const CheckResult a = check(v2), b = check(v4);
        EXPECT_EQ(b.verdict, Verdict::valid) << b.rule << ": " << b.detail;
        EXPECT_EQ(b.nodesChecked, a.nodesChecked);
        EXPECT_EQ(resultJson(a), resultJson(b));
        if (f == 24 && g < 0) {
            EXPECT_GT(stats.references, 0u);
        }
    }
}

// A record repeated under another index (the same content, the same children) is merged:
// written once, referenced from both parents, and the expansion is the proof without the
// copy.
TEST(CompactProofs, ARepeatedSubtreeIsWrittenOnceAndReferencedTwice) {
    const Bytes v2 = prove(24, -1);
    PFile p = decode(v2);
    // A record with two parents (a transposition): a copy of it goes right after it, and
    // its last parent names the copy.
    std::vector<std::vector<std::pair<std::uint32_t, std::size_t>>> parents(p.nodes.size());
    for (std::uint32_t i = 0; i < p.nodes.size(); ++i) {
        for (std::size_t k = 0; k < p.nodes[i].children.size(); ++k)
            parents[p.nodes[i].children[k].second].emplace_back(i, k);
    }
    std::uint32_t x = 0;
    while (parents[x].size() < 2) ++x;
    const auto [last, entry] = parents[x].back();
    for (PNode& n : p.nodes) {
        for (auto& c : n.children) c.second += c.second > x ? 1 : 0;
    }
    p.nodes.insert(p.nodes.begin() + x + 1, p.nodes[x]);
    ++p.root;
    p.nodes[last + 1].children[entry].second = x + 1;
    const Bytes edited = encode(p);
    ASSERT_EQ(check(edited).verdict, Verdict::valid);
    cert::CompactStats stats;
    const Bytes v4 = compact(edited, &stats);
    EXPECT_EQ(stats.merged, 1u);
    EXPECT_EQ(expand(v4), v2);
    EXPECT_EQ(check(v4).verdict, Verdict::valid);
}

// One-byte references of a real proof re-pointed at other targets: the target's position
// is not the one the move gives at the reference, and the checker, comparing positions
// exactly, refuses the file (a child's position, or first the parent's zone, which the
// expansion derives from the wrong target's).
TEST(CompactProofs, AReferenceToAnotherPositionIsRefused) {
    const Bytes v4 = compact(prove(24, -1));
    const std::uint32_t n = static_cast<std::uint32_t>(pf::readLE(v4.data() + pf::HEADER_COUNT, 4));
    const Bytes raw = body(v4);
    const std::vector<Reference> refs = references(raw, n);
    ASSERT_GT(refs.size(), 10u);
    int tried = 0;
    for (std::size_t i = 0; i < refs.size(); i += refs.size() / 10) {
        for (const std::uint8_t other :
             {std::uint8_t(refs[i].value + 2), std::uint8_t(refs[i].value - 2)}) {
            if (other == 0 || other >= 0x80) continue;
            Bytes edited = raw;
            edited[refs[i].at] = other;
            const CheckResult r = check(withBody(v4, edited));
            if (r.verdict == Verdict::unreadable && r.rule == "index") continue;  // no such target
            ++tried;
            // The parent's zone, derived from the wrong target's, may break first.
            EXPECT_EQ(r.verdict, Verdict::invalid) << r.rule << ": " << r.detail;
        }
    }
    EXPECT_GT(tried, 5);
    EXPECT_EQ(check(withBody(v4, raw)).verdict, Verdict::valid);  // the body as it was
}

// Damage anywhere is unreadable (status 2): a flipped bit fails the checksum; a body cut
// short (or claiming more records than its bytes can hold), or damaged, under a checksum
// that fits fails the decompressor (its own checksum
// covers the records); a body of records cut short or with bytes after them, recompressed,
// fails the record layout; a tree deeper than a board allows is refused before its stack
// grows.
TEST(CompactProofs, DamagedCutAndHostileBodiesAreUnreadable) {
    const Bytes v4 = compact(prove(24, -1));
    for (std::size_t at = 0; at < v4.size(); at += 7) {
        Bytes b = v4;
        b[at] ^= static_cast<std::uint8_t>(1 << (at % 8));
        const CheckResult r = check(b);
        EXPECT_EQ(r.verdict, Verdict::unreadable) << at;
        if (at >= 8) {
            EXPECT_EQ(r.rule, at < 12 ? "version" : "checksum") << at;
        }
    }
    for (std::size_t size = 0; size < v4.size(); size += 13) {
        Bytes b(v4.begin(), v4.begin() + static_cast<std::ptrdiff_t>(size));
        EXPECT_EQ(check(b).verdict, Verdict::unreadable) << size;
    }
    for (std::size_t cut = BODY + 1; cut + 8 < v4.size(); cut += 97) {
        Bytes b(v4.begin(), v4.begin() + static_cast<std::ptrdiff_t>(cut));
        b.insert(b.end(), 8, 0);
        resealOnly(b);
        const CheckResult r = check(b);
        EXPECT_EQ(r.verdict, Verdict::unreadable) << cut;
        EXPECT_TRUE(r.rule == "cut-short" || r.rule == "record" || r.rule == "header")
            << cut << " " << r.rule << ": " << r.detail;
    }
    for (std::size_t at = BODY + 20; at + 8 < v4.size(); at += 89) {
        Bytes b = v4;
        b[at] ^= 0x10;
        resealOnly(b);
        const CheckResult r = check(b);
        EXPECT_EQ(r.verdict, Verdict::unreadable) << at << " " << r.rule << ": " << r.detail;
    }
    const Bytes raw = body(v4);
    const std::uint32_t n = static_cast<std::uint32_t>(pf::readLE(v4.data() + pf::HEADER_COUNT, 4));
    Bytes cut(raw.begin(), raw.end() - 3), longer = raw;
    longer.push_back(0);
    EXPECT_EQ(check(withBody(v4, cut)).rule, "cut-short");
    EXPECT_EQ(check(withBody(v4, longer)).rule, "length");
    EXPECT_EQ(check(withBody(v4, raw, n - 1)).rule, "header");
    EXPECT_EQ(check(withBody(v4, raw, n + 1)).rule, "header");
    // Maker's and Breaker's moves on cell 0 again and again: a chain no board allows.
    Bytes deep;
    for (int i = 0; i < 120; ++i) {
        deep.push_back(i % 2 ? pf::KIND_BREAKER_OR : pf::KIND_MAKER_AND);
        deep.insert(deep.end(), {1, 0, 0});
    }
    Bytes file = withBody(v4, deep, 120);
    std::fill(file.begin() + BODY - 4, file.begin() + BODY, 0);  // no targets
    resealOnly(file);
    const CheckResult r = check(file);
    EXPECT_EQ(r.rule, "record");
    EXPECT_NE(r.detail.find("deeper"), std::string::npos) << r.detail;
}

// A writer of version 2 writes version 4 through the compacting sink: the same file as
// compacting the version 2 file, and nothing that is not a proof file gets through.
TEST(CompactProofs, TheCompactingSinkHandsOnVersionFour) {
    const Bytes v2 = prove(24, -1);
    VectorSink out;
    std::string error;
    const std::unique_ptr<cert::CompactingSink> sink = cert::CompactingSink::create(out, error);
    ASSERT_NE(sink, nullptr) << error;
    ASSERT_TRUE(sink->write(v2.data(), 1000) && sink->write(v2.data() + 1000, v2.size() - 1000));
    ASSERT_TRUE(sink->finish(error)) << error;
    EXPECT_EQ(out.bytes, compact(v2));
    VectorSink none;
    const std::unique_ptr<cert::CompactingSink> cut = cert::CompactingSink::create(none, error);
    ASSERT_NE(cut, nullptr) << error;
    ASSERT_TRUE(cut->write(v2.data(), v2.size() - 1));
    EXPECT_FALSE(cut->finish(error));
    EXPECT_NE(error.find("unreadable (checksum)"), std::string::npos) << error;
    EXPECT_TRUE(none.bytes.empty());
}
