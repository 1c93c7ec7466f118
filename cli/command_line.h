// The command line every program of ours (all but mbsearch and kinrow) shares, read with
// CLI11: --help and -h print the usage on standard output, --version prints
// "PROGRAM VERSION", every option takes its value as --opt VALUE or --opt=VALUE, and a
// refusal says in the user's words what was wrong, after the program's name, with status 2.
//
// A program makes its CLI::App with makeApp, adds its options (their values as strings or
// checked by the validators below, so that no message of a conversion reaches the user),
// and reads the command line with read. --help and -h win over everything else on the
// line, a malformed rest included, and --version over everything but them.
#pragma once

#include <CLI/CLI.hpp>
#include <cstdint>
#include <string>
#include <vector>

namespace cli {

// An App for PROGRAM (its name as messages start with it) with --help, -h and --version.
// Words it does not know are kept for read to refuse in the user's words; an option given
// more than once is refused by read unless it is marked repeatable.
void setUp(CLI::App& app);

// Marks an option that may be given more than once (each value kept, in order).
CLI::Option* repeatable(CLI::Option* option);

enum class Outcome {
    ok,       // the options are read
    help,     // --help or -h: print the usage, nothing else
    version,  // --version: print the version, nothing else
    refused,  // `error` says what was wrong
};

// Reads argv. `positionals` receives the words that are not options (and every word after
// "--"), in order; without it such a word is refused. On a refusal `error` says why,
// without the program's name: an unknown option, an option without its value, a flag given
// a value, an option given twice, or a value its validator refused.
Outcome read(CLI::App& app, int argc, const char* const* argv, std::string& error,
             std::vector<std::string>* positionals = nullptr);

// "PROGRAM VERSION (git ...)\n", as --version prints it.
std::string versionLine(const std::string& program);

// Prints what read's outcome asks for and returns the status to end with, or -1 when the
// program goes on (Outcome::ok): the usage (`help`, or CLI11's own where it is empty) or the
// version on standard output with status 0 (2 when it cannot be written), a refusal on
// standard error as "PROGRAM: ERROR\n" followed by `hint` with status 2.
int conclude(const std::string& program, Outcome outcome, const std::string& error,
             const std::string& help, const std::string& hint);

// The whole of read and conclude for a program whose usage is CLI11's own: returns -1 to
// go on, or the status to end with.
int parse(CLI::App& app, int argc, const char* const* argv,
          std::vector<std::string>* positionals = nullptr);

// `text` as a terminal can show it: bytes outside printable ASCII as \xNN, and cut after
// `keep` bytes (the cut noted with the whole length).
std::string printable(const std::string& text, std::size_t keep = 300);

// Validators whose refusals name the value and what it should have been, as
// "'abc' is not a positive number of seconds" (read puts the option's name before them).
// A whole number written in decimal digits in lo..hi; `what` names it ("number of jobs").
CLI::Validator wholeNumber(std::int64_t lo, std::int64_t hi, const std::string& what);
// A number of seconds above 0 in decimal digits with at most one point (300, 0.5, .25).
CLI::Validator positiveSeconds();

}  // namespace cli
