#!/usr/bin/env bash
# The sampler against direct inversion on the three tables of the speed
# goals (H from 0 to 200: plain 10 %, --tight 5 % and --tight 3 %), made
# with the program in a scratch directory; RUNS runs of sampler_bench on
# each, the tables taken in turn within each run, every run pinned to the
# core that was least busy over the two seconds before it.  Prints, per
# table, generator and case, the range (lowest and highest) over the runs
# of the bench's median ratio sampler / inversion.
#
#   bench/sampler_speed.sh [-n RUNS] [BUILD_DIR]
set -euo pipefail

runs=5
while getopts "n:" opt; do
  case "$opt" in
    n) runs="$OPTARG" ;;
    *) echo "usage: $0 [-n RUNS] [BUILD_DIR]" >&2; exit 2 ;;
  esac
done
shift $((OPTIND - 1))
build="$(cd "${1:-build}" && pwd)"
[ -x "$build/o1tables" ] && [ -x "$build/bench/sampler_bench" ] || { echo "no build in $build" >&2; exit 2; }

scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
make_table() { # NAME H0 H_MAX LOSS [--tight]
  mkdir -p "$scratch/$1"
  (cd "$scratch/$1" && printf '%s\n%s\n%s\n1\n' "$2" "$3" "$4" | "$build/o1tables" ${5:-} > /dev/null)
}
make_table plain-10 0 200 10
make_table tight-5 0 200 5 --tight
make_table tight-3 0 200 3 --tight

# The core with the least busy time over two seconds.
idlest_core() {
  local a b
  a="$(grep '^cpu[0-9]' /proc/stat)"
  sleep 2
  b="$(grep '^cpu[0-9]' /proc/stat)"
  paste <(echo "$a") <(echo "$b") | awk '{
      n = NF / 2; t1 = 0; t2 = 0
      for (i = 2; i <= n; i++) { t1 += $i; t2 += $(i + n) }
      idle = ($(5 + n) + $(6 + n)) - ($5 + $6)
      busy = 1 - idle / (t2 - t1)
      if (best == "" || busy < least) { least = busy; best = substr($1, 4) }
    } END { print best }'
}

echo "machine: $(lscpu | sed -n 's/^Model name: *//p'), $(nproc) cores; load average at start: $(cut -d' ' -f1-3 /proc/loadavg)"
for ((r = 1; r <= runs; r++)); do
  for table in plain-10 tight-5 tight-3; do
    core="$(idlest_core)"
    taskset -c "$core" "$build/bench/sampler_bench" "$scratch/$table/O1.res" |
      awk -v t="$table" -v c="$core" '$1 == "ratio" { print t, $2, $3, $4, c }' >> "$scratch/ratios"
  done
done
echo "load average at end: $(cut -d' ' -f1-3 /proc/loadavg); cores used: $(awk '{ print $5 }' "$scratch/ratios" | sort -n | uniq | tr '\n' ' ')"
echo
printf "%-9s %-16s %-14s %s\n" table generator case "ratio over $runs runs (lowest-highest)"
awk '{ k = $1 " " $2 " " $3; if (!(k in lo) || $4 < lo[k]) lo[k] = $4; if (!(k in hi) || $4 > hi[k]) hi[k] = $4;
       if (!(k in seen)) { seen[k] = 1; order[++n] = k } }
     END { for (i = 1; i <= n; i++) { split(order[i], f, " "); printf "%-9s %-16s %-14s %.2f-%.2f\n", f[1], f[2], f[3], lo[order[i]], hi[order[i]] } }' \
  "$scratch/ratios"
