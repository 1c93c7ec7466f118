// The multi-line JSON report of a kinrow run.
#ifndef KINROW_REPORT_H
#define KINROW_REPORT_H

#include <cstdint>
#include <string>
#include <vector>

#include "solver.h"

namespace kinrow {

// "win" for a positive value, "draw" for zero, "loss" for a negative value.
const char* value_name(int32_t value);

// Number of memo entries holding each stored value; the four add up to the table size.
struct MemoCounts {
    uint64_t unknown = 0;
    uint64_t loss = 0;
    uint64_t draw = 0;
    uint64_t win = 0;
};

MemoCounts count_memo_values(const std::vector<int8_t>& memo_value);

// Everything the report shows besides what the solver itself holds.
struct RunSummary {
    Result root;
    double elapsed_sec;
    std::vector<FirstMove> first_moves;
    MemoCounts counts;
};

// The complete report text, every line ending in a newline.
std::string build_report(const Solver& solver, const RunSummary& summary);

}  // namespace kinrow

#endif  // KINROW_REPORT_H
