#!/usr/bin/env bash
# Installs the packages, builds, and runs the installer.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/install-deps.sh
BUILD_DIR="${BUILD_DIR:-build}"
cmake -S . -B "$BUILD_DIR"
cmake --build "$BUILD_DIR" -j2
"$BUILD_DIR/src/tarnwick"
