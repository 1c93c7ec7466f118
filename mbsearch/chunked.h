// An append-only array stored in fixed-size chunks. Appending never moves an element,
// so growth costs no copy and no transient second copy of the data: the peak memory is
// the elements themselves plus at most one partly filled chunk.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

template <class T, unsigned CHUNK_BITS>
class ChunkedArray {
  public:
    static constexpr std::size_t CHUNK = std::size_t{1} << CHUNK_BITS;

    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }

    T& operator[](std::size_t i) { return chunks_[i >> CHUNK_BITS][i & (CHUNK - 1)]; }
    const T& operator[](std::size_t i) const { return chunks_[i >> CHUNK_BITS][i & (CHUNK - 1)]; }

    // Appends a value and returns its index.
    std::size_t push(const T& value) {
        if ((size_ & (CHUNK - 1)) == 0 && (size_ >> CHUNK_BITS) == chunks_.size()) {
            // Default-initialised storage: pages are not touched before they are written.
            chunks_.emplace_back(new T[CHUNK]);
        }
        (*this)[size_] = value;
        return size_++;
    }

    // Appends n values from p contiguously, or not at all when they do not fit in the
    // current chunk (then a new chunk is started); returns the index of the first.
    // Contiguity lets a record name a run of elements by its first index and a count.
    std::size_t pushRun(const T* p, std::size_t n) {
        if (n == 0) return size_;
        const std::size_t room = CHUNK - (size_ & (CHUNK - 1));
        if (room < n && room != CHUNK) size_ += room;  // skip the chunk's tail
        const std::size_t first = size_;
        for (std::size_t i = 0; i < n; ++i) push(p[i]);
        return first;
    }

    // A pointer to element i; elements [i, i + n) are contiguous when they were pushed
    // by one pushRun.
    const T* at(std::size_t i) const { return &(*this)[i]; }

    // Bytes of storage held (whole chunks plus the chunk directory).
    std::size_t bytesReserved() const {
        return chunks_.size() * CHUNK * sizeof(T) + chunks_.capacity() * sizeof(void*);
    }

    // Drops every element but keeps the storage: an array used as a scratch area is
    // emptied without freeing and allocating its chunk again.
    void clearKeepingStorage() { size_ = 0; }

    void clear() {
        chunks_.clear();
        chunks_.shrink_to_fit();
        size_ = 0;
    }

  private:
    std::vector<std::unique_ptr<T[]>> chunks_;
    std::size_t size_ = 0;
};
