#!/usr/bin/env bash
# The test command: installs what is missing, then builds and runs the named variants
# (default: all of them, in this order):
#   normal  a normal build, every test;
#   asan    AddressSanitizer + UndefinedBehaviorSanitizer, every test (any report fails);
#   tsan    the threaded tests under ThreadSanitizer;
#   fuzz    every fuzz target for a short bounded time (QRT_FUZZ_SECONDS, 20 s by default);
#   package the Debian package: lintian, dependencies resolvable, the unpacked programs run;
#   windows the mingw-w64 cross-build: its tests under Wine and qrt-cli.exe against kvr-sim on a COM port.
#   scripts/test.sh [variant...]
# A variant is a function variant_<name> below plus its name in VARIANTS.
set -euo pipefail
cd "$(dirname "$0")/.."

VARIANTS=(normal asan tsan fuzz package windows)

export QT_QPA_PLATFORM=offscreen
# Russian, the default language, whatever the machine's locale: the English runs say so themselves.
export LC_ALL=C.UTF-8
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:halt_on_error=1
export LSAN_OPTIONS="suppressions=$PWD/tests/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1
# Most tests spend their time waiting on lines and time-outs rather than computing, so twice as many
# run at once as there are processors (those that watch character times run on their own).
jobs=$(( $(nproc) * 2 ))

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

# The package as a user gets it: apt must be able to resolve what it depends on, lintian finds
# no error, its AppStream metadata validates, and the programs unpacked from it run on their own.
variant_package() {
  local deb unpacked version
  deb=$(scripts/package.sh)
  echo "-- $deb"
  lintian --fail-on error --no-tag-display-limit "$deb"
  unpacked=$(mktemp -d "${TMPDIR:-/tmp}/qrt-package.XXXXXX")
  dpkg-deb -x "$deb" "$unpacked"
  # The AppStream metadata as software centres read it: no error, no warning.
  ls "$unpacked"/usr/share/metainfo/*.metainfo.xml >/dev/null ||
    { echo "the package holds no AppStream metainfo" >&2; return 1; }
  appstreamcli validate --no-net "$unpacked"/usr/share/metainfo/*.metainfo.xml
  apt-get install -s "./$deb" >"$deb.apt.log" 2>&1 ||
    { cat "$deb.apt.log"; echo "the package's dependencies do not resolve" >&2; return 1; }
  grep -q "^Inst qrt-utility " "$deb.apt.log" || grep -q "qrt-utility is already the newest" "$deb.apt.log" ||
    { cat "$deb.apt.log"; echo "apt would not install the package" >&2; return 1; }
  version=$(dpkg-deb -f "$deb" Version)
  for p in qrt-cli kvr-sim qrt-utility; do
    [ "$("$unpacked/usr/bin/$p" --version)" = "$p $version" ] ||
      { echo "$p --version does not say $version" >&2; return 1; }
  done
  # The application's help needs no display either.
  env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$unpacked/usr/bin/qrt-utility" --help | grep -q -- "--extra-port" ||
    { echo "qrt-utility --help does not print without a display" >&2; return 1; }
  "$unpacked/usr/bin/qrt-cli" file new --type 11 -o "$unpacked/set.qrt" --set filterOne=20 --set parity=Четность
  "$unpacked/usr/bin/qrt-cli" file show "$unpacked/set.qrt" --json >"$unpacked/set.json"
  grep -q '"filterOne": *"\?20' "$unpacked/set.json" && grep -q '"parity": *"Четность"' "$unpacked/set.json" ||
    { cat "$unpacked/set.json"; echo "the parameter file did not round-trip" >&2; return 1; }
  rm -rf "$unpacked" "$deb.apt.log"
  echo "package ok: $deb"
}

variant_windows() {
  scripts/build.sh windows
  # kvr-sim stays a Linux program: the normal build's, brought up to date.
  if [ -f build/normal/build.ninja ]; then
    cmake --build build/normal --target kvr-sim >/dev/null
  else
    scripts/build.sh normal --programs
  fi
  KVR_SIM=build/normal/tools/kvr-sim/kvr-sim scripts/test-windows.sh
}

requested=("$@")
[ ${#requested[@]} -eq 0 ] && requested=("${VARIANTS[@]}")
for v in "${requested[@]}"; do
  if [[ ! " ${VARIANTS[*]} " =~ " $v " ]]; then
    echo "unknown variant: $v (one of: ${VARIANTS[*]})" >&2
    exit 2
  fi
done

# Each stage's time, and the total, at the end: what a change costs the test command shows there.
times=()
started=$SECONDS
stage_start=$SECONDS
scripts/install-deps.sh app tests package
times+=("install-deps $((SECONDS - stage_start)) s")
report_times() {
  echo "== stage times: ${times[*]}; total $((SECONDS - started)) s"
}
trap report_times EXIT
for v in "${requested[@]}"; do
  echo "== $v"
  stage_start=$SECONDS
  "variant_$v"
  times+=("$v $((SECONDS - stage_start)) s")
done
echo "== passed: ${requested[*]}"
