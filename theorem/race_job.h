// One run of a race of Breaker's answers inside a GNU parallel that runs many races at
// once: mbtheorem-job FLAG STOPPED -- PROGRAM ARGS...
//
// The job runs PROGRAM as its child, with its standard streams, and ends as the child
// ends: with its status, or killed by the same signal. A child that ends with status 0
// (a proof) creates FLAG, the mark that its race is won. While the child runs the job
// looks for FLAG every few milliseconds; once another run of the race has created it,
// the job stops its child (SIGTERM), creates STOPPED and ends with status 0. A job that
// finds FLAG before it starts creates STOPPED and starts nothing.
//
// Only the job reaps its child, so the process it signals is always its own child (a
// finished child stays a zombie until the job reaps it): no other process can receive
// the stop, whatever the timing. A SIGTERM, SIGINT or SIGHUP that the job receives goes
// to the child as well.
#pragma once

// The job's main; returns the exit status (or does not return, ending by the child's
// signal).
int raceJobMain(int argc, const char* const* argv);
