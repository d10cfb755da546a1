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
cmake --build "$BUILD_DIR" -j2
FETCH_DIR="$(mktemp -d)"
trap 'rm -rf "$FETCH_DIR"; bash tools/demo-cdn/demo-cdn.sh stop --build "$BUILD_DIR"' EXIT
bash tools/demo-cdn/demo-cdn.sh start --build "$BUILD_DIR" --port "$DEMO_PORT"
if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  # On a desktop: the setup window, for the user to click through.
  "$BUILD_DIR/src/tarnwick"
else
  # No display: the windows run under Xvfb and their screenshots (English and
  # Japanese, every dialog, scale 2) go to the folder printed at the end.
  sh tools/screenshots.sh "$BUILD_DIR"
fi
# The download window comes with a later build; to show the download side
# working against the same CDN, the engine's command-line tool fetches the
# product package with the build's settings into a scratch folder.
"$BUILD_DIR/tools/fetch/tarnwick-fetch" --ca "$DEMO_CA" "$DEMO_BASE/download/qorvex_setup_free.exe" "$FETCH_DIR"
