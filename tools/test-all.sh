#!/usr/bin/env bash
# Builds the project twice (Release, then with AddressSanitizer and
# UndefinedBehaviorSanitizer), each with warnings as errors, and runs the whole CTest suite
# in each.
# Exit status is non-zero when a build or any test fails.
#
# A new build folder is configured for Ninja where ninja is installed (make otherwise); a
# folder configured before keeps the generator it was made with. The sanitizer build is
# compiled with clang++ where it is installed (it compiles the sanitized search engine in
# about half of g++'s time), else with the default compiler; SANITIZE_CXX=COMPILER chooses
# another for a new build-asan. The release build stays the default compiler's.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc 2>/dev/null || echo 2)
# Tests at once: one more than the cores, since several tests spend most of their time
# waiting on a Slurm queue or on GNU parallel and would leave a core idle.
tests=$((jobs + 1))

tools/install-deps.sh

# The generator option for build folder $1: Ninja for a new folder where ninja is
# installed, nothing otherwise (CMake keeps a configured folder's generator).
generator() {
    if [[ ! -f $1/CMakeCache.txt ]] && command -v ninja >/dev/null 2>&1; then
        echo "-GNinja"
    fi
}

echo "== release build =="
# Through ccache where CI gives a compiler cache of its run (CCACHE_DIR): the README's
# build in a clean copy (tools/readme-check.sh) compiled the same sources with these flags.
cache=()
if [[ ! -f build/CMakeCache.txt && -n ${CCACHE_DIR:-} ]] && command -v ccache >/dev/null 2>&1; then
    cache=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi
cmake -S . -B build $(generator build) "${cache[@]}" -DCMAKE_BUILD_TYPE=Release -DSOLVERS_WERROR=ON >/dev/null
cmake --build build -j "$jobs"
ctest --test-dir build --output-on-failure -j "$tests"

echo "== sanitizer build (address, undefined) =="
sanitize_cxx=()
if [[ ! -f build-asan/CMakeCache.txt ]]; then
    cxx=${SANITIZE_CXX:-}
    if [[ -z $cxx ]] && command -v clang++ >/dev/null 2>&1; then cxx=clang++; fi
    if [[ -n $cxx ]]; then sanitize_cxx=("-DCMAKE_CXX_COMPILER=$cxx"); fi
fi
# RelWithDebInfo without NDEBUG, so the library assertions are checked as well. The debug
# information is the line tables only (-g1): the sanitizers' reports still name every
# frame's function, file and line, and the build takes about a tenth less time than with -g.
cmake -S . -B build-asan $(generator build-asan) "${sanitize_cxx[@]}" \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O1 -g1" \
  -DSOLVERS_SANITIZE=ON -DSOLVERS_BENCH=OFF -DSOLVERS_WERROR=ON >/dev/null
cmake --build build-asan -j "$jobs"
# mbsplit's own Slurm tests and mbtheorem's race through Slurm run in the release build
# only (they spend their time waiting on the cluster's queue); mbtheorem's split through
# Slurm still runs the Slurm runner here.
ASAN_OPTIONS=detect_leaks=1:abort_on_error=0 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  ctest --test-dir build-asan --output-on-failure -j "$tests" -E 'MbsplitSlurm|TheoremSlurm.TheRace'
