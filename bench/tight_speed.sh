#!/usr/bin/env bash
# Two builds of the program compared on the plans of the --tight speed goals
# (and two plain plans that must stay as fast), on the cores given: every
# run pinned there, with OMP_NUM_THREADS the number of those cores.  Each
# round runs every plan with both builds, one right after the other (in turn
# which goes first), the whole run (answer 1) and the planning pass alone
# (answer 0, after which the input ends and the run stops with status 1),
# and checks that both wrote the same console output and files (or, with
# -s, that the second wrote those of SAME_EXE, run once per plan and part in
# the first round: for a first build whose output other changes have
# moved since).  A plan
# that takes less than a tenth of a second is run ten times per timing.
# Prints, per plan and part, the median seconds of each build and the
# median, lowest and highest over the rounds of the ratio second / first.
#
#   bench/tight_speed.sh [-n ROUNDS] [-c CPU_LIST] [-s SAME_EXE] FIRST_EXE [SECOND_EXE]
#
# SECOND_EXE defaults to build/o1tables; CPU_LIST to every core.
set -euo pipefail

rounds=5
cpus=""
same=""
while getopts "n:c:s:" opt; do
  case "$opt" in
    n) rounds="$OPTARG" ;;
    c) cpus="$OPTARG" ;;
    s) same="$OPTARG" ;;
    *) echo "usage: $0 [-n ROUNDS] [-c CPU_LIST] [-s SAME_EXE] FIRST_EXE [SECOND_EXE]" >&2; exit 2 ;;
  esac
done
shift $((OPTIND - 1))
[ $# -ge 1 ] && [ $# -le 2 ] || { echo "usage: $0 [-n ROUNDS] [-c CPU_LIST] [-s SAME_EXE] FIRST_EXE [SECOND_EXE]" >&2; exit 2; }
exes=("$(realpath "$1")" "$(realpath "${2:-build/o1tables}")")
[ -n "$same" ] && exes[2]="$(realpath "$same")"
for e in "${exes[@]}"; do [ -x "$e" ] || { echo "no program at $e" >&2; exit 2; }; done
[ -n "$cpus" ] || cpus="0-$(($(nproc --all) - 1))"
threads="$(taskset -c "$cpus" nproc)"

scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT

# The plans: options, H0, H_max, loss.
plans=("--tight 0 1000000 1" "--tight 0 1000000000000 10" "--tight 2.7 5000 25" "- 0 50 1" "- 0 1000000 10")

# Seconds of `repeat` runs of build b on a plan and answer, in dir b.
time_runs() {
  local b="$1" options="$2" input="$3" repeat="$4" start end i
  [ "$options" = "-" ] && options=""
  start=$EPOCHREALTIME
  for ((i = 0; i < repeat; i++)); do
    (cd "$scratch/$b" && printf "$input" | OMP_NUM_THREADS="$threads" taskset -c "$cpus" "${exes[$b]}" $options > console 2> errors || true)
  done
  end=$EPOCHREALTIME
  awk -v s="$start" -v e="$end" -v n="$repeat" 'BEGIN { printf "%.6f", (e - s) / n }'
}

echo "machine: $(lscpu | sed -n 's/^Model name: *//p'), $(nproc --all) cores; runs pinned to cores $cpus, OMP_NUM_THREADS=$threads"
echo "load average at start: $(cut -d' ' -f1-3 /proc/loadavg)"
echo "first: ${exes[0]}"
echo "second: ${exes[1]}"
[ -n "$same" ] && echo "bytes compared with: ${exes[2]}"
echo "rounds: $rounds"
mkdir -p "$scratch/0" "$scratch/1" "$scratch/2"
: > "$scratch/times"
for ((r = 1; r <= rounds; r++)); do
  for plan in "${plans[@]}"; do
    set -- $plan
    for part in whole planning; do
      answer=1
      [ "$part" = planning ] && answer=0
      input="$2\n$3\n$4\n$answer\n"
      repeat=1
      # A short plan is timed over ten runs (decided once, in the first round).
      key="$plan $part"
      if [ "$r" = 1 ] && [ "$(time_runs 0 "$1" "$input" 1)" \< "0.1" ]; then echo "$key" >> "$scratch/short"; fi
      grep -qxF "$key" "$scratch/short" 2> /dev/null && repeat=10
      order=(0 1)
      [ $((r % 2)) = 0 ] && order=(1 0)
      for b in "${order[@]}"; do
        t[$b]="$(time_runs "$b" "$1" "$input" "$repeat")"
      done
      like=0
      if [ -n "$same" ]; then
        like=2
        [ "$r" = 1 ] && time_runs 2 "$1" "$input" 1 > /dev/null
      fi
      if [ "$like" = 0 ] || [ "$r" = 1 ]; then
        for f in console errors temp1.tmp temp2.tmp O1.res; do
          if [ -e "$scratch/$like/$f" ] || [ -e "$scratch/1/$f" ]; then
            cmp -s "$scratch/$like/$f" "$scratch/1/$f" || { echo "the builds differ in $f for $plan ($part)" >&2; exit 1; }
          fi
        done
      fi
      rm -f "$scratch"/[012]/*
      echo "$plan|$part|${t[0]}|${t[1]}" >> "$scratch/times"
    done
  done
done
echo "load average at end: $(cut -d' ' -f1-3 /proc/loadavg)"
echo
printf "%-30s %-9s %9s %9s %s\n" plan part first second "second/first: median (lowest-highest)"
awk -F'|' '
  function median(list, n,    i, j, v, t) {
    split(list, v, " "); n = 0; for (i in v) n++
    for (i = 1; i <= n; i++) for (j = i + 1; j <= n; j++) if (v[j] < v[i]) { t = v[i]; v[i] = v[j]; v[j] = t }
    lo = v[1]; hi = v[n]
    return n % 2 ? v[(n + 1) / 2] : (v[n / 2] + v[n / 2 + 1]) / 2
  }
  { k = $1 "|" $2; if (!(k in seen)) { seen[k] = 1; order[++m] = k }
    a[k] = a[k] " " $3; b[k] = b[k] " " $4; q[k] = q[k] " " ($4 / $3) }
  END { for (i = 1; i <= m; i++) { k = order[i]; split(k, f, "|"); sub(/^- /, "", f[1])
          ma = median(a[k]); mb = median(b[k]); mq = median(q[k])
          printf "%-30s %-9s %9.4f %9.4f %.3f (%.3f-%.3f)\n", f[1], f[2], ma, mb, mq, lo, hi } }' "$scratch/times"
