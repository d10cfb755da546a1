#!/usr/bin/env bash
# Installs the packages, builds, starts the demo CDN on loopback, runs the
# installer against it and stops the demo CDN again when the installer ends.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/install-deps.sh
BUILD_DIR="${BUILD_DIR:-build}"
cmake -S . -B "$BUILD_DIR"
cmake --build "$BUILD_DIR" -j2
BUILD_DIR="$(cd "$BUILD_DIR" && pwd)"
# The default build trusts the demo CA under $BUILD_DIR/demo-cdn and fetches
# from https://127.0.0.1:8443 (TARNWICK_CA_BUNDLE, TARNWICK_CDN_BASE).
trap 'bash tools/demo-cdn/demo-cdn.sh stop --build "$BUILD_DIR"' EXIT
bash tools/demo-cdn/demo-cdn.sh start --build "$BUILD_DIR" --port 8443
"$BUILD_DIR/src/tarnwick"
