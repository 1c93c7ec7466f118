/*
 * Builds the JSON text by appending to one string in a fixed order. The small helpers write a
 * quoted name and its value, while build_report itself places the indentation, commas and
 * brackets. Board settings and search counters are read from the solver at the time of the call;
 * the root result, time, memo tally and first moves come from the summary, which the caller must
 * have filled in beforehand.
 */
#include "report.h"

#include <cstdio>

namespace kinrow {

namespace {

// Six digits after the point, as "%f" writes it.
std::string fixed_six(double seconds) {
    // With a null buffer and size 0, snprintf only returns the length needed, so a long number is
    // not cut off.
    const int length = std::snprintf(nullptr, 0, "%f", seconds);
    if (length <= 0) return "0.000000";
    // The extra character holds the terminating zero that snprintf writes; the resize below drops
    // it again.
    std::string text(static_cast<size_t>(length) + 1, '\0');
    std::snprintf(&text[0], text.size(), "%f", seconds);
    text.resize(static_cast<size_t>(length));
    return text;
}

// Appends `"key": ` to out.
void key(std::string& out, const char* name) {
    out += '"';
    out += name;
    out += "\": ";
}

// The value is copied without escaping, so it must hold no quote, backslash or control character.
void text_member(std::string& out, const char* name, const char* value) {
    key(out, name);
    out += '"';
    out += value;
    out += '"';
}

template <typename Integer>
void number_member(std::string& out, const char* name, Integer value) {
    key(out, name);
    out += std::to_string(value);
}

}  // namespace

const char* value_name(int32_t value) {
    if (value > 0) return "win";
    if (value == 0) return "draw";
    return "loss";
}

MemoCounts count_memo_values(const std::vector<int8_t>& memo_value) {
    MemoCounts counts;
    for (const int8_t value : memo_value) {
        counts.loss += value == -1;
        counts.draw += value == 0;
        counts.win += value == 1;
    }
    // Whatever is not -1, 0 or 1 counts as unknown, which keeps the four adding up to the table
    // size. With n = 1 and k = 1 the table has 3 entries and only the empty board is stored, as a
    // win, leaving 2 unknown.
    counts.unknown = memo_value.size() - counts.loss - counts.draw - counts.win;
    return counts;
}

std::string build_report(const Solver& solver, const RunSummary& summary) {
    std::string out;
    out += "{\n";

    out += "  ";
    text_member(out, "solver", "exact_ternary_tablebase_cpp_v1");
    out += ",\n";

    out += "  ";
    key(out, "rules");
    out += '{';
    number_member(out, "size", solver.n());
    out += ", ";
    number_member(out, "k", solver.k());
    out += ", ";
    text_member(out, "win_mode", "at_least");
    out += "},\n";

    out += "  ";
    key(out, "root");
    out += '{';
    number_member(out, "value", summary.root.value);
    out += ", ";
    text_member(out, "outcome", value_name(summary.root.value));
    out += ", ";
    number_member(out, "distance_plies", summary.root.distance);
    out += "},\n";

    out += "  ";
    key(out, "search");
    out += '{';
    number_member(out, "ternary_state_capacity", solver.capacity());
    out += ", ";
    number_member(out, "computed_states", solver.computed_states());
    out += ", ";
    number_member(out, "cache_hits", solver.cache_hits());
    out += ", ";
    key(out, "elapsed_sec");
    out += fixed_six(summary.elapsed_sec);
    out += "},\n";

    out += "  ";
    key(out, "memo_value_counts");
    out += '{';
    number_member(out, "unknown", summary.counts.unknown);
    out += ", ";
    number_member(out, "loss", summary.counts.loss);
    out += ", ";
    number_member(out, "draw", summary.counts.draw);
    out += ", ";
    number_member(out, "win", summary.counts.win);
    out += "},\n";

    out += "  ";
    text_member(out, "distance_policy",
                "shortest win, shortest draw, longest forced loss under the stored minimax "
                "recursion");
    out += ",\n";

    out += "  ";
    key(out, "first_moves");
    out += "[\n";
    const int32_t n = solver.n();
    for (size_t i = 0; i < summary.first_moves.size(); ++i) {
        const FirstMove& move = summary.first_moves[i];
        out += "    {";
        number_member(out, "index", move.cell);
        out += ", ";
        // Cells are numbered row by row: on a 4x4 board cell 6 is row 1, column 2. The Solver
        // constructor refuses n below 1, so the divisor is not zero.
        number_member(out, "row", move.cell / n);
        out += ", ";
        number_member(out, "col", move.cell % n);
        out += ", ";
        number_member(out, "value", move.value);
        out += ", ";
        text_member(out, "outcome", value_name(move.value));
        out += ", ";
        number_member(out, "distance_plies", move.distance);
        out += '}';
        // JSON allows no comma after the last element.
        if (i + 1 < summary.first_moves.size()) out += ',';
        out += '\n';
    }
    out += "  ]\n";
    out += "}\n";
    return out;
}

}  // namespace kinrow
