/*
 * Hands the command line to raceJobMain and exits with its status.
 */
#include "race_job.h"

int main(int argc, char** argv) {
    return raceJobMain(argc, argv);
}
