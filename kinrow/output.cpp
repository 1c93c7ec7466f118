#include "output.h"

#include <cstdio>
#include <stdexcept>

namespace kinrow {

void write_standard_output(const std::string& text) {
    const size_t written = std::fwrite(text.data(), 1, text.size(), stdout);
    // The flush is part of the check: a full device only reports itself when the buffer
    // is handed to the file.
    if (written != text.size() || std::fflush(stdout) != 0) {
        throw std::runtime_error("cannot write standard output");
    }
}

void write_file(const std::string& path, const std::string& text) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) throw std::runtime_error("cannot open output path");
    const size_t written = std::fwrite(text.data(), 1, text.size(), file);
    // Close in every case so the handle is released; a failed close also means lost data.
    const bool closed = std::fclose(file) == 0;
    if (written != text.size() || !closed) throw std::runtime_error("cannot write output path");
}

}  // namespace kinrow
