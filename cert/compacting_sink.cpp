/*
 * Spools a whole proof into a nameless temporary file, then maps it and passes it through the
 * reader's index to compactProof. write() may be called many times and its first failure sticks in
 * failed_, so finish() can refuse a truncated proof. Since compacting needs the complete file,
 * out_ receives nothing before finish(), which belongs after the last write().
 */
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "compact.h"

namespace cert {

std::unique_ptr<CompactingSink> CompactingSink::create(ByteSink& out, std::string& error,
                                                       const std::string& dir) {
    const char* tmp = std::getenv("TMPDIR");
    const std::string where = !dir.empty()                  ? dir
                              : tmp != nullptr && *tmp != 0 ? std::string(tmp)
                                                            : std::string("/tmp");
    const std::string name = where + "/.mbproof-compact-XXXXXX";
    // mkstemp replaces the X's in place, so it needs a writable, null-terminated copy.
    std::vector<char> buf(name.begin(), name.end());
    buf.push_back('\0');
    const int fd = ::mkstemp(buf.data());
    if (fd < 0) {
        error = "cannot make a file in " + where + ": " + std::strerror(errno);
        return nullptr;
    }
    ::unlink(buf.data());
    return std::unique_ptr<CompactingSink>(new CompactingSink(out, fd));
}

CompactingSink::~CompactingSink() {
    ::close(fd_);
}

bool CompactingSink::write(const std::uint8_t* p, std::size_t n) {
    // One write may take only part: of 10000 bytes, 4096 taken leaves p 4096 further on and n at
    // 5904.
    while (!failed_ && n > 0) {
        const ssize_t w = ::write(fd_, p, n);
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) {
            failed_ = true;
            break;
        }
        p += w;
        n -= static_cast<std::size_t>(w);
        size_ += static_cast<std::uint64_t>(w);
    }
    return !failed_;
}

bool CompactingSink::finish(std::string& error, const CompactOptions& options,
                            CompactStats* stats) {
    if (failed_) {
        error = "the proof could not be held for compacting";
        return false;
    }
    // mmap refuses a length of zero, so an empty spool is caught first.
    if (size_ == 0) {
        error = "no proof was written";
        return false;
    }
    void* m = ::mmap(nullptr, size_, PROT_READ, MAP_PRIVATE, fd_, 0);
    if (m == MAP_FAILED) {
        error = std::string("cannot map the proof for compacting: ") + std::strerror(errno);
        return false;
    }
    ::madvise(m, size_, MADV_SEQUENTIAL);
    proof_format::ProofIndex in;
    proof_format::ProofError why;
    bool ok = proof_format::indexProof(static_cast<const std::uint8_t*>(m), size_, in, why);
    if (!ok) error = "the proof written is unreadable (" + why.rule + "): " + why.detail;
    // The && keeps the reader's message when indexing failed; the mapping must last until
    // compactProof has read it.
    ok = ok && compactProof(in, out_, error, options, stats);
    ::munmap(m, size_);
    return ok;
}

}  // namespace cert
