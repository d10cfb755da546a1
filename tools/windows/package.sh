#!/usr/bin/env bash
# Builds the Windows installer (tools/windows/build.sh) and packs what a user
# runs into build-windows/tarnwick-win64.zip: tarnwick.exe, the effect library
# UiFeatureEffect.dll, the libcurl DLL it loads from its own folder, the
# skin_anima folder (layouts, pictures, catalogs, the Noto fonts) and the
# licence texts of everything linked or shipped. The programs are stripped of
# their debugging sections. Prints the path of the zip file.
#
# The build is the demo build: it downloads from the demo CDN on this
# machine's loopback (tools/demo-cdn) and trusts the demo CA and signer.
set -euo pipefail
cd "$(dirname "$0")/../.."
BUILD_DIR="build-windows"

bash tools/windows/build.sh >&2

# The licence texts come with Debian's packages of the same sources (their
# copyright files carry the licences): libcurl, pugixml, Boost's headers, the
# C and C++ runtimes of mingw-w64 and GCC, and the fonts.
declare -A LICENCES=(
  [libcurl4]=curl
  [libpugixml1v5]=pugixml
  [libboost1.74-dev]=boost
  [gcc-mingw-w64-base]=gcc-runtime-libraries
  [mingw-w64-x86-64-dev]=mingw-w64-runtime
  [fonts-noto-core]=noto-sans
  [fonts-noto-cjk]=noto-sans-cjk
)
missing=()
for pkg in "${!LICENCES[@]}"; do
  [ -f "/usr/share/doc/$pkg/copyright" ] || missing+=("$pkg")
done
if [ "${#missing[@]}" -gt 0 ]; then
  SUDO=""
  if [ "$(id -u)" != "0" ]; then SUDO="sudo"; fi
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -q >&2
  $SUDO apt-get install -y -q --no-install-recommends "${missing[@]}" >&2
fi

curl_dll="$(head -n1 "$(sed -n 's/^TARNWICK_WINDOWS_DEPS:[A-Z]*=//p' "$BUILD_DIR/CMakeCache.txt")/curl-dll-name.txt")"
package="$BUILD_DIR/package/tarnwick-win64"
rm -rf "$BUILD_DIR/package"
mkdir -p "$package/licences"
for f in tarnwick.exe UiFeatureEffect.dll "$curl_dll"; do
  [ -f "$BUILD_DIR/src/$f" ] || { echo "package: $BUILD_DIR/src/$f is missing" >&2; exit 1; }
  x86_64-w64-mingw32-strip --strip-debug -o "$package/$f" "$BUILD_DIR/src/$f"
done
cp -r "$BUILD_DIR/src/skin_anima" "$package/skin_anima"
for pkg in "${!LICENCES[@]}"; do
  cp "/usr/share/doc/$pkg/copyright" "$package/licences/${LICENCES[$pkg]}.txt"
done

zip="$BUILD_DIR/tarnwick-win64.zip"
rm -f "$zip"
(cd "$BUILD_DIR/package" && cmake -E tar cf ../tarnwick-win64.zip --format=zip tarnwick-win64)
echo "$PWD/$zip"
