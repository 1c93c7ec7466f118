#include "load.h"


#include "check.h"

namespace view {

bool loadProof(const std::string& path, LoadedProof& out, Refusal& refusal) {
    std::string message;
    const CheckResult r = checkFile(path, out.file, message);
    if (r.verdict == Verdict::valid) return true;
    refusal = {exitStatus(r), resultJson(r), message};
    return false;
}

}  // namespace view
