#!/usr/bin/env bash
# Builds and starts QRT Utility. When no USB serial adapter is present, a simulated
# module (kvr-sim) is started on a virtual port, and that port is offered in the
# COM port list, so that every feature can be tried without hardware.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh app
scripts/build.sh normal --programs
bin=build/normal

# An RS-485 adapter is a USB serial or ACM device; an on-board UART alone does not count.
extra=()
if ! "$bin/src/cli/qrt-cli" ports 2>/dev/null | grep -qE '/dev/tty(USB|ACM)'; then
  simdir=$(mktemp -d)
  link="$simdir/ttyKVR0"
  "$bin/tools/kvr-sim/kvr-sim" --link "$link" ${KVR_SIM_ARGS:-} >"$simdir/sim.out" 2>"$simdir/sim.log" &
  simpid=$!
  trap 'kill "$simpid" 2>/dev/null || true; wait "$simpid" 2>/dev/null || true; rm -rf "$simdir"' EXIT
  for _ in $(seq 50); do [ -e "$link" ] && break; sleep 0.1; done
  if [ -e "$link" ]; then
    echo "No serial adapter found: a simulated module (kvr-sim) answers on $link"
    extra=(--extra-port "$link")
  else
    echo "No serial adapter found, and kvr-sim did not start (see $simdir/sim.log)" >&2
  fi
fi

"$bin/src/ui/qrt-utility" "${extra[@]}" "$@"
