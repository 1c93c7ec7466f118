/*
 * Sends output to a temporary file that takes its final name only at the end: open() or adopt()
 * sets the stream, the caller writes through file(), and commit() closes and renames, with temp_
 * telling the destructor whether a file is left to unlink.
 */
#include "replacing_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace cert {

ReplacingFile::~ReplacingFile() {
    if (file_ != nullptr && owned_) std::fclose(file_);
    if (!temp_.empty()) ::unlink(temp_.c_str());
}

bool ReplacingFile::open(const std::string& path, std::string& error) {
    path_ = path;
    const std::size_t slash = path.rfind('/');
    std::string name = slash == std::string::npos
                           ? "." + path
                           : path.substr(0, slash + 1) + "." + path.substr(slash + 1);
    name += ".XXXXXX";
    const int fd = ::mkstemp(name.data());
    if (fd < 0) {
        error = std::strerror(errno);
        return false;
    }
    temp_ = name;
    // The mask can be read only by setting it, so it is set to 0 and put back at once.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    ::fchmod(fd, 0666 & ~mask);
    file_ = ::fdopen(fd, "wb");
    owned_ = true;
    if (file_ == nullptr) {
        error = std::strerror(errno);
        ::close(fd);
        return false;
    }
    return true;
}

void ReplacingFile::adopt(std::FILE* f, bool owned) {
    file_ = f;
    owned_ = owned;
}

bool ReplacingFile::commit(std::string& error) {
    std::FILE* f = file_;
    // Cleared before closing, since fclose ends the stream even when it fails and the destructor
    // must not close it again.
    file_ = nullptr;
    errno = 0;
    if ((owned_ ? std::fclose(f) : std::fflush(f)) != 0) {
        error = errno ? std::strerror(errno) : "unknown error";
        return false;
    }
    if (!temp_.empty()) {
        if (::rename(temp_.c_str(), path_.c_str()) != 0) {
            error = std::string("cannot rename the temporary file: ") + std::strerror(errno);
            return false;
        }
        temp_.clear();
    }
    return true;
}

}  // namespace cert
