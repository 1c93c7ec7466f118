// The kinds of proof-tree nodes.
#pragma once

#include <cstdint>
#include <string_view>

namespace engine {

enum class Kind : std::uint8_t {
    maker_win,
    all_blocked,
    pairing_terminal,
    potential_terminal,
    breaker_or,
    maker_and,
};

// The kind's text, as reports and proofs name it.
std::string_view kindText(Kind k);

inline bool isTerminal(Kind k) {
    return k != Kind::breaker_or && k != Kind::maker_and;
}

}  // namespace engine
