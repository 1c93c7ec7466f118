/*
 * Turns the JSON lines printed by the prover, the portfolio, the checker and the split driver into
 * structs, and refuses a line whose parts do not fit together. The readers share one path:
 * readFlatObject splits a line into members, checkFields holds them against a table of names and
 * kinds, and cross-checks compare them with the board and with each other. checkFields has to come
 * first, because the later code dereferences findMember's result for required members without a
 * null test. Results are built in a local struct and copied to `out` as the last step, so a failed
 * read leaves `out` as it was and puts the reason in `error`.
 */
#include "runreport.h"

#include <vector>

#include "cells.h"
#include "flatjson.h"
#include "report_fields.h"

namespace {

using Kind = JsonValue::Kind;

// One row of a table for checkFields: a member a line may have, and whether it must.
struct Field {
    // Borrowed, not copied: the text has to outlive the table, as string literals and the names in
    // report::FIELDS do.
    const char* name;
    Kind kind;  // Number also takes an integer
    bool required;
};

// Every member is one of `fields`, of its kind, and every required one is there.
bool checkFields(const std::vector<JsonMember>& members, const std::vector<Field>& fields,
                 bool othersAllowed, std::string& error) {
    // Members are judged in the order of the text and missing ones are looked for only afterwards,
    // so a line with both faults is reported by its first bad member.
    for (const JsonMember& m : members) {
        const Field* field = nullptr;
        for (const Field& f : fields) {
            if (m.name == f.name) field = &f;
        }
        if (!field) {
            // With `othersAllowed` an unknown member passes whatever its kind, which lets a writer
            // add members without breaking this reader.
            if (othersAllowed) continue;
            error = "unknown member \"" + m.name + "\" at offset " + std::to_string(m.value.offset);
            return false;
        }
        // A number written without a fraction arrives as an Integer, so "seconds":0 has to pass
        // where a Number is wanted. The reverse is refused: "calls":1.5 is no Integer.
        const bool fits = m.value.kind == field->kind ||
                          (field->kind == Kind::Number && m.value.kind == Kind::Integer);
        if (!fits) {
            const char* want = field->kind == Kind::Integer   ? "an integer"
                               : field->kind == Kind::Number  ? "a number"
                               : field->kind == Kind::Boolean ? "true or false"
                                                              : "a string";
            error = "member \"" + m.name + "\": expected " + want + " at offset " +
                    std::to_string(m.value.offset);
            return false;
        }
    }
    // The second pass catches what the first cannot see, a required member that is absent. After
    // it, findMember on a required name cannot give null.
    for (const Field& f : fields) {
        if (f.required && !findMember(members, f.name)) {
            error = "member \"" + std::string(f.name) + "\" missing";
            return false;
        }
    }
    return true;
}

// The verdict and counters every report has: the members of mbsearch's report (its
// table in report_fields.h) after the start.
const std::vector<Field>& counterFields() {
    // Built once, on first use, from the table in report_fields.h. A counter added there becomes
    // required in the reports read here, so reports written without it are refused from then on.
    static const std::vector<Field> fields = [] {
        std::vector<Field> v;
        for (const report::Field& f : report::FIELDS) {
            const std::string name = f.name;
            // The start is left out because reportFrom lists "f" and "g" itself, as optional: a
            // report may give its start by "board", "k" and "position" instead.
            if (name == "f" || name == "g") continue;
            // Whatever is neither integer nor boolean in the table is taken as a Number, the kind
            // that accepts both spellings of a numeric value.
            const Kind kind = f.type == report::Type::integer   ? Kind::Integer
                              : f.type == report::Type::boolean ? Kind::Boolean
                                                                : Kind::Number;
            v.push_back({f.name, kind, true});
        }
        return v;
    }();
    return fields;
}

// Takes `start` by value, so the caller's list is moved or copied in and then extended; the shared
// counter table itself stays unchanged.
std::vector<Field> withCounters(std::vector<Field> start) {
    start.insert(start.end(), counterFields().begin(), counterFields().end());
    return start;
}

// Reads the one line at `pos` (a report line must end the text or be followed by the
// lines the caller expects).
bool sameBoard(const std::string& name, std::int64_t k, const board::Geometry& g) {
    // True when both the board's name and k agree with `g`; the same name with another k is a
    // different game. `k` comes in at 64 bits, as read, so a huge value is not cut down to one
    // that happens to match.
    return name == g.name() && k == g.k;
}

// Refuses a negative value in the numeric members, unknown ones included where the caller let them
// through. Four names are exempt: "g" and "answer" use -1 for none, while "f" and "k" are tested
// by the callers that read them, with a message of their own. `number` is read for integers too,
// so it must be filled for both kinds.
bool nonNegative(const std::vector<JsonMember>& members, std::string& error) {
    for (const JsonMember& m : members) {
        if ((m.value.kind == Kind::Integer || m.value.kind == Kind::Number) && m.name != "f" &&
            m.name != "g" && m.name != "k" && m.name != "answer" && m.value.number < 0) {
            error = "member \"" + m.name + "\" is negative";
            return false;
        }
    }
    return true;
}

// Breaker's answer as the prover names it: a cell's own name on the board (and, where
// `number` is given, that cell's number), an empty cell, after a proved Breaker
// win from a start where Breaker is to move (the only runs that have an answer to name).
bool namedAnswer(const std::string& name, const std::int64_t* number, const board::Geometry& g,
                 RunReport& r, std::string& error) {
    // A name longer than 8 characters is not handed to parseCell at all and counts as no cell. The
    // name must also come back unchanged from cellName, so a second spelling that parseCell might
    // accept for the same cell is refused.
    std::string why;
    const int cell = name.size() <= 8 ? board::parseCell(g, name, why) : -1;
    if (cell < 0 || board::cellName(g, cell) != name) {
        error = "member \"answer\": not the name of a cell of " + g.name();
        return false;
    }
    // The number is a cross-check on the name: on 7x7 "d5" goes with 31, so
    // {"answer":"d5","cell":30} is refused. Callers whose line has no number pass null.
    if (number != nullptr && *number != cell) {
        error = "member \"cell\": " + std::to_string(*number) + " is not cell " + name;
        return false;
    }
    // This reads r.breaker, r.g and r.f, so the caller must have filled all three before the call.
    // With the defaults of a fresh RunReport, breaker is false and a good name would be refused.
    if (!r.breaker || r.g != -1 || cell == r.f) {
        error =
            "member \"answer\": a run names Breaker's answer only where it proved Breaker's win "
            "with Breaker to move, on an empty cell";
        return false;
    }
    r.answer = cell;
    return true;
}

// Checks one report object and fills `out` from it. The steps are ordered: the kinds, then the
// start, then the counters, and the named answer last, since namedAnswer depends on the verdict
// and the start.
bool reportFrom(const std::vector<JsonMember>& members, const board::Geometry& g, RunReport& out,
                std::string& error) {
    RunReport r;
    // The start: "f" and "g", or "board", "k" and "position", or all five (then they
    // must agree). Without its board a report is of 7x7 with k = 5.
    if (!checkFields(members,
                     withCounters({{"board", Kind::String, false},
                                   {"k", Kind::Integer, false},
                                   {"position", Kind::String, false},
                                   {"f", Kind::Integer, false},
                                   {"g", Kind::Integer, false},
                                   {"answer", Kind::String, false},
                                   {"version", Kind::String, false}}),
                     false, error)) {
        return false;
    }
    const JsonValue* name = findMember(members, "board");
    const JsonValue* k = findMember(members, "k");
    const JsonValue* position = findMember(members, "position");
    const JsonValue* f = findMember(members, "f");
    // Despite its name this is the member "g", Breaker's answer within the start; the member
    // "answer", the winning move the prover names, is read near the end.
    const JsonValue* answer = findMember(members, "g");
    // "f" and "g" come as a pair, "board", "k" and "position" as a trio, and at least one of the
    // two groups must be there. So f with g passes, board with k but no position does not. From
    // here on a non-null `f` implies `answer`, and a non-null `name` implies `k` and `position`.
    if ((f != nullptr) != (answer != nullptr) || (name != nullptr) != (k != nullptr) ||
        (name != nullptr) != (position != nullptr) || (!f && !name)) {
        error =
            "the start is given neither as \"f\" and \"g\" nor as \"board\", \"k\" and "
            "\"position\"";
        return false;
    }
    if (name && !sameBoard(name->text, k->integer, g)) {
        error = "the run is on " + name->text + " with k = " + std::to_string(k->integer) +
                ", not on " + g.name() + " with k = " + std::to_string(g.k);
        return false;
    }
    if (!name && !sameBoard("7x7", 5, g)) {
        error = "a report without its board is a run on 7x7 with k = 5, not on " + g.name() +
                " with k = " + std::to_string(g.k);
        return false;
    }
    if (f) {
        // The range is settled while the values are still 64 bits wide, so the casts to int below
        // cannot change them. With f = 24, g may be -1 or a cell number other than 24.
        if (f->integer < 0 || f->integer >= g.cells()) {
            error = "member \"f\": " + std::to_string(f->integer) + " is not a cell of the board";
            return false;
        }
        if (answer->integer < -1 || answer->integer >= g.cells() || answer->integer == f->integer) {
            error = "member \"g\": " + std::to_string(answer->integer) +
                    " is neither -1 (no answer) nor a cell of the board other than f";
            return false;
        }
        r.f = static_cast<int>(f->integer);
        r.g = static_cast<int>(answer->integer);
    }
    if (position) {
        board::Position p;
        std::string why;
        if (!board::parsePosition(g, position->text, p, why)) {
            error = "member \"position\": " + why;
            return false;
        }
        const int makers = bits::memberCount(p.maker);
        const int breakers = bits::memberCount(p.breaker);
        // Maker has one cell and Breaker none or one, and the side to move must follow from that.
        // "maker=b2 breaker= tomove=breaker" has counts 1 and 0 with Breaker to move, so it passes
        // and gives g = -1; with one Breaker cell it must be Maker's turn.
        if (makers != 1 || breakers > 1 || p.breakerToMove != (breakers == 0)) {
            error = "member \"position\": \"" + position->text +
                    "\" is not a start of Maker's first cell (and Breaker's answer)";
            return false;
        }
        const int pf = bits::lowestMember(p.maker);
        const int pg = breakers ? bits::lowestMember(p.breaker) : -1;
        // Where both forms of the start are given, r.f and r.g already hold the numeric one, and
        // the position has to name the same two cells.
        if (f && (pf != r.f || pg != r.g)) {
            error = "member \"position\": \"" + position->text +
                    "\" is not the start f = " + std::to_string(r.f) +
                    ", g = " + std::to_string(r.g);
            return false;
        }
        r.f = pf;
        r.g = pg;
    }
    if (!nonNegative(members, error)) return false;
    r.breaker = findMember(members, "breaker")->boolean;
    r.timedout = findMember(members, "timedout")->boolean;
    // Runs in parallel with `names` below: entry i of one is the target for entry i of the other.
    // A new counter has to go into both at the same place, and the loop's 9 has to grow with them.
    // Its name must also be in the table behind counterFields, or findMember may return null here.
    std::int64_t* counters[] = {&r.calls,       &r.tt,        &r.nodes,
                                &r.pairCalls,   &r.pairFound, &r.potentialTerms,
                                &r.reducePairs, &r.domPrunes, &r.rzSkips};
    const char* names[] = {"calls",          "tt",          "nodes",     "pairCalls", "pairFound",
                           "potentialTerms", "reducePairs", "domPrunes", "rzSkips"};
    for (int i = 0; i < 9; ++i) *counters[i] = findMember(members, names[i])->integer;
    r.seconds = findMember(members, "seconds")->number;
    if (const JsonValue* v = findMember(members, "version")) r.version = v->text;
    if (const JsonValue* a = findMember(members, "answer")) {
        // No number to compare, as this shape gives the name alone. The call comes after r.f, r.g
        // and r.breaker are set because it tests them.
        if (!namedAnswer(a->text, nullptr, g, r, error)) return false;
    }
    out = r;
    return true;
}

// The line after a report of the first shape that names Breaker's answer:
// {"answer":NAME,"cell":N,"version":V}, all three and nothing else, agreeing.
bool answerLine(const std::vector<JsonMember>& members, const board::Geometry& g, RunReport& r,
                std::string& error) {
    // Nothing optional and nothing unknown: unlike the report's own members, all three are
    // required here.
    static const std::vector<Field> fields = {{"answer", Kind::String, true},
                                              {"cell", Kind::Integer, true},
                                              {"version", Kind::String, true}};
    if (!checkFields(members, fields, false, error)) {
        error = "the answer's line: " + error;
        return false;
    }
    // "answer" is an optional member of the report itself, so a report may have set r.answer
    // already; a second name is refused even if it is the same cell.
    if (r.answer >= 0) {
        error = "the answer's line follows a report that names its answer already";
        return false;
    }
    if (!namedAnswer(findMember(members, "answer")->text, &findMember(members, "cell")->integer, g,
                     r, error)) {
        error = "the answer's line: " + error;
        return false;
    }
    // Replaces a version the report itself may have given.
    r.version = findMember(members, "version")->text;
    return true;
}

bool atEnd(const std::string& text, std::size_t pos, std::string& error) {
    // A single character left over is enough to refuse the text, so two reports run together do
    // not pass as one.
    if (pos == text.size()) return true;
    error = "text after the report line at offset " + std::to_string(pos);
    return false;
}

// A report line and, after one of the first shape (no "board"), the line naming its
// answer if there is one; the text ends there.
bool reportLines(const std::string& text, std::size_t& pos, const board::Geometry& g,
                 RunReport& out, std::string& error) {
    std::vector<JsonMember> members;
    if (!readFlatObject(text, pos, members, error)) return false;
    RunReport r;
    if (!reportFrom(members, g, r, error)) return false;
    // Only a report without "board" can be followed by an answer's line. `pos` is passed by
    // reference and moves with the reading, which is why it is saved before the look ahead.
    if (pos < text.size() && !findMember(members, "board")) {
        const std::size_t at = pos;
        std::vector<JsonMember> next;
        if (!readFlatObject(text, pos, next, error)) return false;
        // An answer's line has "answer" but no "breaker". A portfolio's line has both, so it is
        // put back by resetting `pos`. A next line that is not a readable object fails the whole
        // read instead of being put back.
        if (!findMember(next, "answer") || findMember(next, "breaker")) {
            pos = at;  // another kind of line: the caller's to read
        } else if (!answerLine(next, g, r, error)) {
            return false;
        }
    }
    out = r;
    return true;
}

}  // namespace

bool parseRunReport(const std::string& text, const board::Geometry& g, RunReport& out,
                    std::string& error) {
    std::size_t pos = 0;
    RunReport r;
    // A following line that reportLines put back is still unread at this point, so atEnd refuses
    // it: this reader takes a report and at most its answer's line.
    if (!reportLines(text, pos, g, r, error) || !atEnd(text, pos, error)) return false;
    out = r;
    return true;
}

bool parseRunReport(const std::string& text, RunReport& out, std::string& error) {
    RunReport r;
    if (!parseRunReport(text, board::standard7x7(), r, error)) return false;
    // The general reader also accepts runs that start with Breaker's answer placed, such as f = 24
    // with g = 31; this overload refuses them.
    if (r.g != -1) {
        error =
            "member \"g\": " + std::to_string(r.g) + ", but a run on a first cell alone reports -1";
        return false;
    }
    out = r;
    return true;
}

// Reads one or two lines. `haveRun` is set as soon as the first line is parsed and `run` once its
// report is accepted, so both may have changed when a later check returns false; only `out` waits
// for full success.
bool parsePortfolio(const std::string& text, const board::Geometry& g, RunReport& run,
                    bool& haveRun, PortfolioReport& out, std::string& error) {
    std::size_t pos = 0;
    std::vector<JsonMember> members;
    if (!readFlatObject(text, pos, members, error)) return false;
    // The first line tells the two forms apart: if it has no "portfolio" member it must be the
    // winning run's report, and the portfolio's line is expected next.
    haveRun = !findMember(members, "portfolio");
    if (haveRun) {
        if (!reportFrom(members, g, run, error)) return false;
        if (!readFlatObject(text, pos, members, error)) return false;
    }
    if (!atEnd(text, pos, error)) return false;
    static const std::vector<Field> fields = {
        {"portfolio", Kind::Boolean, true}, {"breaker", Kind::Boolean, true},
        {"timedout", Kind::Boolean, true},  {"answer", Kind::Integer, true},
        {"name", Kind::String, false},      {"answers", Kind::Integer, true},
        {"refuted", Kind::Integer, false},  {"rounds", Kind::Integer, true},
        {"runs", Kind::Integer, true},      {"calls", Kind::Integer, true},
        {"threads", Kind::Integer, false},  {"seconds", Kind::Number, true},
    };
    if (!checkFields(members, fields, false, error) || !nonNegative(members, error)) {
        error = "the portfolio's line: " + error;
        return false;
    }
    PortfolioReport p;
    p.breaker = findMember(members, "breaker")->boolean;
    p.timedout = findMember(members, "timedout")->boolean;
    // Held at 64 bits until its range is tested below, then narrowed to int.
    const std::int64_t answer = findMember(members, "answer")->integer;
    p.answers = findMember(members, "answers")->integer;
    if (const JsonValue* v = findMember(members, "refuted")) p.refuted = v->integer;
    p.rounds = findMember(members, "rounds")->integer;
    p.runs = findMember(members, "runs")->integer;
    p.calls = findMember(members, "calls")->integer;
    p.seconds = findMember(members, "seconds")->number;
    if (!findMember(members, "portfolio")->boolean || answer < -1 || answer >= g.cells()) {
        error = "the portfolio's line: not a portfolio's result on " + g.name();
        return false;
    }
    p.answer = static_cast<int>(answer);
    // Three statements have to agree: the portfolio says Breaker won, it names an answer, and a
    // run that Breaker won stands before it. That run must also have started from the named
    // answer: "answer":25 needs a run with g = 25. Without a win the answer is -1 and a preceding
    // run, if there is one, must not be a Breaker win.
    if (p.breaker != (p.answer >= 0) || p.breaker != (haveRun && run.breaker) ||
        (haveRun && p.breaker && run.g != p.answer)) {
        error = "the portfolio's line does not match its winning run";
        return false;
    }
    out = p;
    return true;
}

bool parseCheckLine(const std::string& text, const board::Geometry& g, CheckLine& out,
                    std::string& error) {
    std::size_t pos = 0;
    std::vector<JsonMember> members;
    if (!readFlatObject(text, pos, members, error) || !atEnd(text, pos, error)) return false;
    // A refusal names the node and the rule besides; only the members read here are fixed.
    static const std::vector<Field> fields = {
        {"valid", Kind::Boolean, true},  {"nodes", Kind::Integer, false},
        {"f", Kind::Integer, false},     {"g", Kind::Integer, false},
        {"board", Kind::String, false},  {"k", Kind::Integer, false},
        {"winner", Kind::String, false},
    };
    // Unknown members pass here, but the seven listed must still have the right kind when present.
    if (!checkFields(members, fields, true, error)) return false;
    CheckLine c;
    c.valid = findMember(members, "valid")->boolean;
    // Without "winner" makerWins keeps its default, false, so the proof counts as one of Breaker's
    // win.
    if (const JsonValue* w = findMember(members, "winner")) {
        if (w->text != "maker" && w->text != "breaker") {
            error = "member \"winner\": \"" + w->text + "\" is neither maker nor breaker";
            return false;
        }
        c.makerWins = w->text == "maker";
    }
    if (const JsonValue* v = findMember(members, "nodes")) c.nodes = v->integer;
    const JsonValue* f = findMember(members, "f");
    const JsonValue* answer = findMember(members, "g");
    // Only an accepted proof must name its start. For a refused one f and g may be absent and then
    // stay at -1.
    if (c.valid && (!f || !answer)) {
        error = "an accepted proof's line names no start (\"f\" and \"g\")";
        return false;
    }
    if (f) c.f = f->integer;
    if (answer) c.g = answer->integer;
    const JsonValue* name = findMember(members, "board");
    const JsonValue* k = findMember(members, "k");
    if ((name != nullptr) != (k != nullptr)) {
        error = "the line names a board without its k, or k without a board";
        return false;
    }
    // Naming the board is optional, but it decides what is compared: a named board must be `g`, an
    // unnamed one stands for 7x7 with k = 5. namesBoard tells the caller which case it was.
    if (name) {
        if (!sameBoard(name->text, k->integer, g)) {
            error = "the proof is of " + name->text + " with k = " + std::to_string(k->integer) +
                    ", not of " + g.name() + " with k = " + std::to_string(g.k);
            return false;
        }
        c.namesBoard = true;
    } else if (!sameBoard("7x7", 5, g)) {
        error = "the line names no board, so its proof is of 7x7 with k = 5, not of " + g.name();
        return false;
    }
    out = c;
    return true;
}

// Serves parseSplitSummary as well, which recognises a status by comparing it with these words.
// Changing a word here changes which summaries can be read, and a new status needs a case here and
// a place in that function's list.
const char* splitStatusName(SplitSummary::Status s) {
    switch (s) {
        case SplitSummary::Status::Proved:
            return "proved";
        case SplitSummary::Status::Refuted:
            return "refuted";
        case SplitSummary::Status::Failed:
            return "failed";
        case SplitSummary::Status::Open:
            return "open";
    }
    return "?";
}

// The table settles the kinds; the code after it settles which optional members belong to which
// status. "status" is therefore read before the proof's members, the frontier, the winner and the
// answer are judged.
bool parseSplitSummary(const std::string& text, const board::Geometry& g, SplitSummary& out,
                       std::string& error) {
    std::size_t pos = 0;
    std::vector<JsonMember> members;
    if (!readFlatObject(text, pos, members, error) || !atEnd(text, pos, error)) return false;
    static const std::vector<Field> common = {
        {"board", Kind::String, true},        {"k", Kind::Integer, true},
        {"start", Kind::String, true},        {"status", Kind::String, true},
        {"checked", Kind::Boolean, false},    {"proofNodes", Kind::Integer, false},
        {"proofBytes", Kind::Integer, false}, {"checkSeconds", Kind::Number, false},
        {"frontier", Kind::Integer, false},   {"depth", Kind::Integer, true},
        {"jobs", Kind::Integer, true},        {"ran", Kind::Integer, true},
        {"provedJobs", Kind::Integer, true},  {"cut", Kind::Integer, true},
        {"refuted", Kind::Integer, true},     {"calls", Kind::Integer, true},
        {"jobSeconds", Kind::Number, true},   {"cpu", Kind::Number, true},
        {"peakKB", Kind::Integer, true},      {"wall", Kind::Number, true},
        {"unchecked", Kind::String, false},   {"failedJobs", Kind::Integer, false},
        {"answer", Kind::String, false},      {"winner", Kind::String, false},
        {"version", Kind::String, false},     {"command", Kind::String, false},
    };
    // The sign test covers members this reader does not know too, so a negative number in an extra
    // member also refuses the summary. The job counts further down rely on this test.
    if (!checkFields(members, common, true, error) || !nonNegative(members, error)) return false;
    const JsonValue* name = findMember(members, "board");
    const JsonValue* k = findMember(members, "k");
    if (!sameBoard(name->text, k->integer, g)) {
        error = "the split is on " + name->text + " with k = " + std::to_string(k->integer) +
                ", not on " + g.name() + " with k = " + std::to_string(g.k);
        return false;
    }
    SplitSummary s;
    const std::string start = findMember(members, "start")->text;
    board::Position p;
    std::string why;
    if (!board::parsePosition(g, start, p, why)) {
        error = "member \"start\": " + why;
        return false;
    }
    // Stricter than reportFrom: a split starts from Maker's first cell with Breaker to move, so a
    // Breaker cell on the board is refused. "maker=d4 breaker= tomove=breaker" passes and gives f
    // = 24 on 7x7.
    if (bits::memberCount(p.maker) != 1 || p.breaker != 0 || !p.breakerToMove) {
        error = "member \"start\": \"" + start + "\" is not a first cell of Maker alone";
        return false;
    }
    s.f = bits::lowestMember(p.maker);
    const std::string status = findMember(members, "status")->text;
    bool known = false;
    for (auto v : {SplitSummary::Status::Proved, SplitSummary::Status::Refuted,
                   SplitSummary::Status::Failed, SplitSummary::Status::Open}) {
        if (status == splitStatusName(v)) {
            s.status = v;
            known = true;
        }
    }
    if (!known) {
        error = "member \"status\": \"" + status + "\" is none of proved, refuted, failed, open";
        return false;
    }
    const bool proved = s.status == SplitSummary::Status::Proved;
    // A split that proved Maker's win names the winner; one that proved Breaker's, as
    // earlier versions wrote it, need not.
    if (const JsonValue* w = findMember(members, "winner")) {
        if (w->text != "maker" && w->text != "breaker") {
            error = "member \"winner\": \"" + w->text + "\" is neither maker nor breaker";
            return false;
        }
        if (!proved) {
            error = "member \"winner\" in a split not proved";
            return false;
        }
        s.makerWins = w->text == "maker";
    }
    // These three must be present in a proved split and absent from one that is not, so one
    // comparison covers both faults. "checkSeconds" is not held to this; its kind and sign are
    // checked, but it is not read.
    for (const char* member : {"checked", "proofNodes", "proofBytes"}) {
        if ((findMember(members, member) != nullptr) != proved) {
            error = std::string("member \"") + member + "\" " +
                    (proved ? "missing in a proved split" : "in a split not proved");
            return false;
        }
    }
    // The opposite tie: here equality is the fault, since the positions left exist only where the
    // split is not proved.
    if ((findMember(members, "frontier") != nullptr) == proved) {
        error = proved ? "member \"frontier\" in a proved split"
                       : "member \"frontier\" missing in a split not proved";
        return false;
    }
    // Both helpers dereference findMember's result at once, so they may be used only for names
    // that are required in the table or whose presence was established just above.
    auto integer = [&](const char* member) { return findMember(members, member)->integer; };
    auto number = [&](const char* member) { return findMember(members, member)->number; };
    if (proved) {
        s.checked = findMember(members, "checked")->boolean;
        if (const JsonValue* u = findMember(members, "unchecked")) {
            if (s.checked) {
                error = "member \"unchecked\" in a split whose proof was checked";
                return false;
            }
            // An empty s.unchecked means the member was absent, so an empty reason is replaced by
            // words to keep the two cases apart.
            s.unchecked = u->text.empty() ? "no reason given" : u->text;
        }
        s.proofNodes = integer("proofNodes");
        s.proofBytes = integer("proofBytes");
        if (const JsonValue* a = findMember(members, "answer")) {
            RunReport start;
            start.f = s.f;
            start.breaker = true;
            if (!namedAnswer(a->text, nullptr, g, start, error)) return false;
            s.answer = start.answer;
        }
        // s.makerWins was set from "winner" above. A Breaker move that wins cannot stand beside a
        // proof that Maker wins.
        if (s.makerWins && findMember(members, "answer")) {
            error = "member \"answer\" in a split that proved Maker's win";
            return false;
        }
    } else if (findMember(members, "answer")) {
        error = "member \"answer\" in a split not proved";
        return false;
    } else {
        s.frontier = integer("frontier");
    }
    s.depth = integer("depth");
    s.jobs = integer("jobs");
    s.ran = integer("ran");
    s.provedJobs = integer("provedJobs");
    s.cut = integer("cut");
    s.refuted = integer("refuted");
    s.calls = integer("calls");
    s.peakKB = integer("peakKB");
    s.jobSeconds = number("jobSeconds");
    s.cpu = number("cpu");
    s.wall = number("wall");
    if (const JsonValue* v = findMember(members, "version")) s.version = v->text;
    if (const JsonValue* c = findMember(members, "command")) s.command = c->text;
    // Compared without sums: the counts are read from outside and may be near the limit.
    if (s.provedJobs > s.jobs || s.cut > s.jobs - s.provedJobs ||
        s.refuted != s.jobs - s.provedJobs - s.cut || s.ran > s.jobs) {
        // Proved, cut and refuted jobs must make up all jobs: with 10 jobs, 6 proved and 3 cut,
        // refuted must be 1, and at most 10 ran. The conditions are tested left to right, so 10 -
        // 6 = 4 is known not to be negative before cut is held against it, and 4 - 3 before
        // refuted is.
        error = "the job counts disagree: " + std::to_string(s.provedJobs) + " proved, " +
                std::to_string(s.cut) + " cut and " + std::to_string(s.refuted) + " refuted of " +
                std::to_string(s.jobs) + " jobs, " + std::to_string(s.ran) + " of them run";
        return false;
    }
    out = s;
    return true;
}
