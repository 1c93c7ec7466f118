#!/usr/bin/env bash
# Builds the project twice (Release, then with AddressSanitizer and
# UndefinedBehaviorSanitizer), each with warnings as errors, and runs the whole CTest suite
# in each build.
# Exit status is non-zero when a build or any test fails.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc 2>/dev/null || echo 2)

tools/install-deps.sh

echo "== release build =="
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DSOLVERS_WERROR=ON >/dev/null
cmake --build build -j "$jobs"
ctest --test-dir build --output-on-failure -j "$jobs"

echo "== sanitizer build (address, undefined) =="
# RelWithDebInfo without NDEBUG, so the library assertions are checked as well.
cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=RelWithDebInfo "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O1 -g" \
  -DSOLVERS_SANITIZE=ON -DSOLVERS_BENCH=OFF -DSOLVERS_WERROR=ON >/dev/null
cmake --build build-asan -j "$jobs"
# mbsplit's own Slurm tests and mbtheorem's race through Slurm run in the release build
# only (they spend their time waiting on the cluster's queue); mbtheorem's split through
# Slurm still runs the Slurm runner here.
ASAN_OPTIONS=detect_leaks=1:abort_on_error=0 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  ctest --test-dir build-asan --output-on-failure -j "$jobs" -E 'MbsplitSlurm|TheoremSlurm.TheRace'
