#!/usr/bin/env bash
# The test command: installs what is missing, then builds and runs every test
#   1. a normal build,
#   2. a build with AddressSanitizer + UndefinedBehaviorSanitizer (any report fails),
#   3. the threaded tests under ThreadSanitizer,
#   4. every fuzz target for a short bounded time,
#   5. the Windows build: its tests under Wine and qrt-cli.exe against kvr-sim on a COM port.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh

export QT_QPA_PLATFORM=offscreen
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:halt_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1
jobs=$(nproc)

echo "== normal build"
scripts/build.sh normal
(cd build/normal && ctest --output-on-failure -j"$jobs" --timeout 300)

echo "== AddressSanitizer + UndefinedBehaviorSanitizer"
scripts/build.sh asan
(cd build/asan && ctest --output-on-failure -j"$jobs" --timeout 600)

echo "== ThreadSanitizer (threaded tests)"
scripts/build.sh tsan
(cd build/tsan && ctest --output-on-failure -j"$jobs" --timeout 600 -L threads)

echo "== fuzz targets"
scripts/build.sh fuzz
for f in build/fuzz/fuzz/fuzz_*; do
  [ -x "$f" ] || continue
  name=$(basename "$f")
  corpus="fuzz/corpus/${name#fuzz_}"
  work=$(mktemp -d)
  [ -d "$corpus" ] && cp -r "$corpus"/. "$work"/
  echo "-- $name"
  "$f" -max_total_time="${QRT_FUZZ_SECONDS:-20}" -max_len=1024 -print_final_stats=1 "$work" >"$work.log" 2>&1 ||
    { tail -n 40 "$work.log"; echo "fuzz target $name failed" >&2; exit 1; }
  grep -E "stat::(number_of_executed_units|new_units_added|peak_rss_mb)" "$work.log"
  rm -f "$work.log"
  rm -rf "$work"
done
echo "== Windows build under Wine"
scripts/build.sh windows
# kvr-sim stays a Linux program: the normal build's, brought up to date.
cmake --build build/normal --target kvr-sim >/dev/null
KVR_SIM=build/normal/tools/kvr-sim/kvr-sim scripts/test-windows.sh

echo "== all tests passed"
