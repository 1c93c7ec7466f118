#!/usr/bin/env bash
# Builds the fuzz targets with clang (libFuzzer, AddressSanitizer,
# UndefinedBehaviorSanitizer), apart from the main g++ build, and runs each in turn for the
# given number of seconds (default 60), printing the number of inputs it ran. The time is
# per target; the targets run side by side, as many at once as there are cores (each
# fuzzer uses one), so the five targets at 60 s take three minutes on two cores and one
# minute on five or more. CI runs 20 s each (.ci/run: a minute on two cores); a longer
# session is the same command with more seconds (fuzz/run.sh 3600).
#
#   fuzz/run.sh [seconds] [build-dir]      build-dir defaults to build-fuzz
#
# The targets: mbsearch's and kinrow's argument readers (inputs up to 4 KiB), mbcheck's
# proof reader and checker (up to 16 KiB), and mbtheorem-report's run-report reader.
# The seeds in fuzz/corpus/<target>/ are read but never written; the inputs a run adds
# are kept in <build-dir>/corpus/<target>/ and reused by the next run. A failing input
# is saved as <build-dir>/artifacts/<target>/crash-* and the script exits non-zero.
# Reproduce one with: <build-dir>/<target> <build-dir>/artifacts/<target>/crash-...
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${1:-60}
out=${2:-build-fuzz}
if ! [[ $seconds =~ ^[0-9]+$ ]] || ((seconds < 1)); then
    echo "fuzz/run.sh: the time per target must be a whole number of seconds, got '$seconds'" >&2
    exit 2
fi
cxx=${FUZZ_CXX:-clang++}
if ! command -v "$cxx" >/dev/null 2>&1; then
    echo "fuzz/run.sh: $cxx not found (Debian packages clang and libclang-rt-dev)" >&2
    exit 2
fi

echo "== building the fuzz targets in $out =="
# A new build folder is made for Ninja where ninja is installed; one made before keeps its
# generator.
generator=()
if [[ ! -f $out/CMakeCache.txt ]] && command -v ninja >/dev/null 2>&1; then generator=(-GNinja); fi
cmake -S fuzz -B "$out" "${generator[@]}" -DCMAKE_CXX_COMPILER="$cxx" >/dev/null
targets=(mbsearch_args_fuzz kinrow_args_fuzz proof_check_fuzz runreport_fuzz)
# The compact reader's target, where the build has libzstd.
if [ -f /usr/include/zstd.h ]; then targets+=(compact_body_fuzz); fi
cmake --build "$out" -j "$(nproc 2>/dev/null || echo 2)" --target "${targets[@]}"

run() {
    local target=$1 max_len=4096
    if [[ $target == proof_check_fuzz || $target == compact_body_fuzz ]]; then max_len=16384; fi
    local log="$out/$target.log"
    mkdir -p "$out/corpus/$target" "$out/artifacts/$target"
    echo "== fuzzing $target for ${seconds}s =="
    local status=0
    UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
        "$out/$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
        -max_len="$max_len" -use_value_profile=1 -print_final_stats=1 \
        -artifact_prefix="$out/artifacts/$target/" \
        "$out/corpus/$target" "fuzz/corpus/$target" >"$log" 2>&1 || status=$?
    grep -E '^(Done [0-9]+ runs|stat::number_of_executed_units)' "$log" || true
    if ((status != 0)); then
        tail -n 40 "$log"
        echo "fuzz/run.sh: $target failed (status $status); the input is in $out/artifacts/$target/" >&2
        return 1
    fi
}

# Runs the targets in batches of one per core; each run's report is printed when its
# batch ends, in the targets' order.
cores=$(nproc 2>/dev/null || echo 2)
failed=0
for ((first = 0; first < ${#targets[@]}; first += cores)); do
    batch=("${targets[@]:first:cores}")
    pids=()
    for target in "${batch[@]}"; do
        run "$target" >"$out/$target.report" 2>&1 &
        pids+=($!)
    done
    for i in "${!batch[@]}"; do
        wait "${pids[$i]}" || failed=1
        cat "$out/${batch[$i]}.report"
    done
done
exit "$failed"
