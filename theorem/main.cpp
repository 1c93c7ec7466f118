#include "cli.h"

int main(int argc, char** argv) {
    return reportMain(argc, argv);
}
