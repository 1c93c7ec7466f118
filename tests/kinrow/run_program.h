// Runs a built program as a child process and collects what it printed.
#ifndef KINROW_TESTS_RUN_PROGRAM_H
#define KINROW_TESTS_RUN_PROGRAM_H

#include <string>
#include <vector>

namespace kinrow_test {

struct ProgramRun {
    int status = -1;  // exit status; 128 + signal number when killed by a signal
    std::string out;  // empty when standard output was sent elsewhere
    std::string err;
};

struct RunSettings {
    std::string stdout_path;          // empty: capture standard output
    unsigned long address_limit = 0;  // bytes of address space for the child; 0: no limit
};

ProgramRun run_program(const std::string& program, const std::vector<std::string>& args,
                       const RunSettings& settings = {});

// `text` with the digits of every "elapsed_sec" value replaced by `<t>`; a value that is not
// digits, a point and six digits is left as it stands, so the comparison fails.
std::string mask_elapsed(const std::string& text);

std::string read_file(const std::string& path);
void write_file(const std::string& path, const std::string& text);

// A fresh directory under the system's temporary directory, removed with its files.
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

}  // namespace kinrow_test

#endif  // KINROW_TESTS_RUN_PROGRAM_H
