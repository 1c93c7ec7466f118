// The spill of a streamed proof (mbsearch/stream_search.h): every record the search
// appends, kept in a file, and the proof file made from it at the end.
//
// The spill file is made in a given directory under a fresh name and unlinked at once:
// only this object reaches it, nothing of an existing file is touched, and nothing is
// left behind however the program ends. Each record is written as the proof file holds
// it (docs/proof-format.md) with its children named by spill ids, followed by its length
// in two bytes, so the spill can be walked from its end. The spill holds every proved
// node, also those that end up in no proof (an answer proved after another won, the
// children of an AND node that a later move refutes); writeProof keeps the ones the
// root reaches.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "byte_sink.h"
#include "format.h"
#include "record_sink.h"
#include "writer.h"

class SpillFile final : public cert::RecordSink {
  public:
    // A spill for records whose line sets have `lineWords` words and whose cell sets have
    // `cellWords` words (the board's), in directory `dir`; nullptr with the reason in
    // `error` when no file can be made there. Its records have the layout of the file it
    // makes: version 1 or 2 for one cell word, version 3 for more.
    static std::unique_ptr<SpillFile> create(const std::string& dir, int lineWords,
                                             std::string& error, int cellWords = 1);
    ~SpillFile() override;
    SpillFile(const SpillFile&) = delete;
    SpillFile& operator=(const SpillFile&) = delete;

    std::uint64_t append(const cert::Record& r) override;
    std::uint64_t size() const override { return count_; }
    bool failed() const override { return !reason_.empty(); }
    // Bytes appended so far.
    std::uint64_t bytes() const { return written_ + n_; }
    // Why the spill failed (empty while it has not).
    const std::string& reason() const { return reason_; }
    // Drops every record.
    void clear();

    // Writes the proof file whose root is record `root`: the records it reaches, in spill
    // order (children before parents, the root last), numbered afresh, with the header for
    // `start` and the checksum. One pass from the end marks the reached records, one from
    // the start copies them with their children renumbered. Memory: a bit per spilled
    // record, a 32-bit count per 64 records (1.5 bits per record together) and a 1 MiB
    // buffer. False with a message in `error` when the spill or the sink fails.
    bool writeProof(ByteSink& sink, const ProofStart& start, std::uint64_t root, ProofStats& stats,
                    std::string& error);

  private:
    SpillFile(int fd, int lineWords, int cellWords);
    void flush();
    bool readAt(std::uint64_t offset, std::uint8_t* p, std::size_t n);

    int fd_;
    proof_format::Layout layout_;
    std::size_t maxRecord_;  // the longest record, its entries included
    std::unique_ptr<std::uint8_t[]> buf_;
    std::size_t n_ = 0;          // bytes in buf_
    std::uint64_t written_ = 0;  // bytes in the file
    std::uint64_t count_ = 0;    // records appended
    std::string reason_;
};
