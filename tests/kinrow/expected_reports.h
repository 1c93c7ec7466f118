// Whole reports, as kinrow prints them, with the digits of "elapsed_sec" masked as <t>.
// The figures were checked against the plain reference solver of this directory.
#ifndef KINROW_TESTS_EXPECTED_REPORTS_H
#define KINROW_TESTS_EXPECTED_REPORTS_H

namespace kinrow_test {

// kinrow (no arguments)
inline const char* const kReportSize4K4 = R"({
  "solver": "exact_ternary_tablebase_cpp_v1",
  "rules": {"size": 4, "k": 4, "win_mode": "at_least"},
  "root": {"value": 0, "outcome": "draw", "distance_plies": 16},
  "search": {"ternary_state_capacity": 43046721, "computed_states": 9067975, "cache_hits": 39897618, "elapsed_sec": <t>},
  "memo_value_counts": {"unknown": 33978746, "loss": 306520, "draw": 6031189, "win": 2730266},
  "distance_policy": "shortest win, shortest draw, longest forced loss under the stored minimax recursion",
  "first_moves": [
    {"index": 0, "row": 0, "col": 0, "value": 0, "outcome": "draw", "distance_plies": 16},
    {"index": 1, "row": 0, "col": 1, "value": 0, "outcome": "draw", "distance_plies": 16},
    {"index": 2, "row": 0, "col": 2, "value": 0, "outcome": "draw", "distance_plies": 16},
    {"index": 3, "row": 0, "col": 3, "value": 0, "outcome": "draw", "distance_plies": 16},
    {"index": 4, "row": 1, "col": 0, "value": 0, "outcome": "draw", "distance_plies": 16},
    {"index": 5, "row": 1, "col": 1, "value": 0, "outcome": "draw", "distance_plies": 16},
    {"index": 6, "row": 1, "col": 2, "value": 0, "outcome": "draw", "distance_plies": 16},
    {"index": 7, "row": 1, "col": 3, "value": 0, "outcome": "draw", "distance_plies": 16},
    {"index": 8, "row": 2, "col": 0, "value": 0, "outcome": "draw", "distance_plies": 16},
    {"index": 9, "row": 2, "col": 1, "value": 0, "outcome": "draw", "distance_plies": 16},
    {"index": 10, "row": 2, "col": 2, "value": 0, "outcome": "draw", "distance_plies": 16},
    {"index": 11, "row": 2, "col": 3, "value": 0, "outcome": "draw", "distance_plies": 16},
    {"index": 12, "row": 3, "col": 0, "value": 0, "outcome": "draw", "distance_plies": 16},
    {"index": 13, "row": 3, "col": 1, "value": 0, "outcome": "draw", "distance_plies": 16},
    {"index": 14, "row": 3, "col": 2, "value": 0, "outcome": "draw", "distance_plies": 16},
    {"index": 15, "row": 3, "col": 3, "value": 0, "outcome": "draw", "distance_plies": 16}
  ]
}
)";

// kinrow --size 4 --k 3
inline const char* const kReportSize4K3 = R"({
  "solver": "exact_ternary_tablebase_cpp_v1",
  "rules": {"size": 4, "k": 3, "win_mode": "at_least"},
  "root": {"value": 1, "outcome": "win", "distance_plies": 5},
  "search": {"ternary_state_capacity": 43046721, "computed_states": 3463559, "cache_hits": 13342218, "elapsed_sec": <t>},
  "memo_value_counts": {"unknown": 39583162, "loss": 262831, "draw": 1322, "win": 3199406},
  "distance_policy": "shortest win, shortest draw, longest forced loss under the stored minimax recursion",
  "first_moves": [
    {"index": 0, "row": 0, "col": 0, "value": 1, "outcome": "win", "distance_plies": 11},
    {"index": 1, "row": 0, "col": 1, "value": 1, "outcome": "win", "distance_plies": 7},
    {"index": 2, "row": 0, "col": 2, "value": 1, "outcome": "win", "distance_plies": 7},
    {"index": 3, "row": 0, "col": 3, "value": 1, "outcome": "win", "distance_plies": 11},
    {"index": 4, "row": 1, "col": 0, "value": 1, "outcome": "win", "distance_plies": 7},
    {"index": 5, "row": 1, "col": 1, "value": 1, "outcome": "win", "distance_plies": 5},
    {"index": 6, "row": 1, "col": 2, "value": 1, "outcome": "win", "distance_plies": 5},
    {"index": 7, "row": 1, "col": 3, "value": 1, "outcome": "win", "distance_plies": 7},
    {"index": 8, "row": 2, "col": 0, "value": 1, "outcome": "win", "distance_plies": 7},
    {"index": 9, "row": 2, "col": 1, "value": 1, "outcome": "win", "distance_plies": 5},
    {"index": 10, "row": 2, "col": 2, "value": 1, "outcome": "win", "distance_plies": 5},
    {"index": 11, "row": 2, "col": 3, "value": 1, "outcome": "win", "distance_plies": 7},
    {"index": 12, "row": 3, "col": 0, "value": 1, "outcome": "win", "distance_plies": 11},
    {"index": 13, "row": 3, "col": 1, "value": 1, "outcome": "win", "distance_plies": 7},
    {"index": 14, "row": 3, "col": 2, "value": 1, "outcome": "win", "distance_plies": 7},
    {"index": 15, "row": 3, "col": 3, "value": 1, "outcome": "win", "distance_plies": 11}
  ]
}
)";

// kinrow --size 3 --k 3
inline const char* const kReportSize3K3 = R"({
  "solver": "exact_ternary_tablebase_cpp_v1",
  "rules": {"size": 3, "k": 3, "win_mode": "at_least"},
  "root": {"value": 0, "outcome": "draw", "distance_plies": 9},
  "search": {"ternary_state_capacity": 19683, "computed_states": 4536, "cache_hits": 8859, "elapsed_sec": <t>},
  "memo_value_counts": {"unknown": 15147, "loss": 632, "draw": 1068, "win": 2836},
  "distance_policy": "shortest win, shortest draw, longest forced loss under the stored minimax recursion",
  "first_moves": [
    {"index": 0, "row": 0, "col": 0, "value": 0, "outcome": "draw", "distance_plies": 9},
    {"index": 1, "row": 0, "col": 1, "value": 0, "outcome": "draw", "distance_plies": 9},
    {"index": 2, "row": 0, "col": 2, "value": 0, "outcome": "draw", "distance_plies": 9},
    {"index": 3, "row": 1, "col": 0, "value": 0, "outcome": "draw", "distance_plies": 9},
    {"index": 4, "row": 1, "col": 1, "value": 0, "outcome": "draw", "distance_plies": 9},
    {"index": 5, "row": 1, "col": 2, "value": 0, "outcome": "draw", "distance_plies": 9},
    {"index": 6, "row": 2, "col": 0, "value": 0, "outcome": "draw", "distance_plies": 9},
    {"index": 7, "row": 2, "col": 1, "value": 0, "outcome": "draw", "distance_plies": 9},
    {"index": 8, "row": 2, "col": 2, "value": 0, "outcome": "draw", "distance_plies": 9}
  ]
}
)";

// kinrow --size 2 --k 2
inline const char* const kReportSize2K2 = R"({
  "solver": "exact_ternary_tablebase_cpp_v1",
  "rules": {"size": 2, "k": 2, "win_mode": "at_least"},
  "root": {"value": 1, "outcome": "win", "distance_plies": 3},
  "search": {"ternary_state_capacity": 81, "computed_states": 17, "cache_hits": 4, "elapsed_sec": <t>},
  "memo_value_counts": {"unknown": 64, "loss": 4, "draw": 0, "win": 13},
  "distance_policy": "shortest win, shortest draw, longest forced loss under the stored minimax recursion",
  "first_moves": [
    {"index": 0, "row": 0, "col": 0, "value": 1, "outcome": "win", "distance_plies": 3},
    {"index": 1, "row": 0, "col": 1, "value": 1, "outcome": "win", "distance_plies": 3},
    {"index": 2, "row": 1, "col": 0, "value": 1, "outcome": "win", "distance_plies": 3},
    {"index": 3, "row": 1, "col": 1, "value": 1, "outcome": "win", "distance_plies": 3}
  ]
}
)";

// kinrow --size 2 --k 1
inline const char* const kReportSize2K1 = R"({
  "solver": "exact_ternary_tablebase_cpp_v1",
  "rules": {"size": 2, "k": 1, "win_mode": "at_least"},
  "root": {"value": 1, "outcome": "win", "distance_plies": 1},
  "search": {"ternary_state_capacity": 81, "computed_states": 1, "cache_hits": 0, "elapsed_sec": <t>},
  "memo_value_counts": {"unknown": 80, "loss": 0, "draw": 0, "win": 1},
  "distance_policy": "shortest win, shortest draw, longest forced loss under the stored minimax recursion",
  "first_moves": [
    {"index": 0, "row": 0, "col": 0, "value": 1, "outcome": "win", "distance_plies": 1},
    {"index": 1, "row": 0, "col": 1, "value": 1, "outcome": "win", "distance_plies": 1},
    {"index": 2, "row": 1, "col": 0, "value": 1, "outcome": "win", "distance_plies": 1},
    {"index": 3, "row": 1, "col": 1, "value": 1, "outcome": "win", "distance_plies": 1}
  ]
}
)";

// kinrow --size 1 --k 1
inline const char* const kReportSize1K1 = R"({
  "solver": "exact_ternary_tablebase_cpp_v1",
  "rules": {"size": 1, "k": 1, "win_mode": "at_least"},
  "root": {"value": 1, "outcome": "win", "distance_plies": 1},
  "search": {"ternary_state_capacity": 3, "computed_states": 1, "cache_hits": 0, "elapsed_sec": <t>},
  "memo_value_counts": {"unknown": 2, "loss": 0, "draw": 0, "win": 1},
  "distance_policy": "shortest win, shortest draw, longest forced loss under the stored minimax recursion",
  "first_moves": [
    {"index": 0, "row": 0, "col": 0, "value": 1, "outcome": "win", "distance_plies": 1}
  ]
}
)";

}  // namespace kinrow_test

#endif  // KINROW_TESTS_EXPECTED_REPORTS_H
