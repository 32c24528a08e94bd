#!/usr/bin/env bash
# Builds the Debian package build/normal/qrt-utility_<version>_<arch>.deb: the three programs
# of the normal build (made with the distribution's hardening flags, see scripts/build.sh), their
# manual pages, desktop entry, icon and metainfo; the dependencies come from the binaries
# (dpkg-shlibdeps). A normal build that holds the tests is brought up to date as it is; else only
# the programs are built.
#   scripts/package.sh [extra cmake args...]
# Prints the path of the package as the last line.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh app package >&2

build=build/normal
if [ -f "$build/CMakeCache.txt" ] && grep -q '^QRT_BUILD_TESTS:BOOL=ON' "$build/CMakeCache.txt"; then
  scripts/build.sh normal "$@" >&2
else
  scripts/build.sh normal --programs "$@" >&2
fi
grep -q '^QRT_BUILD_GUI:BOOL=ON' "$build/CMakeCache.txt" ||
  { echo "the package needs the application: $build is configured without it (QRT_BUILD_GUI)" >&2; exit 1; }
rm -f "$build"/qrt-utility_*.deb
(cd "$build" && cpack -G DEB >&2)
deb=$(ls "$build"/qrt-utility_*.deb)
echo "$deb"
