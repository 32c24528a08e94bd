#!/usr/bin/env bash
# Builds the Debian package build/package/qrt-utility_<version>_<arch>.deb: the three
# programs with the distribution's hardening flags, their manual pages, desktop entry, icon
# and metainfo; the dependencies come from the binaries (dpkg-shlibdeps).
#   scripts/package.sh [extra cmake args...]
# Prints the path of the package as the last line.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh app package >&2

export DEB_BUILD_MAINT_OPTIONS=hardening=+all
cxxflags="$(dpkg-buildflags --get CXXFLAGS) $(dpkg-buildflags --get CPPFLAGS)"
cflags="$(dpkg-buildflags --get CFLAGS) $(dpkg-buildflags --get CPPFLAGS)"
ldflags=$(dpkg-buildflags --get LDFLAGS)

build=build/package
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DQRT_BUILD_TESTS=OFF -DQRT_BUILD_BENCH=OFF -DQRT_BUILD_GUI=ON \
  -DCMAKE_CXX_FLAGS="$cxxflags" -DCMAKE_C_FLAGS="$cflags" -DCMAKE_EXE_LINKER_FLAGS="$ldflags" \
  "$@" >/dev/null
cmake --build "$build" -j"$(nproc)" >&2
rm -f "$build"/qrt-utility_*.deb
(cd "$build" && cpack -G DEB >&2)
deb=$(ls "$build"/qrt-utility_*.deb)
echo "$deb"
