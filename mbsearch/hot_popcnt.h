// HOT_POPCNT, the mark of the search's hot functions.
#pragma once

// Marks a hot function for a second copy compiled with the population-count instruction,
// chosen at load time where the processor has it; the default build stays portable to
// every x86-64 processor, and functions inlined into the copy use the instruction too.
// ThreadSanitizer builds go without: it instruments the load-time chooser, which runs
// before the sanitizer is set up.
#ifndef HOT_POPCNT
#if defined(__GNUC__) && !defined(__clang__) && defined(__x86_64__) && !defined(__POPCNT__) && \
    !defined(__SANITIZE_THREAD__)
#define HOT_POPCNT __attribute__((target_clones("popcnt", "default")))
#else
#define HOT_POPCNT
#endif
#endif
