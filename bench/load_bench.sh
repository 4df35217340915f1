#!/usr/bin/env bash
# The load time and the peak memory of the sampler library against another
# checkout of it (for example the commit before a change), in interleaved
# rounds, pinned to one core.  Both are built here from bench/load_bench.cpp
# with the same compiler and flags; each round runs the two in turn (the
# order alternating), and the medians of the rounds' ratios (this checkout
# over the other) are printed with their ranges.
#
#   bench/load_bench.sh [-n ROUNDS] [-c CPU] OTHER_CHECKOUT O1.res
#
# For example, with the library of an earlier commit:
#   git worktree add --detach ../o1-before COMMIT
#   printf '0\n1000000\n1\n1\n' | (cd ../big && ../o1tables/build/o1tables --tight)
#   bench/load_bench.sh -n 7 ../o1-before ../big/O1.res
set -euo pipefail

rounds=5
cpu=0
while getopts "n:c:" opt; do
  case "$opt" in
    n) rounds="$OPTARG" ;;
    c) cpu="$OPTARG" ;;
    *) echo "usage: $0 [-n ROUNDS] [-c CPU] OTHER_CHECKOUT O1.res" >&2; exit 2 ;;
  esac
done
shift $((OPTIND - 1))
[ $# -eq 2 ] || { echo "usage: $0 [-n ROUNDS] [-c CPU] OTHER_CHECKOUT O1.res" >&2; exit 2; }
here="$(cd "$(dirname "$0")/.." && pwd)"
other="$(cd "$1" && pwd)"
table="$(realpath "$2")"

scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
build() { # build CHECKOUT OUTPUT
  # The library with the format room it reads the file with, where the
  # checkout has one (older checkouts hold the library alone).
  local format=()
  if [ -d "$1/src/format" ]; then
    format=(-I"$1/src/format/include" "$1"/src/format/*.cpp)
  fi
  g++ -std=c++20 -O2 -DNDEBUG -I"$1/include" "$here/bench/load_bench.cpp" "$1"/src/sampler/*.cpp "${format[@]}" -o "$2"
}
build "$here" "$scratch/this"
build "$other" "$scratch/other"

run() { taskset -c "$cpu" "$1" "$table"; }
for ((r = 1; r <= rounds; r++)); do
  if ((r % 2)); then a="$(run "$scratch/this")"; b="$(run "$scratch/other")"
  else b="$(run "$scratch/other")"; a="$(run "$scratch/this")"; fi
  echo "round $r: this $a | other $b"
  echo "$a $b" >>"$scratch/rounds"
done
# Fields: seconds, rss of this (2, 4) and of the other (6, 8).
awk '
  { t[NR] = $2 / $6; m[NR] = $4 / $8; ts[NR] = $2; ms[NR] = $4; os[NR] = $6; om[NR] = $8 }
  function median(a, n,   i, j, x, c) {
    for (i = 1; i <= n; i++) c[i] = a[i]
    for (i = 1; i <= n; i++) for (j = i + 1; j <= n; j++) if (c[j] < c[i]) { x = c[i]; c[i] = c[j]; c[j] = x }
    return n % 2 ? c[(n + 1) / 2] : (c[n / 2] + c[n / 2 + 1]) / 2
  }
  function lo(a, n,   i, v) { v = a[1]; for (i = 2; i <= n; i++) if (a[i] < v) v = a[i]; return v }
  function hi(a, n,   i, v) { v = a[1]; for (i = 2; i <= n; i++) if (a[i] > v) v = a[i]; return v }
  END {
    printf "this:  %.3f s (%.3f-%.3f), peak %.1f MB (%.1f-%.1f)\n", median(ts, NR), lo(ts, NR), hi(ts, NR), median(ms, NR), lo(ms, NR), hi(ms, NR)
    printf "other: %.3f s (%.3f-%.3f), peak %.1f MB (%.1f-%.1f)\n", median(os, NR), lo(os, NR), hi(os, NR), median(om, NR), lo(om, NR), hi(om, NR)
    printf "ratio this/other: time %.3f (%.3f-%.3f), memory %.3f (%.3f-%.3f) over %d rounds\n", median(t, NR), lo(t, NR), hi(t, NR), median(m, NR), lo(m, NR), hi(m, NR), NR
  }' "$scratch/rounds"
