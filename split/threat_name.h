// The name of a job's threat search as mbsplit hands it to its jobs: "threat" (the
// complete search of Maker's wins) or "threat:Q:D" (the threat-space search with Q quiet
// moves and D Maker moves after them), so that a job's recorded search names its bounds.
#pragma once

#include <string>

namespace split {

// True when `search` names a threat search; sets quiet (-1: the complete search) and
// depth. Q and D are at most three digits each; anything else is not such a name.
inline bool parseThreatSearch(const std::string& search, int& quiet, int& depth) {
    quiet = -1;
    depth = 0;
    if (search == "threat") return true;
    if (search.rfind("threat:", 0) != 0) return false;
    const std::string rest = search.substr(7);
    const std::size_t colon = rest.find(':');
    if (colon == std::string::npos || colon == 0 || colon > 3 || colon + 1 == rest.size() ||
        rest.size() - colon - 1 > 3 || rest.find_first_not_of("0123456789:") != std::string::npos ||
        rest.find(':', colon + 1) != std::string::npos) {
        return false;
    }
    quiet = std::stoi(rest.substr(0, colon));
    depth = std::stoi(rest.substr(colon + 1));
    return true;
}

}  // namespace split
