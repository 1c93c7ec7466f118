/*
 * Reads the steady clock, which setting the system time does not move, and derives a default
 * memory bound from the physical memory.
 */
#include "budget.h"

#include <unistd.h>

#include <chrono>

namespace engine {

std::int64_t monotonicNanos() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

std::uint64_t defaultMemoryBound() {
    const long pages = sysconf(_SC_PHYS_PAGES);
    const long pageSize = sysconf(_SC_PAGE_SIZE);
    // sysconf returns -1 on failure, which the unsigned casts below would turn into a huge count.
    if (pages <= 0 || pageSize <= 0) return std::uint64_t{4} << 30;  // unknown: 4 GiB
    return static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(pageSize) / 2;
}

}  // namespace engine
