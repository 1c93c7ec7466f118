// Version 4 in a build without libzstd: neither read nor written.
#include "compact.h"

namespace cert {

bool compactAvailable() {
    return false;
}

bool compactProof(const proof_format::ProofIndex&, ByteSink&, std::string& error,
                  const CompactOptions&, CompactStats*) {
    error = "this build writes no version 4 (it was built without libzstd)";
    return false;
}

bool expandProof(const std::uint8_t*, std::size_t, ByteSink&, proof_format::ProofError& error) {
    error = proof_format::ProofError();
    error.rule = "version";
    error.detail = "version 4 is read by builds with libzstd; this one has none";
    return false;
}

}  // namespace cert
