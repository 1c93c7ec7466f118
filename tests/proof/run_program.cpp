/*
 * Runs a child program to completion with its output captured, and gives tests whole-file and
 * scratch-directory helpers. Output goes to temporary files rather than pipes, so the child can
 * write any amount while the parent merely waits. runProgram therefore reads them only after the
 * child has ended.
 */
#include "run_program.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace proof_test {

namespace {

std::string tempRoot() {
    // An empty TMPDIR counts as unset.
    const char* dir = std::getenv("TMPDIR");
    return dir != nullptr && *dir != '\0' ? dir : "/tmp";
}

// An unlinked temporary file: the child writes it, the parent reads it back.
int tempFile() {
    std::string pattern = tempRoot() + "/proof-run-XXXXXX";
    const int fd = mkstemp(&pattern[0]);
    if (fd < 0) throw std::runtime_error("mkstemp failed");
    unlink(pattern.c_str());
    return fd;
}

std::string readAll(int fd) {
    std::string text;
    // The child's writes moved the file offset, which its duplicated descriptor shares with this
    // one, so rewind first.
    lseek(fd, 0, SEEK_SET);
    char buf[65536];
    for (ssize_t n; (n = read(fd, buf, sizeof buf)) > 0;) text.append(buf, static_cast<size_t>(n));
    close(fd);
    return text;
}

}  // namespace

Outcome runProgram(const std::string& program, const std::vector<std::string>& args) {
    const int out = tempFile(), err = tempFile();
    std::vector<std::string> copies(args);
    std::vector<char*> argv;
    std::string name = program;
    argv.push_back(name.data());
    // These pointers stay valid for execv because copies is not changed afterwards.
    for (std::string& a : copies) argv.push_back(a.data());
    argv.push_back(nullptr);

    const pid_t pid = fork();
    if (pid < 0) throw std::runtime_error("fork failed");
    if (pid == 0) {
        const int in = open("/dev/null", O_RDONLY);
        if (in < 0 || dup2(in, 0) < 0 || dup2(out, 1) < 0 || dup2(err, 2) < 0) _exit(126);
        execv(argv[0], argv.data());
        // Reached only when execv fails: a missing program gives status 127, a failed redirection
        // 126.
        _exit(127);
    }
    int raw = 0;
    // A signal can interrupt the wait, so it is repeated.
    while (waitpid(pid, &raw, 0) < 0) {
    }
    Outcome o;
    o.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    o.out = readAll(out);
    o.err = readAll(err);
    return o;
}

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void writeFile(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

TempDir::TempDir() {
    std::string pattern = tempRoot() + "/proof-test-XXXXXX";
    if (mkdtemp(&pattern[0]) == nullptr) throw std::runtime_error("mkdtemp failed");
    // mkdtemp has replaced the X's in place, so pattern now holds the real name.
    path_ = pattern;
}

TempDir::~TempDir() {
    // With an error_code, a failed removal is reported here instead of thrown from the destructor.
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

}  // namespace proof_test
