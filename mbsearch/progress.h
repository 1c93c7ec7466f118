// The counters a long run hands out while it searches, for a program that shows them.
#pragma once

#include <cstdint>

namespace engine {

// Receives what a run did since it last reported: more calls made, and the change of the
// proof nodes held (negative when a fresh run cleared the tree). The searching thread
// calls it at most once every PROGRESS_NANOS and once as the run ends, so the calls it
// was handed sum to the run's calls. Provers in several threads may share one sink: it
// must then take calls from several threads at once.
class ProgressSink {
  public:
    virtual ~ProgressSink() = default;
    virtual void add(std::int64_t calls, std::int64_t nodes) = 0;
};

// The least time between two reports of one searching thread.
constexpr std::int64_t PROGRESS_NANOS = 250'000'000;

}  // namespace engine
