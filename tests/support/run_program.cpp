/*
 * Runs a program through fork and execv with its output going to files instead of pipes, so the
 * parent can wait first and read afterwards: however much the child writes, no full pipe can block
 * it. runProgram prepares the descriptors and argument vector before forking, startChild rewires
 * the streams in the child, and readBack collects the text once wait4 has returned. The file
 * helpers and TempDir share tempRoot with the capture files.
 */
#include "support/run_program.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace test_support {

namespace {

// An empty TMPDIR counts as unset, since the names built from it would otherwise start at the root
// directory.
std::string tempRoot() {
    const char* dir = std::getenv("TMPDIR");
    return dir != nullptr && *dir != '\0' ? dir : "/tmp";
}

// An unlinked temporary file: the child writes it, the parent reads it back.
int tempFile() {
    std::string pattern = tempRoot() + "/test-run-XXXXXX";
    const int fd = mkstemp(&pattern[0]);
    if (fd < 0) throw std::runtime_error("mkstemp failed");
    // mkstemp has put the real name into the pattern. The file lives on without a name until its
    // last descriptor closes, so nothing is left behind even if the test crashes.
    unlink(pattern.c_str());
    return fd;
}

// Everything written to `fd` from its start; closes it.
std::string readBack(int fd) {
    std::string text;
    // The child wrote through a duplicate that shares this file offset, which now stands at the
    // end.
    lseek(fd, 0, SEEK_SET);
    char buf[65536];
    for (ssize_t n; (n = read(fd, buf, sizeof buf)) > 0;) text.append(buf, static_cast<size_t>(n));
    close(fd);
    return text;
}

// The child's side: its streams as asked, then the program. Never returns.
[[noreturn]] void startChild(const std::string& program, std::vector<char*>& argv, int out, int err,
                             const RunSettings& settings) {
    if (settings.stdinFromNull) {
        const int in = open("/dev/null", O_RDONLY);
        if (in < 0 || dup2(in, STDIN_FILENO) < 0) _exit(126);
        if (in != STDIN_FILENO) close(in);
    }
    if (settings.stdoutClosed) {
        close(STDOUT_FILENO);
    } else if (dup2(out, STDOUT_FILENO) < 0) {
        _exit(126);
    }
    if (dup2(err, STDERR_FILENO) < 0) _exit(126);
    // The limit survives execv, so it binds the program itself.
    if (settings.addressLimit != 0) {
        const rlimit limit{settings.addressLimit, settings.addressLimit};
        setrlimit(RLIMIT_AS, &limit);
    }
    if (settings.inChild && !settings.inChild()) _exit(126);
    execv(program.c_str(), argv.data());
    // Reached only when execv fails; _exit skips the exit handlers and stdio buffers copied from
    // the parent.
    _exit(127);
}

}  // namespace

ProgramRun runProgram(const std::string& program, const std::vector<std::string>& args,
                      const RunSettings& settings) {
    const bool captured = settings.stdoutPath.empty();
    const int out = captured
                        ? tempFile()
                        : open(settings.stdoutPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (out < 0) throw std::runtime_error("cannot open " + settings.stdoutPath);
    const int err = tempFile();

    // execv takes pointers to mutable characters: these strings own the bytes and must outlive the
    // fork.
    std::vector<std::string> copies(args);
    std::string name = program;
    std::vector<char*> argv{name.data()};
    for (std::string& a : copies) argv.push_back(a.data());
    argv.push_back(nullptr);

    const pid_t pid = fork();
    if (pid < 0) throw std::runtime_error("fork failed");
    if (pid == 0) startChild(program, argv, out, err, settings);

    int raw = 0;
    struct rusage usage {};
    while (wait4(pid, &raw, 0, &usage) < 0) {
        if (errno != EINTR) throw std::runtime_error("wait4 failed");
    }
    ProgramRun run;
    run.peakKB = usage.ru_maxrss;
    // Exit code 3 gives 3; death by SIGKILL (9) gives 137.
    run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
    if (captured) {
        run.out = readBack(out);
    } else {
        close(out);
    }
    run.err = readBack(err);
    return run;
}

std::string describeArgs(const std::vector<std::string>& args) {
    std::string text;
    for (const std::string& a : args) {
        // A 45-byte argument shows as its first 40 bytes and "...(45)".
        text += "[" +
                (a.size() > 40 ? a.substr(0, 40) + "...(" + std::to_string(a.size()) + ")" : a) +
                "]";
    }
    return text;
}

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

void writeFile(const std::string& path, const std::string& text) {
    // The temporary stream closes at the end of the statement, so the text is written out before
    // the return.
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

TempDir::TempDir() {
    std::string pattern = tempRoot() + "/test-dir-XXXXXX";
    if (mkdtemp(&pattern[0]) == nullptr) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
}

TempDir::~TempDir() {
    // With an error code remove_all reports failure without a filesystem exception, which must not
    // leave a destructor.
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

}  // namespace test_support
