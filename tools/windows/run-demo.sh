#!/usr/bin/env bash
# The Windows installer's main job on this Debian machine: builds for Windows
# (tools/windows/build.sh), starts the demo CDN on loopback (addressed as
# localhost, as Schannel needs) and runs tarnwick.exe under wine against it.
# On a desktop the setup window opens for you to click through; without a
# display a scripted user goes through every window and page under Xvfb in
# English and Japanese and at 200 %, and the folder with the screenshots is
# printed at the end (tools/windows/screenshots.sh).
set -euo pipefail
cd "$(dirname "$0")/../.."
BUILD_DIR="$PWD/build-windows"
bash tools/windows/build.sh

if [ -z "${DISPLAY:-}" ]; then
  exec bash tools/windows/screenshots.sh "$BUILD_DIR"
fi

DEMO_PORT=8443
trap 'bash tools/demo-cdn/demo-cdn.sh stop --build "$BUILD_DIR"; tarnwick_wine_stop' EXIT
# Each download connection is held to 64 KiB/s, so that the progress and
# the slides can be seen.
bash tools/demo-cdn/demo-cdn.sh start --build "$BUILD_DIR" --port "$DEMO_PORT" --host localhost --limit-rate 64k
# shellcheck source=tools/windows/wine-env.sh
source tools/windows/wine-env.sh "$BUILD_DIR/demo-wine"
TARNWICK_TEST_CDN_BASE="https://localhost:$DEMO_PORT" \
  TARNWICK_TEST_CA_BUNDLE="$(tarnwick_wine_path "$BUILD_DIR/demo-cdn/ca/ca.pem")" \
  wine "$BUILD_DIR/src/tarnwick.exe" </dev/null >"$BUILD_DIR/demo-wine/tarnwick.txt" 2>&1
