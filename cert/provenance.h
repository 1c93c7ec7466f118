// The provenance block of a proof file (docs/proof-format.md): text naming the program,
// its version and its command line, carried after the last record and covered by the
// checksum. It says what wrote a certificate; the checker only bounds-checks it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "byte_sink.h"

namespace cert {

// Whether n bytes at p are well-formed UTF-8 (no overlong form, no surrogate, nothing
// past U+10FFFF).
bool validUtf8(const char* p, std::size_t n);

// `text` made fit for a provenance block: every byte that is not part of well-formed
// UTF-8, and every NUL, replaced by '?', and the whole cut at a character boundary to at
// most MAX_PROVENANCE_BYTES bytes.
std::string provenanceText(const std::string& text);

// argv[0..argc) as a POSIX shell reads it back: each argument as it stands where it
// holds only characters a shell leaves alone, else in single quotes (a quote inside as
// '\''), joined by spaces. argv[0] is reduced to its last path component.
std::string commandLine(int argc, const char* const* argv);

// The first line of a provenance text (up to its first newline).
std::string firstLine(const std::string& text);

// Passes a whole proof file through to `inner` and gives it a provenance block: the start
// flags get FLAG_PROVENANCE, and finish() appends the block with `text` (through
// provenanceText) and the checksum of the new file in place of the old. So any writer
// that streams a file to a ByteSink carries a provenance without knowing of it. The bytes
// written must be one proof file of version 2 or 3 that does not yet have the flag, its
// checksum last; a version 1 file (whose header has no flags) passes unchanged.
class ProvenanceSink final : public ByteSink {
  public:
    ProvenanceSink(ByteSink& inner, const std::string& text);
    bool write(const std::uint8_t* p, std::size_t n) override;
    // Appends the block and the checksum. False when `inner` failed or what was written
    // was not a proof file as described (its checksum wrong, its flags already set, cut
    // short); `error` says which.
    bool finish(std::string& error);
    // Bytes the block added to the file (0 for version 1).
    std::uint64_t addedBytes() const { return added_; }

  private:
    bool forward(std::size_t keep);

    ByteSink& inner_;
    std::string text_;
    std::string held_;          // bytes not yet passed on: the header's start, the last 8 bytes
    std::size_t seen_ = 0;      // bytes written so far
    std::size_t flagsAt_ = 0;   // offset of the start flags, once the version is known
    bool decided_ = false;      // the version is known (and the flags patched)
    bool passThrough_ = false;  // version 1, or not a proof file: bytes pass unchanged
    bool broken_ = false;
    std::string why_;
    std::uint64_t oldSum_, newSum_;
    std::uint64_t added_ = 0;
    bool ok_ = true;
};

}  // namespace cert
