// An append-only array that grows in fixed chunks: appending never moves an element, and
// memory is taken a chunk at a time (not per element), so the search allocates only when a
// chunk fills.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace threat {

template <class T, int CHUNK_BITS = 14>
class Chunked {
  public:
    static constexpr std::size_t CHUNK = std::size_t{1} << CHUNK_BITS;

    std::size_t size() const { return size_; }
    T& operator[](std::size_t i) { return chunks_[i >> CHUNK_BITS][i & (CHUNK - 1)]; }
    const T& operator[](std::size_t i) const { return chunks_[i >> CHUNK_BITS][i & (CHUNK - 1)]; }
    // Appends `v`; returns its index.
    std::size_t push(const T& v) {
        if ((size_ >> CHUNK_BITS) == chunks_.size()) chunks_.emplace_back(new T[CHUNK]);
        (*this)[size_] = v;
        return size_++;
    }
    // Keeps the first n elements (and the chunks, for reuse).
    void truncate(std::size_t n) {
        if (n < size_) size_ = n;
    }
    std::size_t bytes() const { return chunks_.size() * CHUNK * sizeof(T); }

  private:
    std::vector<std::unique_ptr<T[]>> chunks_;
    std::size_t size_ = 0;
};

}  // namespace threat
