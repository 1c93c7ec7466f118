// A stand-in for ssh that runs the command on this machine, as a login through sshd would:
// GNU parallel reaches other machines through the program PARALLEL_SSH names. It skips
// ssh's options, notes the login it was given in `hosts-used` beside itself and, like sshd,
// sets SHELL for the login (GNU parallel's remote wrapper starts each run with it, and the
// environment a test runs in need not have it).
#pragma once

namespace test_support {

inline constexpr const char SSH_STAND_IN[] =
    "#!/bin/bash\n"
    "while [[ $# -gt 0 && $1 == -* ]]; do shift; done\n"
    "echo \"$1\" >>\"$(dirname \"$0\")/hosts-used\"\n"
    "shift\n"
    "[[ ${1-} == -- ]] && shift\n"
    "export SHELL=/bin/bash\n"
    "exec bash -c \"$*\"\n";

}  // namespace test_support
