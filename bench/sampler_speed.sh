#!/usr/bin/env bash
# The sampler against direct inversion on the tables of the speed goals,
# made with the program in a scratch directory: sampler_bench on H from 0
# to 200 (plain 10 %, --tight 1 % and 5 %) and to 10^6 (--tight 1 % and
# 5 %; the plain kind makes no table there at 10 %), heat_bath_sweep on H
# from 0 to 20 (plain 10 %, --tight 5 %).  RUNS runs, the tables taken in
# turn within each run, every run pinned to one core: the next of CORES
# (a comma-separated list) in turn, or else the core that was least busy
# over the two seconds before it.  Prints, per table, generator and case,
# the median and the range (lowest and highest) over the runs of the
# bench's median ratio sampler / inversion.
#
# With a second build (another checkout, say, the one before a change),
# each run times both on the same core one right after the other, in
# turn, and the medians and ranges are printed for each; last, per case,
# those over the runs of the second build's ratio over the first's.  A build
# without heat_bath_sweep (older) has no heat-bath cases.
#
#   bench/sampler_speed.sh [-n RUNS] [-c CORES] [BUILD_DIR [OTHER_BUILD_DIR]]
set -euo pipefail

runs=5
cores=""
usage="usage: $0 [-n RUNS] [-c CORES] [BUILD_DIR [OTHER_BUILD_DIR]]"
while getopts "n:c:" opt; do
  case "$opt" in
    n) runs="$OPTARG" ;;
    c) cores="$OPTARG" ;;
    *) echo "$usage" >&2; exit 2 ;;
  esac
done
shift $((OPTIND - 1))
[ $# -le 2 ] || { echo "$usage" >&2; exit 2; }
IFS=, read -r -a core_list <<< "$cores"
builds=()
for b in "${1:-build}" ${2:+"$2"}; do
  b="$(cd "$b" && pwd)"
  [ -x "$b/bench/sampler_bench" ] || { echo "no build in $b" >&2; exit 2; }
  builds+=("$b")
done
# The tables are made by the program of the first build that has one.
program=""
for b in "${builds[@]}"; do [ -n "$program" ] || [ ! -x "$b/o1tables" ] || program="$b/o1tables"; done
[ -n "$program" ] || { echo "no program o1tables in ${builds[*]}" >&2; exit 2; }

scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
make_table() { # NAME H0 H_MAX LOSS [--tight]
  mkdir -p "$scratch/$1"
  (cd "$scratch/$1" && printf '%s\n%s\n%s\n1\n' "$2" "$3" "$4" | "$program" ${5:-} > /dev/null)
}
make_table plain-10 0 200 10
make_table tight-1 0 200 1 --tight
make_table tight-5 0 200 5 --tight
make_table tight-1-1e6 0 1e6 1 --tight
make_table tight-5-1e6 0 1e6 5 --tight
make_table heat-plain-10 0 20 10
make_table heat-tight-5 0 20 5 --tight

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
turn=0
for ((r = 1; r <= runs; r++)); do
  for table in plain-10 tight-1 tight-5 tight-1-1e6 tight-5-1e6 heat-plain-10 heat-tight-5; do
    if [ ${#core_list[@]} -gt 0 ]; then
      core="${core_list[$((turn % ${#core_list[@]}))]}"
      turn=$((turn + 1))
    else
      core="$(idlest_core)"
    fi
    bench=sampler_bench
    case "$table" in heat-*) bench=heat_bath_sweep ;; esac
    for ((b = 0; b < ${#builds[@]}; b++)); do
      [ -x "${builds[$b]}/bench/$bench" ] || continue
      taskset -c "$core" "${builds[$b]}/bench/$bench" "$scratch/$table/O1.res" |
        awk -v t="$table" -v c="$core" -v b="$b" -v r="$r" '$1 == "ratio" { print t, $2, $3, $4, c, b, r }' >> "$scratch/ratios"
    done
  done
done
# The median and the range of a list of numbers, "m (lo-hi)".
spread_awk='
function spread(list,   x, n, i, j, t) {
  n = split(list, x, " ")
  for (i = 2; i <= n; i++) { t = x[i]; for (j = i - 1; j >= 1 && x[j] + 0 > t + 0; j--) x[j + 1] = x[j]; x[j + 1] = t }
  return sprintf("%.2f (%.2f-%.2f)", n % 2 ? x[(n + 1) / 2] : (x[n / 2] + x[n / 2 + 1]) / 2, x[1], x[n])
}'
echo "load average at end: $(cut -d' ' -f1-3 /proc/loadavg); cores used: $(awk '{ print $5 }' "$scratch/ratios" | sort -n | uniq | tr '\n' ' ')"
for ((b = 0; b < ${#builds[@]}; b++)); do
  echo
  echo "build ${builds[$b]}:"
  printf "%-13s %-16s %-28s %s\n" table generator case "ratio over $runs runs: median (lowest-highest)"
  awk -v b="$b" '$6 == b { k = $1 " " $2 " " $3; v[k] = v[k] " " $4; if (!(k in seen)) { seen[k] = 1; order[++n] = k } }
       END { for (i = 1; i <= n; i++) { split(order[i], f, " "); printf "%-13s %-16s %-28s %s\n", f[1], f[2], f[3], spread(v[order[i]]) } }
       '"$spread_awk" "$scratch/ratios"
done
if [ ${#builds[@]} -eq 2 ]; then
  echo
  echo "second build over first, same run and core, over $runs runs: median (lowest-highest):"
  awk '{ k = $1 " " $2 " " $3 " " $7; v[k " " $6] = $4; if (!(($1 " " $2 " " $3) in seen)) { seen[$1 " " $2 " " $3] = 1; order[++n] = $1 " " $2 " " $3 } }
       END { for (i = 1; i <= n; i++) { q = "";
               for (r = 1; (order[i] " " r " 0") in v; r++) { if (!((order[i] " " r " 1") in v)) continue; q = q " " v[order[i] " " r " 1"] / v[order[i] " " r " 0"] }
               if (q == "") continue;  # a case that only one of the builds has
               split(order[i], f, " "); printf "%-13s %-16s %-28s %s\n", f[1], f[2], f[3], spread(q) } }
       '"$spread_awk" "$scratch/ratios"
fi
