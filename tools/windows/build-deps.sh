#!/usr/bin/env bash
# Builds the Windows x64 dependencies (libcurl with Schannel, pugixml,
# GoogleTest, the Boost headers) into a prefix outside the clone, keyed by the
# versions that went into it, and prints that prefix as the last stdout line.
#
#   PREFIX=$(bash tools/windows/build-deps.sh | tail -1)
#
# A complete prefix (its stamp file is written last) is reused as it is. The
# sources are Debian's (apt-get source), so the versions follow the machine's
# suite and its security updates. Build output goes to <root>/<key>.log; the
# root is $TARNWICK_WINDOWS_DEPS_ROOT, by default ~/.cache/tarnwick/windows-deps.
set -euo pipefail

# Bump when the way a prefix is built changes, so that old prefixes are not reused.
RECIPE=2
HOST=x86_64-w64-mingw32
CC_POSIX="${HOST}-gcc-posix"
GCC_PACKAGE=gcc-mingw-w64-x86-64-posix
SRC_DIR="$(cd "$(dirname "$0")/../.." && pwd)"
TOOLCHAIN="$SRC_DIR/cmake/toolchains/mingw-w64-x86_64.cmake"
ROOT="${TARNWICK_WINDOWS_DEPS_ROOT:-$HOME/.cache/tarnwick/windows-deps}"

SUDO=""
if [ "$(id -u)" != "0" ]; then SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive

say() { echo "build-deps: $*" >&2; }
die() { say "$*"; exit 1; }

mkdir -p "$ROOT"
# Two builds at once (two clones, two scripts) would fill the same prefix.
exec 9>"$ROOT/.lock"
if ! flock -n 9; then
  say "waiting for another build-deps.sh run to finish"
  flock 9
fi

# --- packages and source lists -------------------------------------------

SETUP_LOG="$ROOT/setup.log"
: >"$SETUP_LOG"
run_logged() {
  if ! "$@" >>"$SETUP_LOG" 2>&1; then
    say "failed: $*  (log: $SETUP_LOG)"
    exit 1
  fi
}

have_deb_src() {
  local f
  for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
    [ -f "$f" ] && grep -Eq '^[[:space:]]*deb-src[[:space:]]' "$f" && return 0
  done
  for f in /etc/apt/sources.list.d/*.sources; do
    [ -f "$f" ] && grep -Eiq '^Types:.*\bdeb-src\b' "$f" && return 0
  done
  return 1
}

# Source entries mirror the machine's own binary entries: same archives, same
# suites, same keys. They go to a file of their own so that the system's file
# stays as it was.
add_deb_src() {
  local deb822=/etc/apt/sources.list.d/debian.sources
  if [ -f "$deb822" ] && grep -Eiq '^Types:.*\bdeb\b' "$deb822"; then
    awk '
      function flush() {
        if (isdeb && enabled && uris != "") {
          printf "%sTypes: deb-src\nURIs: %s\nSuites: %s\n", sep, uris, suites
          if (comps != "") printf "Components: %s\n", comps
          if (signed != "") printf "Signed-By:%s%s\n", (substr(signed, 1, 1) == "\n" ? "" : " "), signed
          sep = "\n"
        }
        isdeb = 0; enabled = 1; uris = suites = comps = signed = ""; field = ""
      }
      BEGIN { flush() }
      /^[[:space:]]*$/ { flush(); next }
      /^#/ { next }
      /^[[:space:]]/ {
        if (field == "signed-by") signed = signed "\n" $0
        next
      }
      {
        name = tolower(substr($0, 1, index($0, ":") - 1))
        value = substr($0, index($0, ":") + 1)
        sub(/^[[:space:]]+/, "", value); sub(/[[:space:]]+$/, "", value)
        field = name
        if (name == "types") { n = split(value, t, /[[:space:]]+/); for (i = 1; i <= n; i++) if (t[i] == "deb") isdeb = 1 }
        else if (name == "enabled") { if (tolower(value) == "no") enabled = 0 }
        else if (name == "uris") uris = value
        else if (name == "suites") suites = value
        else if (name == "components") comps = value
        else if (name == "signed-by") signed = value
      }
      END { flush() }
    ' "$deb822" | $SUDO tee /etc/apt/sources.list.d/tarnwick-deb-src.sources >/dev/null
    say "added source entries: /etc/apt/sources.list.d/tarnwick-deb-src.sources"
  elif [ -f /etc/apt/sources.list ] && grep -Eq '^[[:space:]]*deb[[:space:]]' /etc/apt/sources.list; then
    sed -nE 's/^[[:space:]]*deb([[:space:]])/deb-src\1/p' /etc/apt/sources.list \
      | $SUDO tee /etc/apt/sources.list.d/tarnwick-deb-src.list >/dev/null
    say "added source entries: /etc/apt/sources.list.d/tarnwick-deb-src.list"
  else
    die "no Debian archive entries found in /etc/apt to derive source entries from"
  fi
}

PACKAGES=(dpkg-dev mingw-w64 cmake make googletest libboost-dev)
missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done
updated=0
apt_update() { run_logged $SUDO apt-get update -q; updated=1; }
if ! have_deb_src; then
  add_deb_src
  apt_update
fi
if [ "${#missing[@]}" -gt 0 ]; then
  [ "$updated" = 1 ] || apt_update
  say "installing ${missing[*]}"
  run_logged $SUDO apt-get install -y -q --no-install-recommends "${missing[@]}"
fi

# --- the key ----------------------------------------------------------------

# The version apt-get source would fetch, read from the .dsc it names.
source_version() {
  apt-get source --print-uris -qq "$1" 2>>"$SETUP_LOG" \
    | sed -nE "s/^'[^']*' $1_([^ ]+)\.dsc .*/\1/p" | head -1
}
CURL_V="$(source_version curl)"
if [ -z "$CURL_V" ] && [ "$updated" = 0 ]; then
  apt_update
  CURL_V="$(source_version curl)"
fi
PUGI_V="$(source_version pugixml)"
GTEST_V="$(dpkg-query -W -f='${Version}' googletest)"
GCC_V="$(dpkg-query -W -f='${Version}' "$GCC_PACKAGE" 2>/dev/null || true)"
if [ -z "$CURL_V" ] || [ -z "$PUGI_V" ]; then die "apt-get source finds no curl or pugixml (log: $SETUP_LOG)"; fi
[ -n "$GCC_V" ] || die "$GCC_PACKAGE is not installed"

KEY="curl-${CURL_V}_pugixml-${PUGI_V}_googletest-${GTEST_V}_gcc-${GCC_V}_r${RECIPE}"
KEY="$(printf '%s' "$KEY" | tr -c 'A-Za-z0-9.+~_-' '_')"
PREFIX="$ROOT/$KEY"
STAMP="$PREFIX/.complete"

if [ -f "$STAMP" ]; then
  say "reusing $PREFIX"
  echo "$PREFIX"
  exit 0
fi

# --- the build --------------------------------------------------------------

LOG="$ROOT/$KEY.log"
WORK="$ROOT/work-$KEY"
say "building into $PREFIX (log: $LOG)"
rm -rf "$PREFIX" "$WORK"
mkdir -p "$PREFIX" "$WORK"
exec 3>&2 4>&1 >"$LOG" 2>&1
# shellcheck disable=SC2154
trap 'rc=$?; [ $rc = 0 ] || echo "build-deps: failed ($rc); log: $LOG" >&3' EXIT
START=$SECONDS
step() {
  echo "==== $* (at $((SECONDS - START)) s)"
  echo "build-deps: $* (at $((SECONDS - START)) s)" >&3
}

fetch_source() { # name -> prints the unpacked folder
  mkdir -p "$WORK/src-$1"
  (cd "$WORK/src-$1" && apt-get source -q "$1") >&2
  find "$WORK/src-$1" -mindepth 1 -maxdepth 1 -type d -name "$1-*" | head -1
}

step "curl $CURL_V (Schannel)"
CURL_SRC="$(fetch_source curl)"
CURL_BUILD="$WORK/curl-build"
mkdir -p "$CURL_BUILD"
# Only HTTP(S) through Schannel: no other TLS library, no compression or
# name libraries, so that the DLL needs nothing but Windows' own DLLs. The
# resolver thread is a Win32 one (with pthreads it would need winpthread's
# DLL); libgcc goes in statically, and libtool keeps that flag only in CC.
# Only the DLL and its import library: the programs load libcurl at run time,
# and a static library as well would compile every source twice.
(
  cd "$CURL_BUILD"
  "$CURL_SRC/configure" --host="$HOST" --prefix="$PREFIX" \
    CC="$CC_POSIX -static-libgcc" \
    --enable-shared --disable-static --disable-manual --disable-dependency-tracking \
    --with-schannel --without-openssl --without-gnutls --without-mbedtls \
    --without-wolfssl --without-bearssl --without-rustls --without-ca-bundle --without-ca-path \
    --without-zlib --without-brotli --without-zstd --without-libidn2 --without-libpsl \
    --without-nghttp2 --without-ngtcp2 --without-nghttp3 --without-libssh2 --without-libssh \
    --without-librtmp --without-libgsasl \
    --disable-ldap --disable-ldaps --disable-rtsp --disable-dict --disable-telnet \
    --disable-tftp --disable-pop3 --disable-imap --disable-smb --disable-smtp \
    --disable-gopher --disable-mqtt --disable-ftp --enable-threaded-resolver --disable-pthreads
  make -j2 -C lib
  make -C lib install
  make -C include install
  make install-pkgconfigDATA
)
CURL_DLL="$(find "$PREFIX/bin" -maxdepth 1 -name 'libcurl*.dll' -printf '%f\n' | head -1)"
[ -n "$CURL_DLL" ] || { echo "no libcurl DLL was installed"; exit 1; }
echo "$CURL_DLL" >"$PREFIX/curl-dll-name.txt"

# Anything the DLL imports must already be on every Windows machine.
imports="$("$HOST-objdump" -p "$PREFIX/bin/$CURL_DLL" | sed -nE 's/^[[:space:]]*DLL Name: //p')"
echo "$CURL_DLL imports:"; echo "$imports"
while read -r dll; do
  case "$(printf '%s' "$dll" | tr '[:upper:]' '[:lower:]')" in
    kernel32.dll | advapi32.dll | crypt32.dll | ws2_32.dll | bcrypt.dll | secur32.dll | \
      msvcrt.dll | user32.dll | normaliz.dll | wldap32.dll | iphlpapi.dll | shell32.dll | \
      ole32.dll | api-ms-win-*) ;;
    *) echo "$CURL_DLL imports $dll, which Windows does not ship"; exit 1 ;;
  esac
done <<<"$imports"

cmake_dep() { # source build-folder [cmake options...]
  local src="$1" build="$2"
  shift 2
  cmake -S "$src" -B "$build" -DCMAKE_TOOLCHAIN_FILE="$TOOLCHAIN" \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$PREFIX" -DBUILD_SHARED_LIBS=OFF "$@"
  cmake --build "$build" -j2
  cmake --install "$build"
}

step "pugixml $PUGI_V"
PUGI_SRC="$(fetch_source pugixml)"
cmake_dep "$PUGI_SRC" "$WORK/pugixml-build" -DPUGIXML_BUILD_TESTS=OFF

step "googletest $GTEST_V"
cmake_dep /usr/src/googletest "$WORK/googletest-build" -DBUILD_GMOCK=ON -DINSTALL_GTEST=ON \
  -DCMAKE_EXE_LINKER_FLAGS="-static-libgcc -static-libstdc++"

step "Boost headers"
mkdir -p "$PREFIX/include"
# Only header-only libraries are used on Windows: the host's headers serve.
ln -sfn /usr/include/boost "$PREFIX/include/boost"

for f in include/curl/curl.h "lib/libcurl.dll.a" "bin/$CURL_DLL" include/pugixml.hpp \
  include/gtest/gtest.h include/gmock/gmock.h lib/libgtest.a lib/libgmock.a \
  include/boost/config.hpp; do
  [ -e "$PREFIX/$f" ] || { echo "missing after the build: $PREFIX/$f"; exit 1; }
done

rm -rf "$WORK"
ELAPSED=$((SECONDS - START))
printf 'key %s\nbuilt %s in %d s\n' "$KEY" "$(date -u +%Y-%m-%dT%H:%M:%SZ)" "$ELAPSED" >"$STAMP"
step "done: built in $((ELAPSED / 60)) min $((ELAPSED % 60)) s"
exec >&4
echo "$PREFIX"
