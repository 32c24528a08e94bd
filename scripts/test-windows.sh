#!/usr/bin/env bash
# The Windows stage of the test command, in a fresh Wine prefix of its own:
#   1. the cross-built tests (build/windows) under Wine;
#   2. qrt-cli.exe against kvr-sim, whose pseudo-terminal Wine serves as a COM port.
# Needs scripts/build.sh windows, and kvr-sim from a Linux build (KVR_SIM, default
# build/normal/tools/kvr-sim/kvr-sim).
set -euo pipefail
cd "$(dirname "$0")/.."

sim_bin=${KVR_SIM:-build/normal/tools/kvr-sim/kvr-sim}
cli=build/windows/src/cli/qrt-cli.exe
[ -x "$sim_bin" ] || { echo "test-windows: $sim_bin is missing (build it first)" >&2; exit 2; }
[ -f "$cli" ] || { echo "test-windows: $cli is missing (scripts/build.sh windows)" >&2; exit 2; }

export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="  # no Mono or Gecko installer dialogs in the boot
export WINEARCH=win64
WINEPREFIX=$(mktemp -d /tmp/qrt-wine-XXXXXX)
export WINEPREFIX
work=$(mktemp -d /tmp/qrt-wine-work-XXXXXX)
sim_pid=""
net_pid=""

cleanup() {
  [ -n "$sim_pid" ] && kill "$sim_pid" 2>/dev/null && wait "$sim_pid" 2>/dev/null
  [ -n "$net_pid" ] && kill "$net_pid" 2>/dev/null && wait "$net_pid" 2>/dev/null
  wineserver -k 2>/dev/null || true
  rm -rf "$WINEPREFIX" "$work"
}
trap cleanup EXIT

stage_start=$SECONDS
step() { echo "-- $* ($((SECONDS - stage_start)) s)"; }
fail() {
  echo "test-windows: $*" >&2
  [ -f "$work/sim.log" ] && { echo "kvr-sim log (last lines):" >&2; tail -n 20 "$work/sim.log" >&2; }
  exit 1
}

step "fresh Wine prefix"
wineboot -i >"$work/boot.log" 2>&1 || { cat "$work/boot.log" >&2; fail "wineboot failed"; }
wineserver -w
step "prefix ready"

step "cross-built tests under Wine"
(cd build/windows && ctest --output-on-failure -j"$(nproc)" --timeout 300)

# ---- qrt-cli.exe against kvr-sim on a COM port --------------------------------------------
com=COM5
start_sim() {  # kvr-sim options...; sets sim_pid and pty
  "$sim_bin" --state-file "$work/state.json" "$@" >"$work/sim.out" 2>"$work/sim.log" &
  sim_pid=$!
  for _ in $(seq 100); do
    pty=$(head -n 1 "$work/sim.out" 2>/dev/null || true)
    [ -n "$pty" ] && return 0
    sleep 0.1
  done
  fail "kvr-sim did not start"
}
state() { grep -o "\"$1\": *\"\\?[^,\"}]*" "$work/state.json" | sed 's/.*: *"\{0,1\}//'; }

# Runs qrt-cli.exe; stdout to $work/out, stderr to $work/err, status in $rc. Windows gives
# qrt-cli the user's display language, which Wine takes from the locale it started in: a check of
# a Russian text asks for Russian with --lang ru.
cli() {
  set +e
  wine "$cli" "$@" >"$work/out" 2>"$work/err"
  rc=$?
  set -e
}
expect_rc() {  # status what
  [ "$rc" -eq "$1" ] || { cat "$work/out" "$work/err" >&2; fail "$2: exit status $rc, expected $1"; }
}
expect_out() {  # text what
  grep -qF -- "$1" "$work/out" || { cat "$work/out" "$work/err" >&2; fail "$2: no '$1' in the output"; }
}
expect_err() {  # text what
  grep -qF -- "$1" "$work/err" || { cat "$work/out" "$work/err" >&2; fail "$2: no '$1' on stderr"; }
}

start_sim --type 1 --firmware 02.07
step "kvr-sim on $pty as $com"
# Wine serves a COM port from the device named in its Ports key; the key is read when the
# prefix's services start, so they are restarted after the change.
wine reg add 'HKLM\Software\Wine\Ports' /v "$com" /t REG_SZ /d "$pty" /f >/dev/null
wineserver -k
wineserver -w

step "the settings block an open leaves on $com"
QRT_TEST_COM=$com wine build/windows/tests/link/test_link.exe --gtest_filter='SettingsBlock.*' \
  >"$work/settings.log" 2>&1 || { cat "$work/settings.log" >&2; fail "settings block test"; }
grep -q '\[  PASSED  \] 1 test' "$work/settings.log" || { cat "$work/settings.log" >&2; fail "settings block test did not run"; }

cli ports --json
expect_rc 0 "ports"
expect_out "\"$com\"" "ports lists the mapped port"

cli info --port "$com" --json
expect_rc 0 "info"
expect_out '"name": "KVRV12I2OUT"' "info names the module"
expect_out '"firmware": "02.07"' "info gives the firmware"

cli read --port "$com" --lang ru
expect_rc 0 "read"
expect_out "Параметры интерфейса RS485" "read prints the groups in Russian"

step "read in English"
cli --lang en read --port "$com"
expect_rc 0 "read in English"
expect_out "Firmware version" "read prints its headings in English"
expect_out "KVRV12I2OUT" "read in English names the module"
# Cyrillic letters (U+0400..U+04FF) as their UTF-8 bytes, whatever the locale.
if LC_ALL=C grep -q $'[\xd0-\xd3][\x80-\xbf]' "$work/out" "$work/err"; then
  cat "$work/out" "$work/err" >&2
  fail "read in English: Cyrillic in the output"
fi

step "write: the module moves to address 3 at 230400, the port follows"
cli write --port "$com" --set address=3 --set speed=230400 --set filterOne=44 --json
expect_rc 0 "write"
expect_out '"confirmed": true' "write is confirmed at the new settings"
[ "$(state address)" = 3 ] && [ "$(state speed)" = 230400 ] || fail "kvr-sim did not take the new settings"
cli read --port "$com" --address 3 --speed 230400 --json
expect_rc 0 "read at the new settings"
expect_out '"filterOne": 44' "read gives the written filter"
cli read --port "$com"
expect_rc 3 "read at the old settings"

step "search (the module at the first speed)"
cli search --port "$com" --json
expect_rc 0 "search"
expect_out '"speed": 230400' "search finds the speed"
expect_out '"address": 3' "search finds the address"

step "test monitor"
cli test --port "$com" --address 3 --speed 230400 --cycles 2 --set-output 1=on --json
expect_rc 0 "test"
[ "$(grep -c '"ok": true' "$work/out")" -eq 2 ] || { cat "$work/out" >&2; fail "test: two good cycles expected"; }
[ $(($(state outputs) & 2)) -ne 0 ] || fail "test: output 1 was not switched on"

step "bad COM names"
no_device="Устройство связи с интерфейсом RS485 через COM порт не обнаружено"
for name in COM0 COMX com5; do
  cli info --port "$name" --lang ru
  expect_rc 2 "info --port $name"
  expect_err "$no_device" "info --port $name"
done
cli info --port COM1025 --lang ru
expect_rc 2 "info --port COM1025"
expect_err "Номер COM порта должен быть в диапазоне 1 - 1024" "info --port COM1025"
cli info --port COM9 --lang ru
expect_rc 5 "info --port COM9 (not present)"
expect_err "Не удалось открыть COM порт, проверьте настройки" "info --port COM9"

step "parameter file under a Cyrillic name"
cli file new --type 11 -o 'C:\users\Настройки шкафа.qrt' --set filterZero=25
expect_rc 0 "file new"
cli file show 'C:\users\Настройки шкафа.qrt' --json
expect_rc 0 "file show"
expect_out '"filterZero": 25' "file show reads back the field"

# ---- qrt-cli.exe over Winsock against kvr-sim's network listeners ---------------------------
start_net_sim() {  # kind options...; sets net_pid and net_url
  local kind=$1
  shift
  [ -n "$net_pid" ] && kill "$net_pid" 2>/dev/null && wait "$net_pid" 2>/dev/null
  local port=$((20000 + RANDOM % 20000))
  "$sim_bin" --state-file "$work/net-state.json" --listen "$kind:$port" "$@" >"$work/net.out" 2>"$work/net.log" &
  net_pid=$!
  for _ in $(seq 100); do
    net_url=$(sed -n 2p "$work/net.out" 2>/dev/null || true)
    [ -n "$net_url" ] && return 0
    sleep 0.1
  done
  fail "kvr-sim --listen $kind did not start"
}

step "rfc2217: info, and a write the line follows"
start_net_sim rfc2217 --address 6 --speed 9600
cli info --port "$net_url" --speed 9600 --address 6 --json
expect_rc 0 "info over $net_url"
expect_out '"firmware": "01.02"' "info over rfc2217"
cli write --port "$net_url" --speed 9600 --address 6 --set speed=19200 --json
expect_rc 0 "write over rfc2217"
expect_out '"confirmed": true' "write over rfc2217 is read back at the new speed"

step "modbus-tcp: info, DCON refused; tcp: a refused port"
start_net_sim modbus-tcp --address 4 --speed 19200
cli info --port "$net_url" --speed 19200 --address 4 --json
expect_rc 0 "info over $net_url"
cli info --port "$net_url" --address 4 --protocol dcon --lang ru
expect_rc 2 "DCON over a gateway"
expect_err "только Modbus" "DCON over a gateway"
kill "$net_pid" && wait "$net_pid" 2>/dev/null
net_pid=""
cli info --port "${net_url/modbus-tcp/tcp}" --lang ru
expect_rc 5 "info with nobody listening"
expect_err "соединение отклонено" "info with nobody listening"

step "windows stage passed"
