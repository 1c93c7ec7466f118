#include "load.h"

#include <cstdint>
#include <vector>

#include "check.h"

namespace view {

bool loadProof(const std::string& path, LoadedProof& out, Refusal& refusal) {
    std::vector<std::uint8_t> bytes;
    std::string error;
    if (!proof_format::readProofBytes(path.c_str(), bytes, error)) {
        CheckResult r;
        r.rule = "file";
        r.detail = error;
        refusal = {exitStatus(r), resultJson(r), path + ": " + error};
        return false;
    }
    const CheckResult r = checkProof(bytes.data(), bytes.size());
    if (r.verdict != Verdict::valid) {
        refusal.status = exitStatus(r);
        refusal.json = resultJson(r);
        refusal.message = r.verdict == Verdict::unreadable
                              ? path + ": unreadable (" + r.rule + "): " + r.detail
                              : path + ": invalid: node " + std::to_string(r.node) +
                                    " breaks rule " + r.rule + ": " + r.detail;
        return false;
    }
    // The checker accepted the bytes, so the reader, which checks less, accepts them too;
    // a disagreement is reported as an unreadable file all the same.
    if (!proof_format::decodeProof(bytes.data(), bytes.size(), out.file, error) ||
        !board::makeGeometry(out.file.rows, out.file.cols, out.file.k, out.geometry, error)) {
        CheckResult bad;
        bad.rule = "record";
        bad.detail = error;
        refusal = {2, resultJson(bad), path + ": unreadable (record): " + error};
        return false;
    }
    return true;
}

}  // namespace view
