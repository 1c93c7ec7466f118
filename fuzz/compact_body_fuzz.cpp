// Fuzzes the compact reader behind its checksum and its zstd frame: the input is a small
// header (a board of a table, the start flags, the targets' and the records' counts) and a
// decompressed version 4 body, which the target compresses and seals into a version 4 file
// of the empty board's start; the file is then held to the expectations of every proof
// file (proof_expect.h), and its expansion, where the reader accepts it, is checked alike.
//
//   byte 0: the board, an index into BOARDS; byte 1: the start flags (bits 0 to 2);
//   byte 2: T, the targets; bytes 3 and 4: N, the records (little-endian); then the body.
#include <zstd.h>

#include <cstddef>
#include <cstdint>
#include <vector>

#include "compact.h"
#include "format.h"
#include "proof_expect.h"

namespace pf = proof_format;

namespace {

struct Board {
    int rows, cols, k;
};
constexpr Board BOARDS[] = {{3, 3, 3}, {4, 4, 3}, {4, 4, 4}, {4, 5, 4},
                            {6, 6, 5}, {7, 7, 5}, {8, 8, 5}, {9, 9, 5}};

void put(std::vector<std::uint8_t>& b, std::uint64_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) b.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 5) return 0;
    const Board& bd = BOARDS[data[0] % (sizeof BOARDS / sizeof BOARDS[0])];
    const int cellWords = (bd.rows * bd.cols + 63) / 64;
    board::Geometry g;
    std::string why;
    if (!board::makeGeometry(bd.rows, bd.cols, bd.k, g, why)) return 0;
    std::vector<std::uint8_t> file(pf::MAGIC, pf::MAGIC + sizeof pf::MAGIC);
    put(file, pf::VERSION_4, 4);
    put(file, 0xffffffffu, 4);  // f = -1
    put(file, 0xffffffffu, 4);  // g = -1
    put(file, static_cast<std::uint64_t>(data[3] | data[4] << 8), 4);
    put(file, 0, 4);  // the root
    put(file, static_cast<std::uint64_t>(bd.rows), 2);
    put(file, static_cast<std::uint64_t>(bd.cols), 2);
    put(file, static_cast<std::uint64_t>(bd.k), 2);
    file.push_back(static_cast<std::uint8_t>(cellWords));
    file.push_back(static_cast<std::uint8_t>(g.lineWords()));
    file.push_back(data[1] & 7);
    put(file, 0, 3);
    file.insert(file.end(), 16 * static_cast<std::size_t>(cellWords), 0);  // the empty board
    put(file, data[2], 4);
    std::vector<std::uint8_t> z(ZSTD_compressBound(size - 5));
    const std::size_t n = ZSTD_compress(z.data(), z.size(), data + 5, size - 5, 1);
    if (ZSTD_isError(n)) return 0;
    file.insert(file.end(), z.begin(), z.begin() + static_cast<std::ptrdiff_t>(n));
    put(file, pf::fnv1a(pf::FNV_OFFSET, file.data(), file.size()), 8);
    proof_fuzz::checkProofFile(file.data(), file.size());
    return 0;
}
