#!/usr/bin/env bash
# The search by cost against the search in fixed order on a fixed workload: every position
# of bench/cost_positions.txt (8x8, lines of five, four moves deep), one after the other,
# each search in a process of its own. Prints, per position and search, the verdict, the
# calls and the search's seconds, then the totals. Usage:
#   bench/cost_bench.sh [MBPROVE] [LIMIT]   (default build/proof/mbprove, 120 s a position)
set -euo pipefail
export LC_ALL=C
here=$(cd "$(dirname "$0")" && pwd)
mbprove=${1:-$here/../build/proof/mbprove}
limit=${2:-120}
printf '%-7s %-8s %10s %9s  %s\n' search breaker calls seconds position
for search in fixed cost; do
    calls=0 seconds=0
    while IFS= read -r pos; do
        [[ -n $pos ]] || continue
        line=$("$mbprove" --board 8x8 --k 5 --position "$pos" --search "$search" \
            --limit "$limit" 2>/dev/null | tail -1) || true
        c=$(grep -o '"calls":[0-9]*' <<<"$line" | cut -d: -f2)
        s=$(grep -o '"seconds":[0-9.e+-]*' <<<"$line" | cut -d: -f2)
        b=$(grep -o '"breaker":[a-z]*' <<<"$line" | cut -d: -f2)
        printf '%-7s %-8s %10d %9.3f  %s\n' "$search" "$b" "$c" "$s" "$pos"
        calls=$((calls + c))
        seconds=$(awk -v a="$seconds" -v b="$s" 'BEGIN { printf "%.3f", a + b }')
    done <"$here/cost_positions.txt"
    printf '%-7s %-8s %10d %9.3f  (all positions)\n' "$search" total "$calls" "$seconds"
done
