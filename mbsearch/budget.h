// The clock and the memory budget of searches.
#pragma once

#include <atomic>
#include <cstdint>

namespace engine {

// Monotonic clock reading in nanoseconds.
std::int64_t monotonicNanos();

// Half of the machine's physical memory (4 GiB when it cannot be read).
std::uint64_t defaultMemoryBound();

// A bound on the bytes that the searches holding it keep in their trees and tables
// together. Each search adds what it holds and takes it back when it lets go; the total is
// one atomic counter, so searches in several threads may share a budget. With one search
// the budget is reached exactly when that search holds more than the bound.
class MemoryBudget {
  public:
    explicit MemoryBudget(std::uint64_t bytes) : bound(bytes) {}
    MemoryBudget(const MemoryBudget&) = delete;
    MemoryBudget& operator=(const MemoryBudget&) = delete;

    // The bound in bytes; set it before the searches start.
    std::uint64_t bound;

    std::uint64_t held() const { return held_.load(std::memory_order_relaxed); }
    // A holder that held `before` bytes now holds `now`.
    void change(std::uint64_t before, std::uint64_t now) {
        if (now >= before) {
            held_.fetch_add(now - before, std::memory_order_relaxed);
        } else {
            held_.fetch_sub(before - now, std::memory_order_relaxed);
        }
    }
    bool exceeded() const { return held() > bound; }

  private:
    std::atomic<std::uint64_t> held_{0};
};

}  // namespace engine
