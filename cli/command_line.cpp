/*
 * Turns a program's argument list into filled CLI11 options, a list of plain words, or a refusal
 * worded for the user. setUp prepares the App before the program adds its own options. read then
 * splits off what follows "--", lets CLI11 parse the rest, and applies its own checks for flags
 * given a value, repeated options and unknown words. conclude turns read's outcome into output and
 * an exit status, and parse chains the two. The validators run inside CLI11's parse, so their
 * messages reach the user through inUserWords.
 */
#include "command_line.h"

#include <cstdio>
#include <cstdlib>

#include "version.h"

namespace cli {

namespace {

// The option's name as the user wrote it: the long one where it has one.
std::string nameOf(const CLI::Option& o) {
    const std::vector<std::string>& longs = o.get_lnames();
    if (!longs.empty()) return "--" + longs.front();
    const std::vector<std::string>& shorts = o.get_snames();
    if (!shorts.empty()) return "-" + shorts.front();
    return o.get_name();
}

// CLI11's refusal in the user's words. CLI11 starts a refusal about one option with the
// option's name and a colon.
std::string inUserWords(const CLI::ParseError& e) {
    const std::string what = e.what();
    const std::size_t colon = what.find(':');
    // Only a message that begins with a dash has an option name cut from it; any other leaves this
    // empty and skips the rewording below.
    const std::string option = what.rfind("-", 0) == 0 && colon != std::string::npos
                                   ? what.substr(0, colon)
                                   : std::string();
    if (!option.empty() && what.find("required") != std::string::npos &&
        what.find("missing") != std::string::npos) {
        return "option " + option + " needs a value";
    }
    const std::size_t excludes = what.find(" excludes ");
    if (e.get_name() == "ExcludesError" && excludes != std::string::npos) {
        // 10 is the length of " excludes ", so "--a excludes --b" becomes "--a and --b do not go
        // together".
        return what.substr(0, excludes) + " and " + what.substr(excludes + 10) +
               " do not go together";
    }
    return printable(what);
}

}  // namespace

void setUp(CLI::App& app) {
    app.set_help_flag("-h,--help", "print this text and end");
    app.add_flag("--version", "print the version and end");
    // Without this CLI11 throws on the first unknown word, and read could not collect positionals
    // from remaining().
    app.allow_extras();
    // Every option keeps its last value for CLI11; read refuses a second one itself, so
    // that the refusal is in the user's words.
    app.option_defaults()->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
}

CLI::Option* repeatable(CLI::Option* option) {
    return option->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
}

Outcome read(CLI::App& app, int argc, const char* const* argv, std::string& error,
             std::vector<std::string>* positionals) {
    // The words after the program's name, with every word after "--" kept apart: CLI11
    // reads "--" only where a positional option is declared.
    std::vector<std::string> words;
    std::vector<std::string> afterDashes;
    bool dashes = false;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (dashes) {
            afterDashes.push_back(a);
        } else if (a == "--") {
            // Only the first "--" is dropped; a later one is an ordinary word: "a -- -b --" gives
            // words {a} and afterDashes {-b, --}.
            dashes = true;
        } else {
            words.push_back(a);
        }
    }
    // Help first, wherever it stands: also where the rest is malformed.
    for (const std::string& w : words) {
        // Any word spelled this way counts, even one standing where an option's value would.
        if (w == "--help" || w == "-h") return Outcome::help;
    }
    // CLI11's vector overload of parse takes its words from the back, so they are handed over in
    // reverse.
    std::vector<std::string> reversed(words.rbegin(), words.rend());
    try {
        app.parse(reversed);
    } catch (const CLI::CallForHelp&) {
        return Outcome::help;
    } catch (const CLI::ParseError& e) {
        // The parse threw, so the raw words are searched instead of the option's count; this keeps
        // --version ahead of a refusal.
        for (const std::string& w : words) {
            if (w == "--version") return Outcome::version;
        }
        error = inUserWords(e);
        return Outcome::refused;
    }
    if (app.get_option("--version")->count() > 0) return Outcome::version;
    for (const CLI::Option* o : app.get_options()) {
        if (o->count() == 0 || o->get_multi_option_policy() == CLI::MultiOptionPolicy::TakeAll) {
            continue;
        }
        // This comes before the repeat check, so "--f=x --f" is refused for its value, not for
        // being given twice.
        if (o->get_expected_max() == 0) {
            // A flag: CLI11 records "true" where it was given without a value.
            for (const std::string& r : o->results()) {
                if (r != "true") {
                    error = "option " + nameOf(*o) + " takes no value";
                    return Outcome::refused;
                }
            }
        }
        // count() is the number of recorded values, which TakeLast does not reduce. An option
        // taking several values per use would therefore be refused here unless marked repeatable.
        if (o->count() > 1) {
            error = "option " + nameOf(*o) + " is given twice";
            return Outcome::refused;
        }
    }
    std::vector<std::string> rest = app.remaining();
    for (const std::string& w : rest) {
        // A lone "-" passes as a plain word, while "-5" is refused as an option unless it follows
        // "--".
        if (w.size() > 1 && w[0] == '-') {
            error = "unknown option \"" + printable(w, 60) + "\"";
            return Outcome::refused;
        }
        if (positionals == nullptr) {
            error = "unexpected argument \"" + printable(w, 60) + "\"";
            return Outcome::refused;
        }
        positionals->push_back(w);
    }
    // These words skip the dash test above and are appended last, which keeps the order of the
    // command line.
    if (!afterDashes.empty()) {
        if (positionals == nullptr) {
            error = "unexpected argument \"" + printable(afterDashes.front(), 60) + "\"";
            return Outcome::refused;
        }
        positionals->insert(positionals->end(), afterDashes.begin(), afterDashes.end());
    }
    return Outcome::ok;
}

std::string versionLine(const std::string& program) {
    return program + " " + toolset::VERSION_LONG + "\n";
}

int conclude(const std::string& program, Outcome outcome, const std::string& error,
             const std::string& help, const std::string& hint) {
    // -1 cannot be confused with an exit status, since the other paths return 0 or 2.
    if (outcome == Outcome::ok) return -1;
    if (outcome == Outcome::refused) {
        std::fprintf(stderr, "%s: %s\n%s", program.c_str(), error.c_str(), hint.c_str());
        return 2;
    }
    const std::string text = outcome == Outcome::help ? help : versionLine(program);
    const bool written = std::fwrite(text.data(), 1, text.size(), stdout) == text.size();
    // Output is buffered, so a write error may surface only at the flush; the flush stands first
    // so that it runs even after a short write.
    return std::fflush(stdout) == 0 && written ? 0 : 2;
}

int parse(CLI::App& app, int argc, const char* const* argv, std::vector<std::string>* positionals) {
    std::string error;
    const Outcome outcome = read(app, argc, argv, error, positionals);
    return conclude(app.get_name(), outcome, error, app.help(),
                    "(" + app.get_name() + " --help explains the options)\n");
}

std::string printable(const std::string& text, std::size_t keep) {
    static const char HEX[] = "0123456789abcdef";
    std::string out;
    for (std::size_t i = 0; i < text.size() && i < keep; ++i) {
        // The unsigned cast keeps bytes from 0x80 up from turning negative, which would break the
        // range test and the HEX index. Byte 0xe9 gives "\xe9": 0xe9 >> 4 is 14, 'e', and 0xe9 &
        // 15 is 9.
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if ((c < 0x20 && c != '\n') || c >= 0x7f) {
            out += "\\x";
            out += HEX[c >> 4];
            out += HEX[c & 15];
        } else {
            out += static_cast<char>(c);
        }
    }
    if (text.size() > keep) out += "... (" + std::to_string(text.size()) + " bytes)";
    return out;
}

CLI::Validator wholeNumber(std::int64_t lo, std::int64_t hi, const std::string& what) {
    return CLI::Validator(
        [lo, hi, what](std::string& text) {
            // Eighteen digits stay below the 64-bit limit of about 9.2e18, so strtoll cannot
            // overflow. Leading zeros count towards the eighteen, and a sign is refused.
            bool ok = !text.empty() && text.size() <= 18 &&
                      text.find_first_not_of("0123456789") == std::string::npos;
            if (ok) {
                const long long v = std::strtoll(text.c_str(), nullptr, 10);
                ok = v >= lo && v <= hi;
            }
            // An empty string tells CLI11 that the value is accepted; any other text is the
            // refusal.
            if (ok) return std::string();
            return "'" + printable(text, 60) + "' is not a " + what + " " + std::to_string(lo) +
                   ".." + std::to_string(hi);
        },
        what);
}

CLI::Validator positiveSeconds() {
    return CLI::Validator(
        [](std::string& text) {
            // Decimal digits with at most one point, not all zeros: 300, 0.5, .25 (no sign,
            // no exponent, no blanks), read alike by every program and by awk.
            const std::size_t point = text.find('.');
            const std::string whole = text.substr(0, point);
            const std::string part = point == std::string::npos ? "" : text.substr(point + 1);
            const auto digits = [](const std::string& s) {
                return s.find_first_not_of("0123456789") == std::string::npos;
            };
            // digits accepts an empty string, so a lone "." needs the test that one side is
            // filled. "1.2.3" splits into "1" and "2.3", whose point fails digits, and "0.0" fails
            // for want of a nonzero digit.
            if (text.size() <= 30 && digits(whole) && digits(part) &&
                (!whole.empty() || !part.empty()) &&
                text.find_first_of("123456789") != std::string::npos) {
                return std::string();
            }
            return "'" + printable(text, 60) + "' is not a positive number of seconds";
        },
        "SECONDS");
}

}  // namespace cli
