// Where a proof file's bytes go.
#pragma once

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

// write() returns false when the bytes could not be written.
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

// Takes every byte and keeps none: for what writing a proof tells (its size, its root's
// answer) without a file.
class DiscardSink : public ByteSink {
  public:
    bool write(const std::uint8_t*, std::size_t) override { return true; }
};

struct ProofStats {
    std::uint32_t nodes = 0;  // records written
    std::uint64_t bytes = 0;  // file size, checksum included
    // Breaker's move at a breaker_or root (his answer at a Breaker-to-move start), else -1.
    int rootMove = -1;
};
