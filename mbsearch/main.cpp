/*
 * Passes the command line to runMain, whose result becomes the exit status.
 */
#include "cli.h"

int main(int argc, char** argv) {
    return engine::runMain(argc, argv);
}
