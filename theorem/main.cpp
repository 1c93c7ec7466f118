// mbtheorem-report (cli.h); `mbtheorem-report --parse-mbtheorem ARGS...` reads mbtheorem's
// command line for the script (theorem_options.h).
#include <cstring>

#include "cli.h"
#include "theorem_options.h"

int main(int argc, char** argv) {
    if (argc >= 2 && std::strcmp(argv[1], "--parse-mbtheorem") == 0) {
        return theorem_options::frontMain(argc - 1, argv + 1);
    }
    return reportMain(argc, argv);
}
