#!/usr/bin/env bash
# Builds the fuzz targets with clang (libFuzzer, AddressSanitizer and
# UndefinedBehaviorSanitizer) as the CMake targets of fuzz/CMakeLists.txt in
# build-fuzz, then runs each for a bounded time.
#
#   fuzz/run.sh [seconds per target, default 60]
#   fuzz/run.sh --build-only
#
# FUZZ_CXX names the compiler (clang++ by default), FUZZ_JOBS the parallel
# jobs of the build (the cores by default).  The seeds are in
# fuzz/corpus/<target>; what a run adds to them stays in
# build-fuzz/corpus/<target>.  An input that makes a target fail is copied
# to fuzz/regressions/<target>, where the unit test test_faults replays it
# (with the seeds) on every test run; commit it with the fix.
set -euo pipefail
cd "$(dirname "$0")/.."
out=build-fuzz
build_only=false
seconds=60
case "${1:-}" in
  --build-only) build_only=true ;;
  "") ;;
  *) seconds="$1" ;;
esac

CXX="${FUZZ_CXX:-}"
if [ -z "$CXX" ]; then
  CXX="$(command -v clang++ || command -v clang++-14 || true)"
fi
if [ -z "$CXX" ]; then
  echo "fuzz/run.sh: no clang++ found" >&2
  exit 1
fi

cmake -S . -B "$out" -DCMAKE_CXX_COMPILER="$CXX" -DO1_FUZZ=ON -DBUILD_TESTING=OFF >/dev/null
cmake --build "$out" --target fuzz_targets -j"${FUZZ_JOBS:-$(nproc)}"
if "$build_only"; then
  exit 0
fi

# Target name and the longest input it is given.
targets=(
  "dialog 4096"
  "plan 16384"
  "result 65536"
)

status=0
for entry in "${targets[@]}"; do
  read -r name max_len <<<"$entry"
  rm -rf "$out/artifacts/$name"
  mkdir -p "$out/corpus/$name" "$out/artifacts/$name" "fuzz/regressions/$name"
  echo "== fuzzing $name for $seconds s"
  if ! ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
      "$out/fuzz/$name" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len="$max_len" \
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
