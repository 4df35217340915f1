#!/usr/bin/env bash
# The cost of what a run does to trust its table (the check of the planning
# files, the table written beside O1.res, flushed to the disk and renamed)
# on "--tight 0 1e6 1": whole runs of this build and of a reference build,
# interleaved, pinned to one core, and the check alone on their files.
#
#   bench/plan_check.sh [-n RUNS] [-c CPU] -r REFERENCE_EXE [BUILD_DIR]
#
# Prints each pair of runs, the medians, and the median and range of the
# ratios new / reference.
set -euo pipefail
runs=7
cpu=0
reference=""
while getopts "n:c:r:" option; do
    case "$option" in
        n) runs="$OPTARG" ;;
        c) cpu="$OPTARG" ;;
        r) reference="$OPTARG" ;;
        *) exit 2 ;;
    esac
done
shift $((OPTIND - 1))
build="$(cd "${1:-build}" && pwd)"
[ -n "$reference" ] || { echo "bench/plan_check.sh: -r REFERENCE_EXE is needed" >&2; exit 2; }
args="--tight --h0 0 --hmax 1e6 --loss 1"

# Seconds of one whole run of $1 in the directory $2.
one_run() {
    local start end
    start=$(date +%s.%N)
    (cd "$2" && OMP_NUM_THREADS=1 taskset -c "$cpu" "$1" $args > /dev/null)
    end=$(date +%s.%N)
    echo "$end - $start" | bc
}

# The files of the last run of this build stay for the check alone.
kept="$(mktemp -d)"
scratch="$(mktemp -d)"
echo "machine: $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ //'), runs pinned to core $cpu"
echo "load average at start: $(cut -d' ' -f1-3 /proc/loadavg)"
pairs=()
for ((i = 1; i <= runs; i++)); do
    # Interleaved, the order changing from pair to pair.
    rm -rf "$kept"/* "$scratch"/*
    if ((i % 2)); then
        new=$(one_run "$build/o1tables" "$kept"); ref=$(one_run "$reference" "$scratch")
    else
        ref=$(one_run "$reference" "$scratch"); new=$(one_run "$build/o1tables" "$kept")
    fi
    printf 'run %d: new %.3f s, reference %.3f s\n' "$i" "$new" "$ref"
    pairs+=("$new $ref")
done
printf '%s\n' "${pairs[@]}" | /usr/bin/python3 -c '
import statistics, sys
pairs = [tuple(map(float, l.split())) for l in sys.stdin if l.strip()]
ratios = sorted(n / r for n, r in pairs)
print("median new %.3f s, reference %.3f s" % (statistics.median(n for n, _ in pairs), statistics.median(r for _, r in pairs)))
print("ratio new / reference: median %.4f (%.4f to %.4f)" % (statistics.median(ratios), ratios[0], ratios[-1]))
'
taskset -c "$cpu" "$build/bench/plan_check_bench" "$kept" 101
rm -rf "$kept" "$scratch"
echo "load average at end: $(cut -d' ' -f1-3 /proc/loadavg)"
