#!/usr/bin/env bash
# Installs the packages, builds, starts the demo CDN on loopback, runs the
# installer against it and stops the demo CDN again when the installer ends.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/install-deps.sh
BUILD_DIR="${BUILD_DIR:-build}"
mkdir -p "$BUILD_DIR"
BUILD_DIR="$(cd "$BUILD_DIR" && pwd)"
DEMO_PORT=8443
DEMO_BASE="https://127.0.0.1:$DEMO_PORT"
# The demo CDN makes its CA on its first start in the build folder.
DEMO_CA="$BUILD_DIR/demo-cdn/ca/ca.pem"
# Set here as well, so a build folder configured earlier with other values is
# pointed at the demo too.
cmake -S . -B "$BUILD_DIR" -DTARNWICK_CDN_BASE="$DEMO_BASE" -DTARNWICK_CA_BUNDLE="$DEMO_CA"
# Only what the demo runs (the installer, its effect library, the sample
# packages); the test suites are built by tools/run-tests.sh.
cmake --build "$BUILD_DIR" -j2 --target demo
trap 'bash tools/demo-cdn/demo-cdn.sh stop --build "$BUILD_DIR"' EXIT
# Each download connection is held to 64 KiB/s, so that the download takes a
# few seconds and its progress and slides can be seen.
bash tools/demo-cdn/demo-cdn.sh start --build "$BUILD_DIR" --port "$DEMO_PORT" --limit-rate 64k
if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  # On a desktop: the setup window, for the user to click through; the
  # download window follows "Install Now".
  "$BUILD_DIR/src/tarnwick"
else
  # No display: the windows run under Xvfb, where a scripted user also
  # installs the product through the download window; the screenshots of
  # every page (English and Japanese, every dialog, scale 2) go to the folder
  # printed at the end.
  CDN_BASE="$DEMO_BASE" CDN_CA="$DEMO_CA" sh tools/screenshots.sh "$BUILD_DIR"
fi
