// Fuzzes the proof reader and the checker with whole files, of every version, held to the
// expectations of proof_expect.h.
#include <cstddef>
#include <cstdint>

#include "proof_expect.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    proof_fuzz::checkProofFile(data, size);
    return 0;
}
