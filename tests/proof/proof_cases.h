// A table of edits to a valid proof, each with the verdict and the rule the checker must
// give the edited proof (sealed again): the shape of most checker tests.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "byte_sink.h"
#include "check.h"
#include "compact.h"
#include "proof_codec.h"
#include "reader.h"

namespace proof_test {

inline CheckResult check(const Bytes& b) {
    return checkProof(b.data(), b.size());
}

// The file `b` in version 4 (cert/compact.h), checked, where version 4 states exactly that
// proof: the compact writer takes it and its expansion is `b` byte for byte. None where it
// does not (a version 1 file, or an edit of what version 4 derives rather than stores: a
// position, a side, a zone its rule fixes; a version 3 file of a board of up to 64 cells,
// which version 4 expands as version 2), or where this build has no version 4.
inline std::optional<CheckResult> checkCompacted(const Bytes& b) {
    proof_format::ProofIndex in;
    proof_format::ProofError why;
    if (!cert::compactAvailable() || !proof_format::indexProof(b.data(), b.size(), in, why) ||
        in.version == proof_format::VERSION_1 ||
        (in.version == proof_format::VERSION_3 && in.board.cells() <= proof_format::NARROW_CELLS)) {
        return std::nullopt;  // version 4 expands these as version 2
    }
    VectorSink compact, back;
    std::string error;
    if (!cert::compactProof(in, compact, error) ||
        !cert::expandProof(compact.bytes.data(), compact.bytes.size(), back, why) ||
        back.bytes != b) {
        return std::nullopt;
    }
    return check(compact.bytes);
}

struct Case {
    const char* what;
    std::function<void(PFile&)> edit;
    Verdict verdict;
    const char* rule;         // empty: any rule (the case pins only the verdict)
    const char* detail = "";  // a part of the detail; empty: any
};

inline void expectCase(const Case& c, const CheckResult& r) {
    EXPECT_EQ(r.verdict, c.verdict) << r.rule << ": " << r.detail;
    if (*c.rule) {
        EXPECT_EQ(r.rule, c.rule) << r.detail;
    }
    EXPECT_NE(r.detail.find(c.detail), std::string::npos) << r.detail;
}

// `base` is accepted, and each case's edit of it gets the case's verdict and rule; in
// version 4 as well, wherever version 4 states the edited proof (checkCompacted), so that
// every rule the compact form leaves to the checker is held to its boundary there too.
inline void expectCases(const PFile& base, const std::vector<Case>& cases) {
    const Bytes good = encode(base);
    const CheckResult r = check(good);
    ASSERT_EQ(r.verdict, Verdict::valid) << r.rule << ": " << r.detail;
    const bool narrow3 = base.version == 3 && base.rows * base.cols <= 64;
    if (base.version != 1 && !narrow3 && cert::compactAvailable()) {
        const std::optional<CheckResult> r4 = checkCompacted(good);
        ASSERT_TRUE(r4.has_value()) << "version 4 does not state the valid base proof";
        ASSERT_EQ(r4->verdict, Verdict::valid) << r4->rule << ": " << r4->detail;
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PFile p = base;
        c.edit(p);
        const Bytes edited = encode(p);
        expectCase(c, check(edited));
        if (const std::optional<CheckResult> r4 = checkCompacted(edited)) {
            SCOPED_TRACE("version 4");
            expectCase(c, *r4);
        }
    }
}

}  // namespace proof_test
