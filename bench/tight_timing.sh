#!/usr/bin/env bash
# Wall time and result size of tight plans, the largest first.
#   bench/tight_timing.sh [build directory]
set -euo pipefail
build="$(cd "${1:-build}" && pwd)"
for plan in "0 1000000 1" "0 1000000 10" "0 2000 3" "0 200 10"; do
    set -- $plan
    dir="$(mktemp -d)"
    start=$(date +%s.%N)
    (cd "$dir" && printf '%s\n%s\n%s\n1\n' "$1" "$2" "$3" | "$build/o1tables" --tight > /dev/null)
    end=$(date +%s.%N)
    printf 'H0=%s H_max=%s loss=%s%%: %.2f s, O1.res %s bytes\n' "$1" "$2" "$3" \
        "$(echo "$end - $start" | bc)" "$(stat -c %s "$dir/O1.res")"
    rm -rf "$dir"
done
