#include "load.h"

#include "check.h"

namespace view {

bool loadProof(const std::string& path, LoadedProof& out, Refusal& refusal) {
    std::string message;
    const CheckResult r = checkFile(path, out.file, message);
    if (r.verdict == Verdict::valid) return true;
    // mbcheck's line whole: its writer too, where the file names one.
    refusal = {exitStatus(r), resultJson(r, true), message};
    return false;
}

}  // namespace view
