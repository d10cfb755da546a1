#!/usr/bin/env bash
# Builds everything for Windows x64 on Debian 12 into build-windows/: the
# packages, the dependency prefix (tools/windows/build-deps.sh), then the
# "windows" preset. Extra arguments go to cmake's configure step; with
# --deps-only as the first argument it ends after the packages and the
# dependency prefix (CI builds those while the Linux steps run).
set -euo pipefail
cd "$(dirname "$0")/../.."
DEPS_ONLY=0
if [ "${1:-}" = "--deps-only" ]; then
  DEPS_ONLY=1
  shift
fi

# The cross compilers, wine to run the tests, osslsigncode for the package
# signatures, msgfmt for the translations, Xvfb for wine's drawing,
# rsvg-convert for the skin's pictures, the Noto fonts the skin ships, the
# demo CDN's nginx and the X tools that drive the installer's windows, and
# what build-deps.sh uses.
PACKAGES=(mingw-w64 wine wine64 osslsigncode cmake make gettext openssl ca-certificates
  nginx-light xdotool imagemagick x11-utils dpkg-dev googletest libboost-dev xvfb librsvg2-bin fonts-noto-core fonts-noto-cjk)
missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done
if [ "${#missing[@]}" -gt 0 ]; then
  SUDO=""
  if [ "$(id -u)" != "0" ]; then SUDO="sudo"; fi
  export DEBIAN_FRONTEND=noninteractive
  echo "build.sh: installing ${missing[*]}"
  $SUDO apt-get update -q
  $SUDO apt-get install -y -q --no-install-recommends "${missing[@]}"
fi

PREFIX="$(bash tools/windows/build-deps.sh | tail -1)"
[ -d "$PREFIX" ] || { echo "build.sh: build-deps.sh printed no prefix" >&2; exit 1; }
[ "$DEPS_ONLY" -eq 0 ] || exit 0

# ctest runs the test programs through wine-run.sh, which keeps wine off
# ctest's output pipe.
cmake --preset windows -DTARNWICK_WINDOWS_DEPS="$PREFIX" \
  -DTARNWICK_WINE="$PWD/tools/windows/wine-run.sh" "$@"
cmake --build --preset windows
