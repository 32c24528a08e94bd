#!/usr/bin/env bash
# The test command: installs what is missing, then builds and runs the named variants
# (default: all of them, in this order):
#   normal  a normal build, every test;
#   asan    AddressSanitizer + UndefinedBehaviorSanitizer, every test (any report fails);
#   tsan    the threaded tests under ThreadSanitizer;
#   fuzz    every fuzz target for a short bounded time (QRT_FUZZ_SECONDS, 20 s by default).
#   scripts/test.sh [variant...]
# A variant is a function variant_<name> below plus its name in VARIANTS.
set -euo pipefail
cd "$(dirname "$0")/.."

VARIANTS=(normal asan tsan fuzz)

export QT_QPA_PLATFORM=offscreen
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:halt_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1
jobs=$(nproc)

variant_normal() {
  scripts/build.sh normal
  (cd build/normal && ctest --output-on-failure -j"$jobs" --timeout 300)
}

variant_asan() {
  scripts/build.sh asan
  (cd build/asan && ctest --output-on-failure -j"$jobs" --timeout 600)
}

variant_tsan() {
  scripts/build.sh tsan
  (cd build/tsan && ctest --output-on-failure -j"$jobs" --timeout 600 -L threads)
}

# Each target runs on a copy of its seed corpus in a scratch folder; whatever libFuzzer leaves
# behind (crash-*, leak-*, timeout-* inputs, the log) stays in that folder, printed on failure.
variant_fuzz() {
  scripts/build.sh fuzz
  local f name corpus work
  for f in build/fuzz/fuzz/fuzz_*; do
    [ -x "$f" ] || continue
    name=$(basename "$f")
    corpus="fuzz/corpus/${name#fuzz_}"
    work=$(mktemp -d "${TMPDIR:-/tmp}/qrt-$name.XXXXXX")
    mkdir "$work/corpus" "$work/artifacts"
    [ -d "$corpus" ] && cp -r "$corpus"/. "$work/corpus"/
    echo "-- $name"
    if ! "$f" -max_total_time="${QRT_FUZZ_SECONDS:-20}" -max_len=1024 -print_final_stats=1 \
        -artifact_prefix="$work/artifacts/" "$work/corpus" >"$work/fuzz.log" 2>&1; then
      tail -n 40 "$work/fuzz.log"
      echo "fuzz target $name failed; its inputs and log are in $work:" >&2
      ls -l "$work/artifacts" >&2
      return 1
    fi
    grep -E "stat::(number_of_executed_units|new_units_added|peak_rss_mb)" "$work/fuzz.log"
    rm -rf "$work"
  done
}

requested=("$@")
[ ${#requested[@]} -eq 0 ] && requested=("${VARIANTS[@]}")
for v in "${requested[@]}"; do
  if [[ ! " ${VARIANTS[*]} " =~ " $v " ]]; then
    echo "unknown variant: $v (one of: ${VARIANTS[*]})" >&2
    exit 2
  fi
done

scripts/install-deps.sh app tests
for v in "${requested[@]}"; do
  echo "== $v"
  "variant_$v"
done
echo "== passed: ${requested[*]}"
