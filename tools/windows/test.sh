#!/usr/bin/env bash
# Builds for Windows (tools/windows/build.sh, fast when nothing changed) and
# runs the whole suite under wine in a private prefix made for this run;
# exits with ctest's status. Extra arguments go to ctest.
set -euo pipefail
cd "$(dirname "$0")/../.."
BUILD_DIR="build-windows"

bash tools/windows/build.sh

# The wineserver is stopped however this script ends, also when the prefix
# could not be made.
trap 'tarnwick_wine_stop 2>/dev/null || true' EXIT
# shellcheck source=tools/windows/wine-env.sh
source tools/windows/wine-env.sh "$BUILD_DIR"

# Per-test timeouts are set in CMake. A failed test runs once more before it
# counts as failed: under wine on a busy machine process starts and thread
# wake-ups take seconds at times; a test that fails twice fails the run.
# ctest's summary stays the last thing printed (the wineserver stops
# quietly); a copy of the run is kept.
set +e
ctest --test-dir "$BUILD_DIR" -j2 --output-on-failure --repeat until-pass:2 "$@" </dev/null 2>&1 | tee "$BUILD_DIR/ctest-windows.log"
status=${PIPESTATUS[0]}
exit "$status"
