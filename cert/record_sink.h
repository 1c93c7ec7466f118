// Where a search that keeps no proof tree puts its proof: the record of each proved node,
// handed over the moment the node is proved. A node is proved after the children its
// record names, so every record names only records appended before it.
#pragma once

#include <cstdint>

#include "record.h"

namespace cert {

class RecordSink {
  public:
    virtual ~RecordSink() = default;
    // Appends `r`, whose children are ids of records appended before; returns its id (the
    // records are numbered 0, 1, 2, ... in the order of appending).
    virtual std::uint64_t append(const Record& r) = 0;
    // Records appended so far.
    virtual std::uint64_t size() const = 0;
    // True once a record could not be kept (the search then stops).
    virtual bool failed() const = 0;
};

// Keeps nothing, numbers the records only: a run whose proof is not wanted.
class CountingSink final : public RecordSink {
  public:
    std::uint64_t append(const Record&) override { return count_++; }
    std::uint64_t size() const override { return count_; }
    bool failed() const override { return false; }

  private:
    std::uint64_t count_ = 0;
};

}  // namespace cert
