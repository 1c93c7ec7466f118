#include "load.h"

#include <cstdint>
#include <new>
#include <vector>

#include "check.h"

namespace view {

namespace {

Refusal refused(const std::string& path, const CheckResult& r) {
    Refusal out;
    out.status = exitStatus(r);
    out.json = resultJson(r);
    out.message = r.verdict == Verdict::unreadable
                      ? path + ": unreadable (" + r.rule + "): " + r.detail
                      : path + ": invalid: node " + std::to_string(r.node) + " breaks rule " +
                            r.rule + ": " + r.detail;
    return out;
}

Refusal unreadable(const std::string& path, const std::string& error) {
    return {2, resultJson(unreadableFile(error)), path + ": " + error};
}

}  // namespace

bool loadProof(const std::string& path, LoadedProof& out, Refusal& refusal) {
    try {
        std::vector<std::uint8_t> bytes;
        std::string error;
        if (!proof_format::readProofBytes(path.c_str(), bytes, error)) {
            refusal = unreadable(path, error);
            return false;
        }
        proof_format::ProofError why;
        const bool decoded = proof_format::decodeProof(bytes.data(), bytes.size(), out.file, why);
        std::vector<std::uint8_t>().swap(bytes);
        const CheckResult r = decoded ? checkProof(out.file) : refusedFile(out.file, why);
        if (r.verdict != Verdict::valid) {
            refusal = refused(path, r);
            return false;
        }
        return true;
    } catch (const std::bad_alloc&) {
        refusal = unreadable(path, "out of memory while reading the proof");
        return false;
    }
}

}  // namespace view
