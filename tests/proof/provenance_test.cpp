// The provenance block: text after the last record that names what wrote a proof file.
// The reader accepts it within its bounds and hands its text on, refuses each way it can
// break the layout with the rule docs/proof-format.md gives, and a file without it reads
// as before; the writers' way of adding it (the encoder, the sink around any writer)
// gives the documented bytes.
#include "provenance.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "byte_sink.h"
#include "check.h"
#include "encoder.h"
#include "proof_builder.h"
#include "proof_cases.h"
#include "reader.h"

using namespace proof_test;

namespace {

const std::string TEXT = "mbprove 0.20.0 (git abc1234)\nmbprove --board 4x4 --k 4 --out p.proof";

// A proof that Breaker wins the empty 4x4 board with lines of four, from the tests' own
// prover.
PFile base() {
    const TestBoard b(4, 4, 4);
    ProofBuilder builder(b);
    const auto p = builder.prove(0, 0, false);
    EXPECT_TRUE(p.has_value());
    return *p;
}

PFile withText(const std::string& text) {
    PFile p = base();
    p.startFlags |= START_PROVENANCE;
    p.hasProvenance = true;
    p.provenance = text;
    return p;
}

// The offset of the block's length field in bytes encoded from p.
std::size_t lengthAt(const Bytes& b, const PFile& p) {
    return b.size() - 8 - p.provenance.size() - 4;
}

TEST(Provenance, AcceptedAndItsFirstLineReported) {
    for (const std::string& text :
         {TEXT, std::string(), std::string("\xc3\xa9t\xc3\xa9 \xf0\x9f\x82\xa1"),
          std::string(proof_format::MAX_PROVENANCE_BYTES, 'x')}) {
        SCOPED_TRACE(text.size());
        const Bytes bytes = encode(withText(text));
        proof_format::ProofFile f;
        proof_format::ProofError error;
        ASSERT_TRUE(proof_format::decodeProof(bytes.data(), bytes.size(), f, error))
            << error.detail;
        EXPECT_TRUE(f.hasProvenance);
        EXPECT_EQ(f.provenance, text);
        const CheckResult r = check(bytes);
        EXPECT_EQ(r.verdict, Verdict::valid) << r.rule << ": " << r.detail;
        EXPECT_TRUE(r.hasWriter);
        EXPECT_EQ(r.writer, text.substr(0, text.find('\n')));
    }
    // Without the flag, no writer.
    const CheckResult plain = check(encode(base()));
    EXPECT_EQ(plain.verdict, Verdict::valid);
    EXPECT_FALSE(plain.hasWriter);
}

// Each way the block can break the layout, refused as unreadable with its rule.
TEST(Provenance, EveryBreakOfTheBlockIsRefusedWithItsRule) {
    struct ByteCase {
        const char* what;
        std::string text;
        // Edits the sealed bytes (resealed after).
        std::function<void(Bytes&, const PFile&)> edit;
        const char* rule;
        const char* detail;
    };
    const auto setLength = [](std::uint32_t v) {
        return [v](Bytes& b, const PFile& p) {
            const std::size_t at = lengthAt(b, p);
            for (int i = 0; i < 4; ++i) b[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
        };
    };
    const std::uint32_t n = static_cast<std::uint32_t>(TEXT.size());
    const std::vector<ByteCase> cases = {
        {"the length one past the end", TEXT, setLength(n + 1), "cut-short", "claims"},
        {"the length one short: a byte left after the block", TEXT, setLength(n - 1), "length",
         "1 bytes follow"},
        {"the length past the most", std::string(proof_format::MAX_PROVENANCE_BYTES + 1, 'x'),
         nullptr, "header", "more than 65536"},
        {"a NUL in the text", std::string("mbprove\0x", 9), nullptr, "header", "NUL"},
        {"a byte that is no UTF-8", "mbprove \xff", nullptr, "header", "UTF-8"},
        {"an overlong form", "mbprove \xc0\x80", nullptr, "header", "UTF-8"},
        {"a surrogate", "mbprove \xed\xa0\x80", nullptr, "header", "UTF-8"},
        {"a character cut short", "mbprove \xe2\x82", nullptr, "header", "UTF-8"},
    };
    for (const ByteCase& c : cases) {
        SCOPED_TRACE(c.what);
        const PFile p = withText(c.text);
        Bytes b = encode(p);
        if (c.edit) {
            c.edit(b, p);
            reseal(b);
        }
        const CheckResult r = check(b);
        EXPECT_EQ(r.verdict, Verdict::unreadable);
        EXPECT_EQ(r.rule, c.rule) << r.detail;
        EXPECT_NE(r.detail.find(c.detail), std::string::npos) << r.detail;
        EXPECT_FALSE(r.hasWriter);
    }

    // The flag without a block, and a block without the flag.
    PFile flagOnly = base();
    flagOnly.startFlags |= START_PROVENANCE;
    PFile blockOnly = withText(TEXT);
    blockOnly.startFlags &= static_cast<std::uint8_t>(~START_PROVENANCE);
    expectCases(base(), {{"the flag without a block", [&](PFile& p) { p = flagOnly; },
                          Verdict::unreadable, "cut-short", "announce"},
                         {"a block without the flag", [&](PFile& p) { p = blockOnly; },
                          Verdict::unreadable, "length", "follow the last node record"}});
    // A block of 0, 1, 2 or 3 bytes of length: cut short as well.
    for (std::size_t cut = 1; cut <= 3; ++cut) {
        Bytes b = encode(flagOnly);
        b.insert(b.end() - 8, cut, 0);
        reseal(b);
        const CheckResult r = check(b);
        EXPECT_EQ(r.rule, "cut-short") << cut;
    }
}

TEST(Provenance, TheEncoderAndTheSinkWriteTheDocumentedBytes) {
    const PFile plain = base();
    const Bytes bytes = encode(plain);
    const Bytes expected = encode(withText(TEXT));
    proof_format::ProofFile f;
    std::string error;
    ASSERT_TRUE(proof_format::decodeProof(bytes.data(), bytes.size(), f, error)) << error;

    // A file without the block is encoded again byte for byte; with one, too.
    VectorSink again;
    proof_encoding::writeFile(again, f);
    EXPECT_EQ(again.bytes, bytes);
    proof_format::ProofFile g;
    ASSERT_TRUE(proof_format::decodeProof(expected.data(), expected.size(), g, error)) << error;
    VectorSink withBlock;
    proof_encoding::writeFile(withBlock, g);
    EXPECT_EQ(withBlock.bytes, expected);

    // The sink around a writer: the flag set, the block and a new checksum appended, in
    // chunks of any size.
    for (const std::size_t chunk : {std::size_t{1}, std::size_t{7}, bytes.size()}) {
        SCOPED_TRACE(chunk);
        VectorSink out;
        cert::ProvenanceSink sink(out, TEXT);
        for (std::size_t at = 0; at < bytes.size(); at += chunk) {
            ASSERT_TRUE(sink.write(bytes.data() + at, std::min(chunk, bytes.size() - at)));
        }
        ASSERT_TRUE(sink.finish(error)) << error;
        EXPECT_EQ(out.bytes, expected);
        EXPECT_EQ(sink.addedBytes(), expected.size() - bytes.size());
    }

    // What the sink refuses: a file that has a block already, a damaged one, one cut short.
    struct Refused {
        const char* what;
        Bytes in;
        const char* error;
    };
    Bytes damaged = bytes;
    damaged[60] ^= 1;
    const Refused refused[] = {
        {"a block already", expected, "already"},
        {"a wrong checksum", damaged, "checksum"},
        {"cut short", Bytes(bytes.begin(), bytes.begin() + 40), "cut short"},
        {"not a proof file", Bytes(100, 'x'), "not a proof file"},
    };
    for (const Refused& c : refused) {
        SCOPED_TRACE(c.what);
        VectorSink out;
        cert::ProvenanceSink sink(out, TEXT);
        sink.write(c.in.data(), c.in.size());
        std::string why;
        EXPECT_FALSE(sink.finish(why));
        EXPECT_NE(why.find(c.error), std::string::npos) << why;
    }

    // Version 1 has no flags: its bytes pass unchanged.
    PFile v1 = plain;
    v1.version = 1;
    v1.rows = v1.cols = 7;
    v1.k = 5;
    const Bytes one = encode(v1);
    VectorSink out;
    cert::ProvenanceSink sink(out, TEXT);
    ASSERT_TRUE(sink.write(one.data(), one.size()));
    ASSERT_TRUE(sink.finish(error)) << error;
    EXPECT_EQ(out.bytes, one);
    EXPECT_EQ(sink.addedBytes(), 0u);
}

TEST(Provenance, TheCommandLineReadsBackInAShellAndTheTextFitsTheBlock) {
    const char* argv[] = {"/usr/local/bin/mbprove",
                          "--board",
                          "8x8",
                          "--out",
                          "a b.proof",
                          "it's",
                          "",
                          "x=1,y@2:3%+"};
    EXPECT_EQ(cert::commandLine(8, argv),
              "mbprove --board 8x8 --out 'a b.proof' 'it'\\''s' '' x=1,y@2:3%+");
    const char* odd[] = {"mbprove", "$HOME", "a;b", "\n"};
    EXPECT_EQ(cert::commandLine(4, odd), "mbprove '$HOME' 'a;b' '\n'");

    EXPECT_EQ(cert::provenanceText(std::string("a\0b\xff\xc3\xa9", 6)), "a?b?\xc3\xa9");
    const std::string big(proof_format::MAX_PROVENANCE_BYTES - 1, 'x');
    // A character that would pass the most is left out whole.
    EXPECT_EQ(cert::provenanceText(big + "\xc3\xa9"), big);
    EXPECT_EQ(cert::provenanceText(big + "ab"), big + "a");
    EXPECT_TRUE(cert::validUtf8("\xf4\x8f\xbf\xbf", 4));
    EXPECT_FALSE(cert::validUtf8("\xf4\x90\x80\x80", 4));  // past U+10FFFF
    EXPECT_FALSE(cert::validUtf8("\xf0\x80\x80\x80", 4));  // overlong
}

}  // namespace
