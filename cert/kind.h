// The kinds of proof nodes, as the search records them and a certificate states them.
#pragma once

#include <cstdint>
#include <string_view>

namespace cert {

enum class Kind : std::uint8_t {
    maker_win,
    all_blocked,
    pairing_terminal,
    potential_terminal,
    breaker_or,
    maker_and,
    // A proof that Maker wins: Maker owns a line, or completes one with the move.
    maker_line,
    // Breaker to move and two lines one cell short of Maker's, on different cells.
    maker_fork,
    // Maker's winning move.
    maker_move,
    // Breaker to move: every reply that Maker's win after a pass does not already cover.
    breaker_replies,
};

// The kind's text, as reports and proofs name it.
inline std::string_view kindText(Kind k) {
    switch (k) {
        case Kind::maker_win:
            return "maker_win";
        case Kind::all_blocked:
            return "all_blocked";
        case Kind::pairing_terminal:
            return "pairing_terminal";
        case Kind::potential_terminal:
            return "potential_terminal";
        case Kind::breaker_or:
            return "breaker_or";
        case Kind::maker_and:
            return "maker_and";
        case Kind::maker_line:
            return "maker_line";
        case Kind::maker_fork:
            return "maker_fork";
        case Kind::maker_move:
            return "maker_move";
        case Kind::breaker_replies:
            return "breaker_replies";
    }
    return "unknown";
}

inline bool isTerminal(Kind k) {
    return k != Kind::breaker_or && k != Kind::maker_and && k != Kind::maker_move &&
           k != Kind::breaker_replies;
}

}  // namespace cert
