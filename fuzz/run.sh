#!/usr/bin/env bash
# Builds the fuzz targets with clang (libFuzzer, AddressSanitizer and
# UndefinedBehaviorSanitizer) and runs each for a bounded time.
#
#   fuzz/run.sh [seconds per target, default 60]
#
# The seeds are in fuzz/corpus/<target>; what a run adds to them stays in
# build-fuzz/corpus/<target>.  An input that makes a target fail is copied
# to fuzz/regressions/<target>, where the unit test test_faults replays it
# (with the seeds) on every test run; commit it with the fix.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${1:-60}"
out=build-fuzz

CXX="${FUZZ_CXX:-}"
if [ -z "$CXX" ]; then
  CXX="$(command -v clang++ || command -v clang++-14 || true)"
fi
if [ -z "$CXX" ]; then
  echo "fuzz/run.sh: no clang++ found" >&2
  exit 1
fi

# The dialog's prompts are printf formats held in a variable (they print
# "%%" as "%"); clang's -Wformat-security cannot see that each is a literal.
flags=(-std=c++20 -g -O1 -ffp-contract=off -fno-fast-math -fno-omit-frame-pointer
       -Wall -Wextra -Wpedantic -Werror -Wno-format-security -Iinclude -I.
       -fsanitize=address,undefined -fno-sanitize-recover=undefined)
# Every room's own include directory (src/<room>/include).
for room_include in src/*/include; do
  flags+=("-I$room_include")
done

# Everything but the program's room (its entry point and its command line,
# which no target drives), and the C API and the Python module, which no
# target drives either and which need what the CMake build makes or finds
# (the version header, pybind11).
mapfile -t sources < <(find src -name '*.cpp' ! -path 'src/app/*' ! -path 'src/capi/*' ! -path 'src/python/*' | sort)

mkdir -p "$out/obj"
objects=()
for src in "${sources[@]}"; do
  obj="$out/obj/$(echo "$src" | tr / _).o"
  "$CXX" "${flags[@]}" -fsanitize=fuzzer-no-link -c "$src" -o "$obj"
  objects+=("$obj")
done

# Target name, its source, and the longest input it is given.
targets=(
  "dialog fuzz/dialog_fuzz.cpp 4096"
  "plan fuzz/plan_fuzz.cpp 16384"
  "result fuzz/result_fuzz.cpp 65536"
)

status=0
for entry in "${targets[@]}"; do
  read -r name source max_len <<<"$entry"
  "$CXX" "${flags[@]}" -fsanitize=fuzzer "$source" "${objects[@]}" -o "$out/$name"
  rm -rf "$out/artifacts/$name"
  mkdir -p "$out/corpus/$name" "$out/artifacts/$name" "fuzz/regressions/$name"
  echo "== fuzzing $name for $seconds s"
  if ! ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
      "$out/$name" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len="$max_len" \
      -artifact_prefix="$out/artifacts/$name/" -print_final_stats=1 \
      "$out/corpus/$name" "fuzz/corpus/$name"; then
    status=1
    for found in "$out/artifacts/$name"/*; do
      [ -e "$found" ] || continue
      cp "$found" "fuzz/regressions/$name/"
      echo "fuzz/run.sh: $name failed on $found, kept in fuzz/regressions/$name" >&2
    done
  fi
done
exit "$status"
