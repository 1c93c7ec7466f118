#!/usr/bin/env bash
# The counters of every search on fixed workloads, one line each without "seconds", so two
# builds are compared with diff: mbsearch's stored starts, the fixed, cost and stream searches
# on the ten 7x7 classes (with a checksum of the proof each writes), and the cost and stream
# searches on the 8x8 positions of bench/cost_positions.txt. Usage:
#   bench/search_counters.sh [BUILD_DIR] [LIMIT]   (default build, 120 s a run)
set -euo pipefail
export LC_ALL=C
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:-$here/../build}" && pwd)
limit=${2:-120}
mbsearch=$build/mbsearch/mbsearch
mbprove=$build/proof/mbprove
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
# A proof names the command that wrote it: the runs write it by one relative name from the
# temporary directory, so that its checksum is the same from run to run.
cd "$tmp"
unseconds() { sed -e 's/,"seconds":[0-9.e+-]*//'; }
echo "mbsearch default: $("$mbsearch" 2>/dev/null | unseconds)"
for g in 31 8 9; do echo "mbsearch 24 300 $g: $("$mbsearch" 24 300 "$g" 2>/dev/null | unseconds)"; done
for search in fixed cost stream; do
    for f in 0 1 2 3 8 9 10 16 17 24; do
        line=$("$mbprove" --cell "$f" --search "$search" --limit "$limit" --out p \
            2>"$tmp/err" | tail -1 | unseconds)
        sum=$( [[ -s $tmp/p ]] && md5sum <"$tmp/p" | cut -c1-32 || echo none)
        echo "7x7 $search $f: $line proof=$sum $(grep -v '^$' "$tmp/err" | tr '\n' ' ' | sed "s/ written to .*//")"
        rm -f "$tmp/p"
    done
done
for search in cost stream; do
    while IFS= read -r pos; do
        [[ -n $pos ]] || continue
        line=$("$mbprove" --board 8x8 --k 5 --position "$pos" --search "$search" \
            --limit "$limit" --out p 2>"$tmp/err" | tail -1 | unseconds)
        sum=$( [[ -s $tmp/p ]] && md5sum <"$tmp/p" | cut -c1-32 || echo none)
        echo "8x8 $search $pos: $line proof=$sum $(grep -v '^$' "$tmp/err" | tr '\n' ' ' | sed "s/ written to .*//")"
        rm -f "$tmp/p"
    done <"$here/cost_positions.txt"
done
# A table of 1 MiB: the streamed search replaces entries and searches them again.
for f in 9 24; do
    line=$("$mbprove" --cell "$f" --search stream --memory 1 --limit "$limit" --out p \
        2>"$tmp/err" | tail -1 | unseconds)
    echo "7x7 stream 1MiB $f: $line proof=$(md5sum <"$tmp/p" | cut -c1-32) $(tr '\n' ' ' <"$tmp/err" | sed "s/ written to .*//")"
    rm -f "$tmp/p"
done
line=$("$mbprove" --board 8x8 --k 5 --position "maker=f3,d4,d5 breaker=e4,d6 tomove=breaker" \
    --search stream --memory 1 --limit "$limit" 2>"$tmp/err" | tail -1 | unseconds)
echo "8x8 stream 1MiB f3,d4,d5: $line $(tr '\n' ' ' <"$tmp/err" | sed "s/ written to .*//")"
# The fixed order under call budgets, its table kept from run to run: races of Breaker's answers.
for f in 3 10; do
    for b in 500 3000; do
        echo "7x7 answers $f budget $b: $("$mbprove" --cell "$f" --answers --budget "$b" \
            --limit "$limit" 2>/dev/null | unseconds | tr '\n' ' ')"
    done
done
