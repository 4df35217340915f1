#!/usr/bin/env bash
# The differential sweep of the lookup index: runs many plans with a
# reference build of o1tables and with this one, and reports every plan
# whose planning files (temp1.tmp, temp2.tmp: all that phase two reads, so
# O1.res follows from them) differ, and whether each O1.res loads.
#
#   bench/index_sweep.sh REFERENCE_O1TABLES NEW_O1TABLES O1CHECK [SECONDS]
#
# For every plan: the planning files of both programs (the answer 0 ends
# the run after phase one), then whole runs of both, each cut after SECONDS
# (default 20).  A line per plan:
#   same|changed  plain|tight  H0 H_max loss  old=<load> new=<load>  [what changed]
# where <load> is ok (the library loads O1.res), BAD (exit 0, refused),
# fail (exit not 0), slow (cut) or refused (the dialog refuses the input).
# The sweep fails when a plan changes whose old O1.res loads, or when a new
# run exits 0 with a table that does not load.  The FORTRAN literals of
# --tight files are compared without their D0.
set -u
ref=$1
new=$2
check=$3
seconds=${4:-20}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

plans() {
    for h0 in 0 0.01 0.03 0.5 0.7 1.16 1.5 2.7 4.1 4.6 7.77 10 12.34 25 33.3 50 75.5 99.99; do
        for loss in 1 1.5 2 3 5 7 10 12.3456789 15 50 100; do
            for hmax in 50 62.76 100 100.5 113.63 150 200 1000.5; do
                awk -v a="$h0" -v b="$hmax" 'BEGIN { exit !(a + 0 < b + 0) }' && echo "$h0 $hmax $loss"
            done
        done
    done
    # The rows of the issue.
    printf '%s\n' "1.16 100 10" "4.1 113.63 5" "4.6 100 10" "33.3 120 3" "0.7 50 1" "0 62.76 15" \
        "0 150 1.2341" "0 150 1.0000001" "0 150 12.3456789" "0 2000 10"
}

# load DIR STATUS: what the run in DIR left.
load() {
    local dir=$1 status=$2
    if [ "$status" = 124 ]; then echo slow; return; fi
    if grep -q '^!!! .*must' "$dir/out" 2>/dev/null; then echo refused; return; fi
    if [ "$status" != 0 ]; then echo fail; return; fi
    if "$check" "$dir/O1.res" > /dev/null 2>&1; then echo ok; else echo BAD; fi
}

one() {
    local kind=$1 h0=$2 hmax=$3 loss=$4
    local args=""
    [ "$kind" = tight ] && args=--tight
    local d="$work/$kind-$h0-$hmax-$loss"
    mkdir -p "$d/ref_plan" "$d/new_plan" "$d/ref" "$d/new"
    for side in ref new; do
        local exe=$ref
        [ $side = new ] && exe=$new
        (cd "$d/${side}_plan" && printf '%s\n%s\n%s\n0\n' "$h0" "$hmax" "$loss" |
            timeout "$seconds" "$exe" $args > out 2> err)
        (cd "$d/$side" && printf '%s\n%s\n%s\n1\n' "$h0" "$hmax" "$loss" |
            timeout "$seconds" "$exe" $args > out 2> err; echo $? > status)
    done
    local old_load new_load
    old_load=$(load "$d/ref" "$(cat "$d/ref/status")")
    new_load=$(load "$d/new" "$(cat "$d/new/status")")
    local same=same what=""
    for f in temp1.tmp temp2.tmp; do
        if ! cmp -s <(sed 's/D0 )/ )/; s/D0)$/)/' "$d/ref_plan/$f" 2>/dev/null) \
                    <(sed 's/D0 )/ )/; s/D0)$/)/' "$d/new_plan/$f" 2>/dev/null); then
            same=changed
        fi
    done
    if [ $same = changed ]; then
        # The offsets of the C lines, the map size, and the pairs that differ.
        what="cst $(grep -o 'j=-\?[0-9]*' "$d/ref_plan/temp1.tmp" | head -9 | tr '\n' ' ')->"
        what="$what $(grep -o 'j=-\?[0-9]*' "$d/new_plan/temp1.tmp" | head -9 | tr '\n' ' ')"
        what="$what map $(tail -1 "$d/ref_plan/temp2.tmp" 2>/dev/null)->$(tail -1 "$d/new_plan/temp2.tmp" 2>/dev/null)"
        what="$what pairs changed $(diff <(sed -n '/^\$---/,$p' "$d/ref_plan/temp1.tmp") \
            <(sed -n '/^\$---/,$p' "$d/new_plan/temp1.tmp") | grep -c '^>')"
    fi
    echo "$same $kind $h0 $hmax $loss old=$old_load new=$new_load $what"
    rm -rf "$d"
}
export -f one load
export ref new check seconds work

{
    plans | sed 's/^/plain /'
    plans | awk '$3 >= 3' | sed 's/^/tight /'
} | xargs -P 4 -L 1 bash -c 'one "$@"' _ | sort > "$work/report"
cat "$work/report"
echo "plans: $(wc -l < "$work/report"), changed: $(grep -c '^changed' "$work/report")"
bad=$(grep -E '^changed .* old=ok|new=BAD' "$work/report" | wc -l)
echo "faults (a loading plan changed, or a new table that does not load): $bad"
[ "$bad" = 0 ]
