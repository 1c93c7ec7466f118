// Runs a built program as a child process, the way a user would run it: an exact argument
// vector, the whole of standard output and standard error, and the exit status.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace test_support {

struct ProgramRun {
    int status = -1;  // exit status; 128 + signal number when killed by a signal
    std::string out;  // empty when standard output was sent elsewhere or closed
    std::string err;
    long peakKB = 0;  // the child's peak resident memory, in KiB
};

struct RunSettings {
    bool stdinFromNull = false;      // standard input from /dev/null; otherwise the test's own
    std::string stdoutPath;          // empty: standard output captured into ProgramRun::out
    bool stdoutClosed = false;       // the program starts with standard output closed
    unsigned long addressLimit = 0;  // bytes of address space for the child; 0: no limit
    // Runs in the child once its standard streams are set, just before the program starts;
    // when it returns false the child ends with status 126 instead.
    std::function<bool()> inChild;
};

// Starts `program` with `args` after its name and waits for it. A child whose streams
// cannot be set up ends with status 126, one whose program cannot be started with 127.
ProgramRun runProgram(const std::string& program, const std::vector<std::string>& args,
                      const RunSettings& settings = {});

// The arguments each in brackets, one longer than 40 bytes cut to its first 40 and its
// length: a short name for a run, for test traces.
std::string describeArgs(const std::vector<std::string>& args);

// The whole file; empty when it cannot be read.
std::string readFile(const std::string& path);
// Replaces the file's contents with `text`.
void writeFile(const std::string& path, const std::string& text);

// A fresh directory under $TMPDIR (or /tmp), removed with everything in it.
class TempDir {
  public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::string& path() const { return path_; }
    std::string file(const std::string& name) const { return path_ + "/" + name; }

  private:
    std::string path_;
};

}  // namespace test_support
