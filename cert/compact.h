// The compact proof file, version 4 (docs/proof-format.md, "Version 4"): the records of a
// proof in pre-order (a parent before its children, the root first), each storing only
// what the checker cannot derive from its parent: the kind, the children's moves, whether
// each child follows inline or is a reference to an earlier record, the blocks, and the
// zone cells beyond those its rules give. Positions, sides to move, live lines, the
// reduction's cells and the zones the rules fix follow top-down from the header's start.
// A subtree met twice (the same record, or two records of the same content with the same
// subtrees) is written once and referenced. The body is one zstd frame.
//
// Readers expand a version 4 file into the version 2 (up to 64 cells) or 3 file it stands
// for, which the checker checks with every rule; nothing is taken on trust from the
// compact form but what the expanded file states.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "byte_sink.h"
#include "reader.h"

namespace cert {

// Whether this build reads and writes version 4 (it needs libzstd).
bool compactAvailable();

struct CompactOptions {
    int level = 9;  // zstd's level for the body
};
struct CompactStats {
    std::uint64_t records = 0;     // records written (inline)
    std::uint64_t references = 0;  // children written as references to earlier records
    std::uint64_t merged = 0;      // records of the source that repeat another's subtree
    std::uint64_t bytes = 0;       // the file's size
};

// Writes the proof read in place in `in` (any version) as version 4 to `out`. Every
// position the compact form drops is confirmed to be the one the expansion derives, and
// every zone to be one it gives back, so the expansion states the same positions and zones
// (the reduction's cells of a node reached twice are those of its first edge). False with
// a message when the source states something the compact form cannot carry (a position
// that is not its parent's after the move, a zone missing what its rules give: the source
// is then no valid proof) or the sink fails.
bool compactProof(const proof_format::ProofIndex& in, ByteSink& out, std::string& error,
                  const CompactOptions& options = CompactOptions(), CompactStats* stats = nullptr);

// Expands `size` bytes of a version 4 file into the version 2 or 3 file it stands for,
// written to `out`. Memory: the decompressor's window and buffers, a frame per level of
// the tree (bounded by the board: a deeper tree is refused), and per reference target its
// record index and zone; the expansion goes to `out` as it is made. False with the reason
// (the reader's rule names) when the bytes are not a well-formed version 4 file.
bool expandProof(const std::uint8_t* data, std::size_t size, ByteSink& out,
                 proof_format::ProofError& error);

// A sink that takes a proof file of version 1 to 3 as a writer writes it and hands it on
// as version 4: the bytes go to a temporary file (made in `dir`, else $TMPDIR, else /tmp,
// under a fresh name and unlinked at once), and finish() compacts them from there into
// `out`. So any writer of the older versions writes version 4 through it unchanged.
class CompactingSink final : public ByteSink {
  public:
    // Null with the reason in `error` when no temporary file can be made.
    static std::unique_ptr<CompactingSink> create(ByteSink& out, std::string& error,
                                                  const std::string& dir = "");
    ~CompactingSink() override;
    CompactingSink(const CompactingSink&) = delete;
    CompactingSink& operator=(const CompactingSink&) = delete;

    bool write(const std::uint8_t* p, std::size_t n) override;
    // Compacts everything written into the sink given at creation; false with the reason
    // when it is not a proof file, cannot be compacted or the sink fails.
    bool finish(std::string& error, const CompactOptions& options = CompactOptions(),
                CompactStats* stats = nullptr);

  private:
    CompactingSink(ByteSink& out, int fd) : out_(out), fd_(fd) {}
    ByteSink& out_;
    int fd_;
    std::uint64_t size_ = 0;
    bool failed_ = false;
};

}  // namespace cert
