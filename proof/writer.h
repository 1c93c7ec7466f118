// Writes the proof that the last search recorded in NODES as a proof file (see
// docs/proof-format.md): the nodes reached from the root through the winning child of
// every OR node and every searched child of every AND node, children before parents.
#pragma once

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "cli.h"

// Where the bytes go. write() returns false when they could not be written.
class ByteSink {
  public:
    virtual ~ByteSink() = default;
    virtual bool write(const std::uint8_t* p, std::size_t n) = 0;
};

// Into an open C stream; keeps the C library's reason for the first failed write.
class FileSink : public ByteSink {
  public:
    explicit FileSink(std::FILE* f) : f_(f) {}
    bool write(const std::uint8_t* p, std::size_t n) override {
        errno = 0;
        if (std::fwrite(p, 1, n, f_) == n) return true;
        if (reason.empty()) reason = errno ? std::strerror(errno) : "short write";
        return false;
    }
    std::string reason;

  private:
    std::FILE* f_;
};

// Into memory.
class VectorSink : public ByteSink {
  public:
    bool write(const std::uint8_t* p, std::size_t n) override {
        bytes.insert(bytes.end(), p, p + n);
        return true;
    }
    std::vector<std::uint8_t> bytes;
};

struct ProofStats {
    std::uint32_t nodes = 0;  // records written
    std::uint64_t bytes = 0;  // file size, checksum included
};

// Writes the proof whose root is node `root` for the start of `args`. The root and
// every node the proof reaches must be a Breaker win of the search. Uses 4 bytes per
// NODES entry besides a small buffer; the tree is walked twice (once to number the
// nodes, once to write them), so no copy of it is built. False with a message in `error`
// when the sink fails or the recorded tree holds no proof at some node.
bool writeProof(ByteSink& sink, const RunArgs& args, std::int32_t root, ProofStats& stats,
                std::string& error);
