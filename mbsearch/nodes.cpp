/*
 * Spells each node kind as its enumerator, in string literals, so the returned views never dangle.
 */
#include "kind.h"

namespace engine {

std::string_view kindText(Kind k) {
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
    }
    // Reached only by a value outside the enumerators; with no default case, compilers can warn of
    // an unhandled kind.
    return "unknown";
}

}  // namespace engine
