#!/usr/bin/env bash
# The threat search's counters and proofs on a fixed workload, for comparing two builds with
# diff (the search is deterministic): 7x7, 8x8 and 9x9 with lines of four from the empty
# board, 6x6 with lines of four after each first cell of a class, and the threat-space search
# on 10x10 with lines of five after e5 and a1. Prints each run's report line without
# "seconds" and mbcheck's line on its proof. Usage:
#   bench/threat_counters.sh [BUILD_DIR]   (default build)
set -euo pipefail
export LC_ALL=C
here=$(cd "$(dirname "$0")" && pwd)
build=${1:-$here/../build}
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
run() {
    "$build/proof/mbprove" "$@" --search threat --limit 120 --quiet --no-name-answer \
        --out "$tmp/p.proof" 2>/dev/null | sed 's/,"seconds":[0-9.e+-]*//' || true
    if [[ -s $tmp/p.proof ]]; then
        "$build/proof/mbcheck" "$tmp/p.proof" |
            sed -e 's/,"seconds":[0-9.e+-]*//' -e 's/,"writer":"[^"]*"//' || true
        rm -f "$tmp/p.proof"
    fi
}
for b in 7x7 8x8 9x9; do run --board "$b" --k 4 --position "maker= breaker= tomove=maker"; done
for c in 0 1 2 7 8 14; do run --board 6x6 --k 4 --cell "$c"; done
run --board 10x10 --k 5 --position "maker=e5 breaker=a1 tomove=maker" --threat-space 3 \
    --threat-depth 10
