// Runs a built program as a user would: a given argument vector, standard input from
// /dev/null, standard output and standard error captured whole, the exit status.
#pragma once

#include <string>
#include <vector>

namespace proof_test {

struct Outcome {
    std::string out, err;
    int status = -1;  // exit status, or -1 when the program did not exit normally
};

Outcome runProgram(const std::string& program, const std::vector<std::string>& args);

std::string readFile(const std::string& path);
void writeFile(const std::string& path, const std::string& bytes);

// A fresh directory under $TMPDIR (or /tmp), removed with its contents.
class TempDir {
  public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    std::string file(const std::string& name) const { return path_ + "/" + name; }

  private:
    std::string path_;
};

}  // namespace proof_test
