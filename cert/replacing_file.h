// A file written whole or not at all: made under a fresh name beside its final one and
// renamed onto it by commit(), so that until then nothing is under the final name and a
// run that fails or is killed leaves no half-written file there. What the programs that
// write proofs share; each keeps its own handling of standard output.
#pragma once

#include <cstdio>
#include <string>

namespace cert {

class ReplacingFile {
  public:
    ReplacingFile() = default;
    ReplacingFile(const ReplacingFile&) = delete;
    ReplacingFile& operator=(const ReplacingFile&) = delete;
    // Closes a file this object owns and removes a temporary file not committed.
    ~ReplacingFile();

    // Makes ".NAME.XXXXXX" in the folder of `path` (NAME its last component), with the
    // permissions the user's umask gives a new file (mkstemp's are the owner's alone).
    // False with the reason in `error`.
    bool open(const std::string& path, std::string& error);
    // Writes to `f` itself, with no temporary file: commit() closes it when `owned`, else
    // only flushes it (standard output).
    void adopt(std::FILE* f, bool owned);

    std::FILE* file() const { return file_; }
    // The temporary file's name, empty when there is none (adopted, or committed).
    const std::string& temporary() const { return temp_; }

    // Closes (or flushes) the file and renames the temporary file onto the final name;
    // false with the reason, the temporary file then removed by the destructor.
    bool commit(std::string& error);

  private:
    std::string path_, temp_;
    std::FILE* file_ = nullptr;
    bool owned_ = true;
};

}  // namespace cert
