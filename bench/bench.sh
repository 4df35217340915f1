#!/usr/bin/env bash
# Times whole plans with one thread and with every core, several runs each,
# and prints the medians and their ratio.  With -r it also times another
# build of the program (for example one without threads) and prints the
# ratio against it.  With -c every run is pinned to those cores (taskset),
# to see what a smaller machine would do: -c 0,1 for two cores.
#
#   bench/bench.sh [-n RUNS] [-r REFERENCE_EXE] [-c CPU_LIST] [EXE]
#
# EXE defaults to build/o1tables.  Each plan is timed twice: the whole run
# (answer 1 at the confirm question) and the planning pass alone (answer 0,
# after which the input ends and the run stops with status 1); phase two is
# the difference of the two medians.  "0 1000000 10" is timed for its
# planning pass only.  Runs go in a scratch directory.
set -euo pipefail

runs=5
reference=""
cpus=""
while getopts "n:r:c:" opt; do
  case "$opt" in
    n) runs="$OPTARG" ;;
    r) reference="$OPTARG" ;;
    c) cpus="$OPTARG" ;;
    *) echo "usage: $0 [-n RUNS] [-r REFERENCE_EXE] [-c CPU_LIST] [EXE]" >&2; exit 2 ;;
  esac
done
shift $((OPTIND - 1))
exe="$(realpath "${1:-build/o1tables}")"
[ -n "$reference" ] && reference="$(realpath "$reference")"
[ -x "$exe" ] || { echo "no program at $exe" >&2; exit 2; }

scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
pin=()
[ -n "$cpus" ] && pin=(taskset -c "$cpus")
cores="$("${pin[@]}" nproc)"

# Seconds of one run: time_run EXE THREADS INPUT ("" threads = unset).
time_run() {
  local exe="$1" threads="$2" input="$3" start end
  start=$(date +%s.%N)
  (
    cd "$scratch"
    if [ -n "$threads" ]; then export OMP_NUM_THREADS="$threads"; else unset OMP_NUM_THREADS; fi
    printf "$input" | "${pin[@]}" "$exe" > out 2> err || true
  )
  end=$(date +%s.%N)
  echo "$end - $start" | bc
}

# The median of RUNS runs.
median_of() {
  local exe="$1" threads="$2" input="$3" i
  for ((i = 0; i < runs; i++)); do time_run "$exe" "$threads" "$input"; done |
    sort -g | awk '{ v[NR] = $1 } END { if (NR % 2) m = v[(NR + 1) / 2]; else m = (v[NR / 2] + v[NR / 2 + 1]) / 2; printf "%.3f", m }'
}

ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (b > 0) printf "%.1f", a / b; else printf "-" }'; }
minus() { awk -v a="$1" -v b="$2" 'BEGIN { d = a - b; if (d < 0) d = 0; printf "%.3f", d }'; }

echo "machine: $(lscpu | sed -n 's/^Model name: *//p'), $(nproc) cores${cpus:+, runs pinned to cores $cpus}"
echo "load average at start: $(cut -d' ' -f1-3 /proc/loadavg)"
echo "program: $exe"
[ -n "$reference" ] && echo "reference: $reference"
echo "runs: $runs per median (seconds)"
echo
if [ -n "$reference" ]; then
  printf "%-14s %-10s %9s %9s %7s %9s %8s\n" plan part "1 thread" "$cores thr" ratio reference "ref/all"
else
  printf "%-14s %-10s %9s %9s %7s\n" plan part "1 thread" "$cores thr" ratio
fi

row() {
  local plan="$1" part="$2" one="$3" all="$4" ref="${5:-}"
  if [ -n "$reference" ]; then
    printf "%-14s %-10s %9s %9s %6sx %9s %7sx\n" "$plan" "$part" "$one" "$all" "$(ratio "$one" "$all")" "$ref" "$(ratio "$ref" "$all")"
  else
    printf "%-14s %-10s %9s %9s %6sx\n" "$plan" "$part" "$one" "$all" "$(ratio "$one" "$all")"
  fi
}

for plan in "0 200 10" "0 150 1" "0 50 1" "0 1000000 10"; do
  set -- $plan
  whole="$1\n$2\n$3\n1\n"
  planning="$1\n$2\n$3\n0\n"
  p1=$(median_of "$exe" 1 "$planning")
  pa=$(median_of "$exe" "" "$planning")
  pr=""
  [ -n "$reference" ] && pr=$(median_of "$reference" "" "$planning")
  if [ "$plan" = "0 1000000 10" ]; then
    row "$plan" planning "$p1" "$pa" "$pr"
    continue
  fi
  w1=$(median_of "$exe" 1 "$whole")
  wa=$(median_of "$exe" "" "$whole")
  wr=""
  [ -n "$reference" ] && wr=$(median_of "$reference" "" "$whole")
  row "$plan" whole "$w1" "$wa" "$wr"
  row "$plan" planning "$p1" "$pa" "$pr"
  phase_ref=""
  [ -n "$reference" ] && phase_ref=$(minus "$wr" "$pr")
  row "$plan" "phase two" "$(minus "$w1" "$p1")" "$(minus "$wa" "$pa")" "$phase_ref"
done
echo
echo "load average at end: $(cut -d' ' -f1-3 /proc/loadavg)"
