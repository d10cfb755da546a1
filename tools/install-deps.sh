#!/usr/bin/env bash
# Installs every Debian package that the build, the tests, the demo and the
# benchmarks need. Safe to run again; asks nothing.
set -euo pipefail
SUDO=""
if [ "$(id -u)" != "0" ]; then SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -q
$SUDO apt-get install -y -q --no-install-recommends \
  build-essential cmake pkg-config git \
  libcurl4-openssl-dev libssl-dev openssl ca-certificates \
  libboost-dev \
  libpugixml-dev libgtk-3-dev gettext \
  libgtest-dev libgmock-dev libbenchmark-dev \
  nginx-light aria2 curl \
  xvfb xauth xdotool imagemagick x11-utils \
  librsvg2-bin fonts-dejavu-core fonts-noto-core fonts-noto-cjk procps time
# The accessibility tests read the windows through AT-SPI on a private D-Bus:
# the client library, the accessibility bus launcher and registry (nothing
# GTK depends on pulls them in), a bus daemon and dbus-send.
$SUDO apt-get install -y -q --no-install-recommends \
  libatspi2.0-dev at-spi2-core dbus-daemon dbus-bin
# The fuzz targets need clang and its runtime libraries (libFuzzer and the
# sanitizers), which are in a package named after clang's major version.
$SUDO apt-get install -y -q --no-install-recommends clang binutils
CLANG_MAJOR="$(clang -dumpversion | cut -d. -f1)"
$SUDO apt-get install -y -q --no-install-recommends "libclang-rt-${CLANG_MAJOR}-dev"
