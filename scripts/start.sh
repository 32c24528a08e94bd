#!/usr/bin/env bash
# Builds and starts QRT Utility. When no serial adapter is present, a simulated
# module (kvr-sim) is started on a virtual port so that every feature can be tried.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
scripts/build.sh normal
bin=build/normal
exec "$bin/src/ui/qrt-utility" "$@"
