// mbstore: inspects, merges and fills stores of proved positions (docs/store.md).
#include "cli.h"

int main(int argc, char** argv) {
    return runMbstore(argc, argv);
}
