// The bytes of a version 4 file's expansion, held for reading in place.
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <new>
#include <vector>

#include "compact.h"
#include "reader.h"

namespace proof_format {

namespace {

// Into a file descriptor; keeps the first failure.
class DescriptorSink final : public ByteSink {
  public:
    // The descriptor is borrowed: the sink never closes it, so expandCompact() does.
    explicit DescriptorSink(int fd) : fd_(fd) {}
    bool write(const std::uint8_t* p, std::size_t n) override {
        while (ok && n > 0) {
            const ssize_t w = ::write(fd_, p, n);
            if (w < 0 && errno == EINTR) continue;
            if (w <= 0) {
                ok = false;
                break;
            }
            p += w;
            n -= static_cast<std::size_t>(w);
            // Counts only bytes the file took, since this total becomes the length of the mapping.
            size += static_cast<std::size_t>(w);
        }
        return ok;
    }
    bool ok = true;
    std::size_t size = 0;

  private:
    int fd_;
};

// Owns the mapping that the base's data points into, so the bytes stay readable until the last
// shared pointer goes. A null map means there is nothing to unmap.
struct MappedExpansion final : ExpandedBytes {
    void* map = nullptr;
    std::size_t length = 0;
    ~MappedExpansion() override {
        if (map != nullptr) ::munmap(map, length);
    }
};
// Owns the bytes on the heap; data points into the vector, which must not change size once data is
// set.
struct HeldExpansion final : ExpandedBytes {
    std::vector<std::uint8_t> bytes;
};

// An unlinked file of a fresh name in $TMPDIR (else /tmp); -1 when none can be made.
int spoolFile() {
    const char* tmp = std::getenv("TMPDIR");
    std::string name = (tmp != nullptr && *tmp ? std::string(tmp) : std::string("/tmp")) +
                       "/.mbproof-expanded-XXXXXX";
    std::vector<char> buf(name.begin(), name.end());
    buf.push_back('\0');
    const int fd = ::mkstemp(buf.data());
    // With the name gone, the system frees the space once the descriptor and any mapping are gone,
    // even if the process dies.
    if (fd >= 0) ::unlink(buf.data());
    return fd;
}

}  // namespace

// Tries a file mapping first, so a large expansion need not sit on the heap, and falls back to a
// vector.
std::shared_ptr<const ExpandedBytes> expandCompact(const std::uint8_t* data, std::size_t size,
                                                   ProofError& error) {
    const int fd = spoolFile();
    if (fd >= 0) {
        DescriptorSink sink(fd);
        const bool read = cert::expandProof(data, size, sink, error);
        std::shared_ptr<const ExpandedBytes> result;
        // An empty file cannot be mapped, so a size of zero leaves result null.
        if (read && sink.ok && sink.size > 0) {
            void* m = ::mmap(nullptr, sink.size, PROT_READ, MAP_PRIVATE, fd, 0);
            if (m != MAP_FAILED) {
                ::madvise(m, sink.size, MADV_SEQUENTIAL);
                auto held = std::make_shared<MappedExpansion>();
                held->map = m;
                held->length = sink.size;
                held->data = static_cast<const std::uint8_t*>(m);
                held->size = sink.size;
                // The mapping outlasts the descriptor closed below; only the destructor of held
                // ends it.
                result = held;
            }
        }
        ::close(fd);
        if (!read) return nullptr;
        if (result != nullptr) return result;
    }
    // No file to expand into (or it could not be written or mapped): into memory.
    VectorSink sink;
    // The expansion runs again from the start into a fresh sink; nothing from the file attempt is
    // reused.
    if (!cert::expandProof(data, size, sink, error)) return nullptr;
    auto held = std::make_shared<HeldExpansion>();
    held->bytes = std::move(sink.bytes);
    // Pointer and size are read after the move, from the vector that keeps the bytes.
    held->data = held->bytes.data();
    held->size = held->bytes.size();
    return held;
}

}  // namespace proof_format
