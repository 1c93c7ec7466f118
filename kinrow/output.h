// Writing the finished report to its destinations; every failure is raised, not ignored.
#ifndef KINROW_OUTPUT_H
#define KINROW_OUTPUT_H

#include <string>

namespace kinrow {

// Writes `text` to standard output and flushes it. Throws std::runtime_error
// ("cannot write standard output") if the text does not reach the stream's file.
void write_standard_output(const std::string& text);

// Creates or truncates the file at `path` and writes `text` to it. Throws
// std::runtime_error: "cannot open output path" when the file cannot be opened,
// "cannot write output path" when the write or the close fails.
void write_file(const std::string& path, const std::string& text);

}  // namespace kinrow

#endif  // KINROW_OUTPUT_H
