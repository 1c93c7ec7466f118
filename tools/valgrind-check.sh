#!/usr/bin/env bash
# Runs the programs of a build under valgrind's memcheck on small workloads: proofs,
# runs cut by their time limit, refused arguments and failed output files. Fails when
# valgrind reports any error or a definite or indirect leak, or a run ends with another
# status than expected.
#
#   tools/valgrind-check.sh BUILD_DIR      (a build without sanitizers, e.g. Release)
set -uo pipefail

if (($# != 1)); then
    echo "usage: tools/valgrind-check.sh BUILD_DIR" >&2
    exit 2
fi
build=$1
mbsearch=$build/mbsearch/mbsearch
kinrow=$build/kinrow/kinrow
mbprove=$build/proof/mbprove
mbcheck=$build/proof/mbcheck
mbview=$build/view/mbview
for bin in "$mbsearch" "$kinrow" "$mbprove" "$mbcheck" "$mbview"; do
    if [[ ! -x $bin ]]; then
        echo "valgrind-check: $bin is missing; build $build first" >&2
        exit 2
    fi
    if ldd "$bin" 2>/dev/null | grep -q 'lib[at]san'; then
        echo "valgrind-check: $bin is a sanitizer build, which valgrind cannot run" >&2
        exit 2
    fi
done
if ! command -v valgrind >/dev/null 2>&1; then
    echo "valgrind-check: valgrind not found (Debian package valgrind)" >&2
    exit 2
fi

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

failures=0
count=0
# check STATUS PROGRAM ARGS...: one run under memcheck, which must end with STATUS;
# standard output goes to $stdout when that is set.
check() {
    local want=$1
    shift
    local log="$scratch/log"
    count=$((count + 1))
    valgrind --quiet --error-exitcode=99 --leak-check=full \
        --errors-for-leak-kinds=definite,indirect --log-file="$log" \
        "$@" >"${stdout:-$scratch/out}" 2>"$scratch/err"
    local got=$?
    local shown="${*:2}"
    if ((got == want)) && [[ ! -s $log ]]; then
        printf 'ok     %-8s %s (status %d)\n' "$(basename "$1")" "$shown" "$got"
        return
    fi
    failures=$((failures + 1))
    printf 'FAILED %-8s %s: status %d, expected %d\n' "$(basename "$1")" "$shown" "$got" "$want"
    cat "$log" "$scratch/err" | head -n 60
}

check 0 "$mbsearch" 24 300 31               # a proof with Breaker's answer given
check 0 "$mbsearch"                         # the whole proof from the centre
check 1 "$mbsearch" 24 0.5 0                # cut by the time limit mid-search
check 1 "$mbsearch" 24 -1                   # cut before the first call
check 2 "$mbsearch" abc                     # refused arguments
check 2 "$mbsearch" 24 1e999
check 2 "$mbsearch" 24 300 49
stdout=/dev/full check 4 "$mbsearch" 24 -1  # the report cannot be written

check 0 "$kinrow" --size 3 --k 3
check 0 "$kinrow" --size 2 --k 2 --json-out "$scratch/report.json"
check 0 "$kinrow" --size 1 --k 1
check 1 "$kinrow" --size 5                  # rules refused by the solver
check 1 "$kinrow" --size 2147483648
check 1 "$kinrow" --size 3 --k 4
check 2 "$kinrow" --size                    # options refused before any solver
check 2 "$kinrow" --size=3
check 1 "$kinrow" --size 2 --k 2 --json-out "$scratch/missing/report.json"
check 1 "$kinrow" --size 2 --k 2 --json-out /dev/full
stdout=/dev/full check 1 "$kinrow" --size 2 --k 2

check 0 "$mbprove" --cell 24 --answer 31 --out "$scratch/p.proof"   # a proof written, checked, shown
check 0 "$mbprove" --board 8x8 --k 6 --out "$scratch/p8.proof"      # two words per line set
check 0 "$mbprove" --cell 3 --answers --threads 2
check 0 "$mbprove" --cell 24 --answer 31 --search stream --memory 1 --out "$scratch/s.proof"
check 5 "$mbprove" --cell 24 --search stream --out "$scratch/s.proof" --spill "$scratch/missing"
check 0 "$mbcheck" "$scratch/p.proof"
check 0 "$mbcheck" "$scratch/p8.proof"
check 0 "$mbcheck" "$scratch/s.proof"       # a proof made from a spill
check 2 "$mbcheck" /dev/zero                # not a proof
check 2 "$mbcheck" "$scratch"               # a directory
check 0 "$mbview" "$scratch/p.proof" --html "$scratch/p.html"
stdout=/dev/null check 0 "$mbview" "$scratch/p8.proof" --json

echo "valgrind-check: $count runs, $failures failed"
((failures == 0))
