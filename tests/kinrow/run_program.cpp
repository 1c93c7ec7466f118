/*
 * Runs a program in a forked child whose output goes to files, waits for it to end, then reads the
 * files into the result and deletes them. With files in place of pipes, the child cannot stall on
 * a full pipe while the parent waits. The remaining helpers mask timings, read and write whole
 * files, and tie a directory's life to an object.
 */
#include "run_program.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace kinrow_test {

namespace {

// An empty TMPDIR counts as unset; otherwise the paths built from it would start at the root
// directory.
std::string temp_root() {
    const char* dir = std::getenv("TMPDIR");
    return dir != nullptr && *dir != '\0' ? dir : "/tmp";
}

// mkstemp writes the chosen name over the Xs, so it needs a writable buffer. The caller must close
// the descriptor and remove the file.
int make_temp_file(std::string& path) {
    std::string pattern = temp_root() + "/kinrow-run-XXXXXX";
    const int fd = mkstemp(&pattern[0]);
    if (fd < 0) throw std::runtime_error("mkstemp failed");
    path = pattern;
    return fd;
}

}  // namespace

ProgramRun run_program(const std::string& program, const std::vector<std::string>& args,
                       const RunSettings& settings) {
    std::string out_path;
    std::string err_path;
    const int out_fd = settings.stdout_path.empty()
                           ? make_temp_file(out_path)
                           : open(settings.stdout_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (out_fd < 0) throw std::runtime_error("cannot open " + settings.stdout_path);
    const int err_fd = make_temp_file(err_path);

    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);

    const pid_t pid = fork();
    if (pid < 0) throw std::runtime_error("fork failed");
    if (pid == 0) {
        dup2(out_fd, STDOUT_FILENO);
        dup2(err_fd, STDERR_FILENO);
        // Set after the fork, the limit binds the child alone, and it stays in force across execv.
        if (settings.address_limit != 0) {
            const rlimit limit{settings.address_limit, settings.address_limit};
            setrlimit(RLIMIT_AS, &limit);
        }
        execv(program.c_str(), argv.data());
        // Reached only when execv fails. _exit skips the exit handlers and the stream buffers
        // inherited from the parent.
        _exit(127);
    }
    close(out_fd);
    close(err_fd);

    int raw = 0;
    while (waitpid(pid, &raw, 0) < 0) {
    }
    ProgramRun run;
    run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
    // When the caller named a file, `out_path` is empty and that file is left in place.
    if (!out_path.empty()) {
        run.out = read_file(out_path);
        std::remove(out_path.c_str());
    }
    run.err = read_file(err_path);
    std::remove(err_path.c_str());
    return run;
}

std::string mask_elapsed(const std::string& text) {
    const std::string key = "\"elapsed_sec\": ";
    const auto is_digit = [&text](size_t i) {
        return i < text.size() && text[i] >= '0' && text[i] <= '9';
    };
    std::string masked;
    size_t done = 0;
    for (size_t at = text.find(key); at != std::string::npos; at = text.find(key, at + 1)) {
        const size_t start = at + key.size();
        size_t i = start;
        while (is_digit(i)) ++i;
        if (i == start || i >= text.size() || text[i] != '.') continue;
        size_t fraction = 0;
        while (is_digit(i + 1 + fraction)) ++fraction;
        // A value of 0.001234 becomes <t>, while 0.5 has one fraction digit and stays.
        if (fraction != 6) continue;
        masked.append(text, done, start - done);
        masked += "<t>";
        done = i + 1 + fraction;
    }
    masked.append(text, done, std::string::npos);
    return masked;
}

// A file that cannot be opened gives an empty string, not an error.
std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

void write_file(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
}

TempDir::TempDir() {
    std::string pattern = temp_root() + "/kinrow-test-XXXXXX";
    if (mkdtemp(&pattern[0]) == nullptr) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
}

// Errors go to `ignored`, since an exception leaving a destructor would end the test program.
TempDir::~TempDir() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

}  // namespace kinrow_test
