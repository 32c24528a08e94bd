#!/usr/bin/env bash
# Installs the Debian packages of the named groups (default: all of them).
#   scripts/install-deps.sh [app] [tests] [package]
#   app      what building and running the three programs needs (scripts/start.sh)
#   tests    what the test suites, the sanitizer and fuzz builds need on top (scripts/test.sh)
#   package  what building and checking the Debian package needs (scripts/package.sh)
# Idempotent: packages already present are not fetched again.
set -euo pipefail

APP=(
  build-essential cmake ninja-build
  qt6-base-dev qt6-base-dev-tools libgl1-mesa-dev   # Qt 6 Widgets; Qt's CMake package wants the GL headers
  qt6-translations-l10n                 # Qt's own dialogs and buttons in Russian
  qt6-tools-dev qt6-l10n-tools          # lupdate and lrelease: the application's translation files
  nlohmann-json3-dev                    # qrt-cli writes its JSON with it
  scdoc librsvg2-bin                    # manual pages and icon sizes, made by the build
)
TESTS=(
  pkg-config
  clang libclang-rt-14-dev              # libFuzzer and the sanitizer runtimes
  libgtest-dev libgmock-dev
  libmodbus-dev                         # independent Modbus peer of the tests
  ser2net                               # a real serial server (raw TCP, RFC 2217) in front of kvr-sim
  xvfb xauth                            # screenshots of the real application
  openbox xdotool                       # a window manager and real pointer events for the desktop tests
  g++-mingw-w64-x86-64-posix wine wine64   # the Windows build and its tests under Wine
)
PACKAGE=(
  dpkg-dev file                         # CPack's dependency scan (dpkg-shlibdeps), build flags
  lintian
  appstream                             # appstreamcli validate of the metainfo
)

groups=("$@")
[ ${#groups[@]} -eq 0 ] && groups=(app tests package)
wanted=()
for g in "${groups[@]}"; do
  case "$g" in
    app)   wanted+=("${APP[@]}") ;;
    tests) wanted+=("${TESTS[@]}") ;;
    package) wanted+=("${PACKAGE[@]}") ;;
    *) echo "unknown package group: $g (app, tests, package)" >&2; exit 2 ;;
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
