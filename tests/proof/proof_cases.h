// A table of edits to a valid proof, each with the verdict and the rule the checker must
// give the edited proof (sealed again): the shape of most checker tests.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "check.h"
#include "proof_codec.h"

namespace proof_test {

inline CheckResult check(const Bytes& b) {
    return checkProof(b.data(), b.size());
}

struct Case {
    const char* what;
    std::function<void(PFile&)> edit;
    Verdict verdict;
    const char* rule;         // empty: any rule (the case pins only the verdict)
    const char* detail = "";  // a part of the detail; empty: any
};

// `base` is accepted, and each case's edit of it gets the case's verdict and rule.
inline void expectCases(const PFile& base, const std::vector<Case>& cases) {
    const CheckResult good = check(encode(base));
    ASSERT_EQ(good.verdict, Verdict::valid) << good.rule << ": " << good.detail;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PFile p = base;
        c.edit(p);
        const CheckResult r = check(encode(p));
        EXPECT_EQ(r.verdict, c.verdict) << r.rule << ": " << r.detail;
        if (*c.rule) {
            EXPECT_EQ(r.rule, c.rule) << r.detail;
        }
        EXPECT_NE(r.detail.find(c.detail), std::string::npos) << r.detail;
    }
}

}  // namespace proof_test
