#!/usr/bin/env bash
# Installs the Debian packages of the named groups (default: all of them).
#   scripts/install-deps.sh [app] [tests]
#   app    what building and running the three programs needs (scripts/start.sh)
#   tests  what the test suites, the sanitizer and fuzz builds need on top (scripts/test.sh)
# Idempotent: packages already present are not fetched again.
set -euo pipefail

APP=(
  build-essential cmake ninja-build
  qt6-base-dev qt6-base-dev-tools libgl1-mesa-dev   # Qt 6 Widgets; Qt's CMake package wants the GL headers
)
TESTS=(
  pkg-config
  clang libclang-rt-14-dev              # libFuzzer and the sanitizer runtimes
  libgtest-dev libgmock-dev
  libmodbus-dev                         # independent Modbus peer of the tests
  xvfb xauth                            # screenshots of the real application
)

groups=("$@")
[ ${#groups[@]} -eq 0 ] && groups=(app tests)
wanted=()
for g in "${groups[@]}"; do
  case "$g" in
    app)   wanted+=("${APP[@]}") ;;
    tests) wanted+=("${TESTS[@]}") ;;
    *) echo "unknown package group: $g (app, tests)" >&2; exit 2 ;;
  esac
done

missing=()
for p in "${wanted[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
echo "Installing: ${missing[*]}"
$SUDO apt-get update -qq
DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
