#!/usr/bin/env bash
# Configures and builds one variant into build/<variant>.
#   scripts/build.sh [normal|asan|tsan|fuzz|windows] [--programs] [extra cmake args...]
# --programs builds only qrt-utility, qrt-cli and kvr-sim (no tests, no benchmarks); the next
# build without it configures the tests and benchmarks back in.
set -euo pipefail
cd "$(dirname "$0")/.."
variant=${1:-normal}; shift || true
what=(-DQRT_BUILD_TESTS=ON -DQRT_BUILD_BENCH=ON)
if [ "${1:-}" = "--programs" ]; then
  what=(-DQRT_BUILD_TESTS=OFF -DQRT_BUILD_BENCH=OFF)
  shift
fi
args=(-G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo)
# The AddressSanitizer build: -O1 and line tables only, as their reports need; it halves what the
# compiler spends on the optimised code (the tests' own code is built without optimisation anyway).
sanitized=(-DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g1 -DNDEBUG" -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O1 -g1 -DNDEBUG")
case "$variant" in
  # The normal build is also the package's: the distribution's hardening flags (scripts/package.sh
  # packs the programs built here rather than building them a second time).
  normal) args+=("${what[@]}")
          if command -v dpkg-buildflags >/dev/null; then
            export DEB_BUILD_MAINT_OPTIONS=hardening=+all
            args+=(-DCMAKE_CXX_FLAGS="$(dpkg-buildflags --get CXXFLAGS) $(dpkg-buildflags --get CPPFLAGS)"
                   -DCMAKE_C_FLAGS="$(dpkg-buildflags --get CFLAGS) $(dpkg-buildflags --get CPPFLAGS)"
                   -DCMAKE_EXE_LINKER_FLAGS="$(dpkg-buildflags --get LDFLAGS)")
          fi ;;
  asan)   args+=(-DQRT_SANITIZE=ON -DQRT_BUILD_TESTS=ON -DQRT_BUILD_BENCH=OFF "${sanitized[@]}") ;;
  # ThreadSanitizer keeps the build type's -O2: its threaded tests watch character times, which
  # slower code would crowd.
  tsan)   args+=(-DQRT_TSAN=ON -DQRT_BUILD_TESTS=ON -DQRT_BUILD_BENCH=OFF -DQRT_BUILD_GUI=OFF) ;;  # threaded tests need no GUI
  fuzz)   args+=(-DQRT_FUZZ=ON -DQRT_BUILD_TESTS=OFF -DQRT_BUILD_BENCH=OFF -DQRT_BUILD_GUI=OFF
                 -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++) ;;
  # Cross-built with mingw-w64: the core, qrt-cli.exe and the tests that need no
  # pseudo-terminal; ctest runs them under Wine.
  windows) args+=(-DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake -DQRT_BUILD_GUI=OFF -DQRT_BUILD_TESTS=ON -DQRT_BUILD_BENCH=OFF) ;;
  *) echo "unknown variant: $variant" >&2; exit 2 ;;
esac
cmake -S . -B "build/$variant" "${args[@]}" "$@" >/dev/null
cmake --build "build/$variant" -j"$(nproc)"
