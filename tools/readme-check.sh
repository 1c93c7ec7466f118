#!/usr/bin/env bash
# Runs the README's first code block (build and run the main job) as a new user would, in a
# clean copy of the checkout whose build cannot see any optional package (CLI11,
# GoogleTest, Google Benchmark, nlohmann-json, libzstd, LMDB): the block must build, run the
# main job to its proof, and the configure step must name the packages it left out. Also
# refuses an unbounded -j in the README's and the manuals' build commands.
#
#   tools/readme-check.sh [SCRATCH_DIR]     (default: a new temporary directory, removed after)
set -euo pipefail
cd "$(dirname "$0")/.."
source_dir=$PWD

fail() {
    echo "readme-check: $*" >&2
    exit 1
}

# cmake --build ... -j with no number starts as many compilers as there are targets.
if grep -nE 'cmake --build[^`]*-j($|`| +($|`|[^0-9"$ ]))' README.md docs/*.md; then
    fail "a build command above has -j without a number; give -j\"\$(nproc)\" or a number"
fi

# The first fenced block of the README is the build-and-run command.
block=$(awk '/^```/ { if (open) exit; open = 1; next } open' README.md)
[[ -n $block ]] || fail "README.md has no fenced code block"
[[ $block == *"cmake -S . -B build"* && $block == *mbsearch* ]] ||
    fail "README.md's first code block does not configure, build and run mbsearch: $block"

if (($# > 0)); then
    scratch=$1
    mkdir -p "$scratch"
else
    scratch=$(mktemp -d)
    trap 'rm -rf "$scratch"' EXIT
fi
copy=$scratch/checkout
rm -rf "$copy"
mkdir -p "$copy"
# The files a clone would have: the tracked ones where this is a git checkout, else every
# file but build trees.
if git -C "$source_dir" rev-parse --is-inside-work-tree >/dev/null 2>&1; then
    git -C "$source_dir" ls-files -z | (cd "$source_dir" && xargs -0 cp --parents -t "$copy")
else
    tar -C "$source_dir" --exclude='./build*' -cf - . | tar -C "$copy" -xf -
fi

start=$(date +%s)
# The copy's build starts from a cache that hides every optional package, as on a machine
# without them; the benchmarks are left out to keep the check short, and warnings are
# errors as in every build of CI. The README's block then configures that same build tree
# again and builds it.
# Where CI gives a compiler cache of its run (CCACHE_DIR, with CCACHE_BASEDIR above this
# copy and the checkout's build), the copy is built for Ninja through ccache, as
# tools/test-all.sh builds its release folder: their compile commands are then the same,
# relative to the base folder, and the release build takes the objects of this one.
cache=()
if [[ -n ${CCACHE_DIR:-} ]] && command -v ccache >/dev/null 2>&1 && command -v ninja >/dev/null 2>&1; then
    cache=(-GNinja -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi
cmake -S "$copy" -B "$copy/build" "${cache[@]}" -DSOLVERS_WERROR=ON \
    -DCMAKE_DISABLE_FIND_PACKAGE_CLI11=ON -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON \
    -DCMAKE_DISABLE_FIND_PACKAGE_benchmark=ON -DCMAKE_DISABLE_FIND_PACKAGE_nlohmann_json=ON \
    -DCMAKE_DISABLE_FIND_PACKAGE_zstd=ON -DCMAKE_DISABLE_FIND_PACKAGE_LMDB=ON \
    -DSOLVERS_BENCH=OFF >"$scratch/preconfigure.log" 2>&1 ||
    { cat "$scratch/preconfigure.log" >&2; fail "the clean copy did not configure"; }
grep -q "CLI11 not found: left out .*tools/install-deps.sh" "$scratch/preconfigure.log" ||
    { cat "$scratch/preconfigure.log" >&2; fail "no line names CLI11 and what it left out"; }

set +e
(cd "$copy" && bash -euo pipefail -c "$block") >"$scratch/stdout" 2>"$scratch/stderr"
status=$?
set -e
if ((status != 0)); then
    tail -n 40 "$scratch/stderr" >&2
    fail "README.md's first code block ended with status $status in a clean copy"
fi
report=$(tail -n 1 "$scratch/stdout")
[[ $report == '{"f":24,"g":-1,"breaker":true,"timedout":false,'* ]] ||
    fail "the main job did not print its proof line: $report"
echo "readme-check: the README's first block built and ran the main job without the optional packages in $(($(date +%s) - start)) s"
