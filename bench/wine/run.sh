#!/usr/bin/env bash
# The Windows fetch tool under wine: times tarnwick-fetch.exe (the Windows
# build's download engine, Schannel, run by wine) beside the Linux
# tarnwick-fetch and curl, the same file from the same loopback nginx over
# HTTPS, in rounds whose order rotates. Prints medians of wall and CPU time
# (CPU of wine's processes included: the tool runs under wine, so these are
# wine's figures, not those of Windows) and checks every download's SHA-256.
# Never fails a build.
#
# Usage: bench/wine/run.sh [--size MiB] [--runs N]     (defaults 256 and 3)
# Environment: BUILD_DIR (Linux build, default <repo>/build), WINDOWS_BUILD_DIR
# (default <repo>/build-windows), BENCH_TMP (default $TMPDIR or /tmp).
set -euo pipefail

HERE="$(cd "$(dirname "$0")" && pwd)"
REPO="$(cd "$HERE/../.." && pwd)"
BUILD_DIR="${BUILD_DIR:-$REPO/build}"
WINDOWS_BUILD_DIR="${WINDOWS_BUILD_DIR:-$REPO/build-windows}"
FETCH="$BUILD_DIR/tools/fetch/tarnwick-fetch"
FETCH_EXE="$WINDOWS_BUILD_DIR/tools/fetch/tarnwick-fetch.exe"
TIMER="$BUILD_DIR/bench/download/tarnwick-bench-time"
# shellcheck source=../lib/nginx.sh
source "$HERE/../lib/nginx.sh"
MIB=256
RUNS=3
while [ $# -gt 0 ]; do
  case "$1" in
    --size) MIB="$2"; shift ;;
    --runs) RUNS="$2"; shift ;;
    *) echo "usage: $0 [--size MiB] [--runs N]" >&2; exit 2 ;;
  esac
  shift
done
for tool in "$FETCH" "$FETCH_EXE" "$TIMER" "$NGINX_BIN"; do
  [ -e "$tool" ] || { echo "missing $tool (build the Linux bench-download target and" \
                            "bash tools/windows/build.sh)" >&2; exit 2; }
done
command -v wine >/dev/null || { echo "missing wine (bash tools/windows/build.sh installs it)" >&2; exit 2; }

WORK="$(mktemp -d "${BENCH_TMP:-${TMPDIR:-/tmp}}/tarnwick-bench-wine.XXXXXX")"
cleanup() {
  nginx_stop
  tarnwick_wine_stop 2>/dev/null || true
  rm -rf "$WORK"
}
trap cleanup EXIT INT TERM
mkdir -p "$WORK/docs" "$WORK/runs"

# A private wine prefix, made before the timing and kept warm by a persistent
# wineserver, so that no run pays for the prefix or the server's start.
# shellcheck source=../../tools/windows/wine-env.sh
source "$REPO/tools/windows/wine-env.sh"
tarnwick_wine_start "$WORK/wine" || { echo "the wine prefix could not be made" >&2; exit 2; }

FILE="file-${MIB}M.bin"
head -c "$(( MIB * 1024 * 1024 ))" /dev/urandom > "$WORK/docs/$FILE"
EXPECTED="$(sha256sum "$WORK/docs/$FILE" | cut -d' ' -f1)"
nginx_start "$WORK/docs" "$WORK/nginx" 1 || exit 1
# Schannel matches no IP address in a certificate: the name it was made for.
URL="https://localhost:${NGINX_BASE##*:}/$FILE"
echo "nginx serving $MIB MiB at $URL; wine $(wine --version 2>/dev/null </dev/null)"

# time_run NAME CMD...: one timed download into an empty $WORK/out, its
# SHA-256 checked; appends "wall cpu ok|BAD" to $WORK/runs/NAME.txt.
time_run() {
  local name="$1" status=0 actual wall user sys rss ok=ok; shift
  rm -rf "$WORK/out"; mkdir -p "$WORK/out"; sync; cat "$WORK/docs/$FILE" > /dev/null
  "$TIMER" "$WORK/time.txt" "$@" </dev/null > "$WORK/tool.log" 2>&1 || status=$?
  actual="$(sha256sum "$WORK/out/$FILE" 2>/dev/null | cut -d' ' -f1 || true)"
  if [ "$status" != 0 ] || [ "$actual" != "$EXPECTED" ]; then
    ok=BAD
    echo "  failed run: $name: exit $status, sha256 ${actual:-none}" >&2
    tail -3 "$WORK/tool.log" >&2 || true
  fi
  read -r wall user sys rss < <(tail -1 "$WORK/time.txt")
  echo "$wall $(awk -v u="$user" -v s="$sys" 'BEGIN { printf "%.3f", u + s }') $ok" >> "$WORK/runs/$name.txt"
}
median_of() {
  awk -v c="$2" '{ print $c }' "$1" | sort -g | awk '{ v[NR] = $1 }
    END { if (NR == 0) print 0; else if (NR % 2) print v[(NR + 1) / 2]; else print (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}

OUT_WIN="Z:${WORK//\//\\}\\out"
CA_WIN="Z:${NGINX_CA//\//\\}"
run_exe() { time_run "tarnwick-fetch.exe" wine "$FETCH_EXE" --ca "$CA_WIN" "$URL" "$OUT_WIN"; }
run_linux() { time_run "tarnwick-fetch" "$FETCH" --ca "$NGINX_CA" "$URL" "$WORK/out"; }
run_curl() { time_run "curl" curl -sS --cacert "$NGINX_CA" -o "$WORK/out/$FILE" "$URL"; }
echo "$RUNS rounds of the three tools, the order rotating each round..."
for round in $(seq 1 "$RUNS"); do
  case $(( round % 3 )) in
    1) run_exe; run_linux; run_curl ;;
    2) run_linux; run_curl; run_exe ;;
    0) run_curl; run_exe; run_linux ;;
  esac
done

echo
echo "Fetch under wine, $MIB MiB over HTTPS from loopback nginx, $(nproc) processors, $(date -u '+%Y-%m-%d %H:%M UTC')"
echo "(medians of $RUNS runs; tarnwick-fetch.exe's figures are wine's, not those of Windows)"
printf "%-20s %8s %8s %8s %8s\n" tool "wall s" "CPU s" "x curl" sha256
curl_wall=$(median_of "$WORK/runs/curl.txt" 1)
for tool in tarnwick-fetch.exe tarnwick-fetch curl; do
  runs="$WORK/runs/$tool.txt"
  wall=$(median_of "$runs" 1); cpu=$(median_of "$runs" 2)
  bad=$(grep -c BAD "$runs" || true); sha=ok; [ "$bad" = 0 ] || sha="BAD($bad)"
  printf "%-20s %8.2f %8.2f %8s %8s\n" "$tool" "$wall" "$cpu" \
    "$(awk -v a="$wall" -v b="$curl_wall" 'BEGIN { printf "%.2f", (b > 0 ? a / b : 0) }')" "$sha"
done
