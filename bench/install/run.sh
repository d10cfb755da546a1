#!/usr/bin/env bash
# Installation benchmark: the installer's own peak memory and CPU time while it
# downloads, joins, checks and installs a 256 MiB package from the demo CDN
# (run under Xvfb, clicked through as a user would), next to tarnwick-fetch
# downloading the same file from the same CDN in the same run. With
# --idle-seconds, also the CPU time of the download window left idle on its
# finished page. The installation's peak memory is set against the peak of
# the same installer showing only its main window (its idle window), both
# measured in the same run; with --heap-profile the installer runs under
# heaptrack and the profile is kept. With --a11y-bus the installer runs with
# a private session bus and its accessibility bus, as on a desktop where no
# screen reader runs (bench/lib/a11y-bus.sh). Never fails a build: a missed
# goal is reported, not an error.
#
# Usage: bench/install/run.sh [--mib N] [--idle-seconds N] [--heap-profile FILE]
#                             [--rss-trace FILE] [--a11y-bus]   (default 256, 0, none, none)
# --rss-trace writes the installer's resident memory every 0.2 s from Install
# Now to the finished page: "seconds anon file shmem threads" (KiB).
# Environment: BUILD_DIR (default <repo>/build).
set -euo pipefail

HERE="$(cd "$(dirname "$0")" && pwd)"
REPO="$(cd "$HERE/../.." && pwd)"
BUILD_DIR="${BUILD_DIR:-$REPO/build}"
EXE="$BUILD_DIR/src/tarnwick"
FETCH="$BUILD_DIR/tools/fetch/tarnwick-fetch"
SETUP="$BUILD_DIR/tools/sample-setup/sample-setup"
SIGN="$BUILD_DIR/tools/sign-package/sign-package"
MIB=256
IDLE=0
HEAP=""
RSS_TRACE=""
A11Y_BUS=0
GOAL_MIB=20
while [ $# -gt 0 ]; do
  case "$1" in
    --mib) MIB="$2"; shift ;;
    --idle-seconds) IDLE="$2"; shift ;;
    --heap-profile) HEAP="$2"; shift ;;
    --rss-trace) RSS_TRACE="$2"; shift ;;
    --a11y-bus) A11Y_BUS=1 ;;
    *) echo "usage: $0 [--mib N] [--idle-seconds N] [--heap-profile FILE] [--rss-trace FILE] [--a11y-bus]" >&2; exit 2 ;;
  esac
  shift
done
for f in "$EXE" "$FETCH" "$SETUP" "$SIGN"; do
  [ -x "$f" ] || { echo "missing $f (build $BUILD_DIR first)" >&2; exit 2; }
done
for tool in Xvfb xdotool xprop /usr/bin/time; do
  command -v "$tool" >/dev/null || { echo "missing $tool (tools/install-deps.sh)" >&2; exit 2; }
done
if [ -n "$HEAP" ]; then
  command -v heaptrack >/dev/null || { echo "missing heaptrack" >&2; exit 2; }
  HEAP="$(cd "$(dirname "$HEAP")" && pwd)/$(basename "$HEAP")"
fi

WORK="$(mktemp -d "${TMPDIR:-/tmp}/tarnwick-install-bench.XXXXXX")"
mkdir -p "$WORK/home" "$WORK/reg" "$WORK/tmp" "$WORK/run" "$WORK/pkg" "$WORK/fetch"
chmod 700 "$WORK/run"
XVFB_PID=""
APP_PID=""
# shellcheck source=../lib/a11y-bus.sh
. "$REPO/bench/lib/a11y-bus.sh"
cleanup() {
  [ -n "$APP_PID" ] && kill "$APP_PID" 2>/dev/null || true
  a11y_bus_stop
  bash "$REPO/tools/demo-cdn/demo-cdn.sh" stop --out "$WORK/cdn" >/dev/null 2>&1 || true
  [ -n "$XVFB_PID" ] && kill "$XVFB_PID" 2>/dev/null || true
  rm -rf "$WORK"
}
trap cleanup EXIT INT TERM

# The package: the sample setup with MIB MiB of random data appended, signed
# with the demo key as a release package would be.
PKG="$WORK/pkg/qorvex_setup_free.exe"
cp "$SETUP" "$PKG"
head -c "$((MIB * 1024 * 1024))" /dev/urandom >>"$PKG"
"$SIGN" --key "$REPO/tools/keys/demo-signing-private.pem" "$PKG" >/dev/null

# The demo CDN on a free loopback port, serving that package only.
PORT=""
for _ in $(seq 10); do
  try=$((20000 + RANDOM % 20000))
  if bash "$REPO/tools/demo-cdn/demo-cdn.sh" start --out "$WORK/cdn" --port "$try" --file "$PKG" >/dev/null 2>&1; then
    PORT=$try
    break
  fi
done
[ -n "$PORT" ] || { echo "the demo CDN did not start" >&2; exit 1; }
BASE="https://127.0.0.1:$PORT"
CA="$WORK/cdn/ca/ca.pem"

# A display of its own, and the functions that click through the windows.
. "$REPO/tools/x11-driver.sh"
x11_start 1280x1024
XVFB_PID=$x11_pid
if [ "$A11Y_BUS" -eq 1 ]; then
  a11y_bus_start "$DISPLAY" || exit 2
  echo "with a private accessibility bus, no listener"
else
  unset DBUS_SESSION_BUS_ADDRESS
fi

# The installer, measured by GNU time (peak resident set, user and system CPU,
# wall clock); the setup package it runs is a child and counts with it.
STATE="$WORK/state.log"
: >"$STATE"
# heaptrack's own bookkeeping lives in its process and in the installer's, so
# a profiled run's peak is not the installer's peak; it is printed all the same.
PROFILER=""
[ -n "$HEAP" ] && PROFILER="heaptrack -o ${HEAP%.zst}"
env HOME="$WORK/home" TMPDIR="$WORK/tmp" XDG_RUNTIME_DIR="$WORK/run" TARNWICK_REGISTRY_DIR="$WORK/reg" \
  LANG=en_US.UTF-8 TARNWICK_TEST_CDN_BASE="$BASE" TARNWICK_TEST_CA_BUNDLE="$CA" TARNWICK_TEST_STATE_LOG="$STATE" \
  TARNWICK_SAMPLE_SETUP_STEP_MS=0 \
  /usr/bin/time -f "%M %U %S %e" -o "$WORK/time-installer.txt" $PROFILER "$EXE" >/dev/null 2>&1 &
APP_PID=$!
main=$(find_window MainFrame)
sleep 0.5
START=$(date +%s.%N)
TRACE_PID=""
if [ -n "$RSS_TRACE" ]; then
  app=$(pgrep -P "$APP_PID" -x tarnwick || true)
  (
    while [ -n "$app" ] && [ -r "/proc/$app/status" ]; do
      awk -v t="$(date +%s.%N)" -v t0="$START" '
        /^RssAnon/ { a = $2 } /^RssFile/ { f = $2 } /^RssShmem/ { s = $2 } /^Threads/ { n = $2 }
        END { printf "%.1f %d %d %d %d\n", t - t0, a, f, s, n }' "/proc/$app/status" 2>/dev/null || break
      sleep 0.2
    done
  ) >"$RSS_TRACE" &
  TRACE_PID=$!
fi
install_now "$WORK/home/apps"
wait_state "$STATE" "background=file="
grep -q "background=file='Download.png'" "$STATE" || { echo "the installation failed: $(tail -n 1 "$STATE")" >&2; exit 1; }
END=$(date +%s.%N)
[ -n "$TRACE_PID" ] && kill "$TRACE_PID" 2>/dev/null || true

# The finished page left alone: the installer's own CPU time over IDLE
# seconds, and the X server's beside it, which shows whether the window keeps
# repainting. /proc/<pid>/stat counts all threads, also those that end
# meanwhile, in clock ticks (10 ms: 0.05 % of a core over 20 s).
if [ "$IDLE" -gt 0 ]; then
  ticks() { awk '{ print $14 + $15 }' "/proc/$1/stat"; }
  app=$(pgrep -P "$APP_PID" -x tarnwick || pgrep -f "^$EXE\$" | head -n 1)   # APP_PID is /usr/bin/time
  sleep 2                                  # the page's own repaint is not idling
  a0=$(ticks "$app"); x0=$(ticks "$XVFB_PID"); t0=$(date +%s.%N)
  sleep "$IDLE"
  a1=$(ticks "$app"); x1=$(ticks "$XVFB_PID"); t1=$(date +%s.%N)
  idle_line=$(awk -v a=$((a1 - a0)) -v x=$((x1 - x0)) -v hz="$(getconf CLK_TCK)" -v t0="$t0" -v t1="$t1" 'BEGIN {
    s = t1 - t0; a = a * 1000 / hz; x = x * 1000 / hz
    printf "%.1f s: %d ms CPU, %.2f %% of a core (Xvfb: %d ms, %.2f %%)", s, a, a / s / 10, x, x / s / 10 }')
fi
click_in "$download" 325 434                  # Start Now: the installer ends
wait "$APP_PID" || true
APP_PID=""

# The same file with the engine's command-line tool.
/usr/bin/time -f "%M %U %S %e" -o "$WORK/time-fetch.txt" "$FETCH" --ca "$CA" \
  "$BASE/download/qorvex_setup_free.exe" "$WORK/fetch" >/dev/null 2>&1
cmp -s "$PKG" "$WORK/fetch/qorvex_setup_free.exe" || { echo "tarnwick-fetch saved another file" >&2; exit 1; }
cmp -s "$PKG" "$WORK/home/Downloads/Vantrel Reclaimix Setup/qorvex_setup_free.exe" || { echo "the installer saved another file" >&2; exit 1; }

# Anchor: the installer showing its main window only (closed after 2 s), so
# that the memory the windows themselves take can be told apart.
env HOME="$WORK/home" TMPDIR="$WORK/tmp" XDG_RUNTIME_DIR="$WORK/run" TARNWICK_REGISTRY_DIR="$WORK/reg" \
  LANG=en_US.UTF-8 TARNWICK_TEST_CLOSE_MS=2000 \
  /usr/bin/time -f "%M %U %S %e" -o "$WORK/time-idle.txt" "$EXE" >/dev/null 2>&1

read -r idle_kb idle_user idle_sys idle_wall <"$WORK/time-idle.txt"
read -r inst_kb inst_user inst_sys inst_wall <"$WORK/time-installer.txt"
read -r fetch_kb fetch_user fetch_sys fetch_wall <"$WORK/time-fetch.txt"
flow_s=$(awk -v a="$START" -v b="$END" 'BEGIN { printf "%.2f", b - a }')
echo "installation of a $MIB MiB package from the demo CDN (HTTPS on loopback), $(nproc) cores"
printf '%-34s %14s %12s %12s %10s\n' "program" "peak RSS MiB" "user CPU s" "sys CPU s" "wall s"
printf '%-34s %14.1f %12.2f %12.2f %10s\n' "tarnwick (whole run, with windows)" "$(awk -v k="$inst_kb" 'BEGIN { print k / 1024 }')" \
  "$inst_user" "$inst_sys" "$inst_wall"
printf '%-34s %14.1f %12.2f %12.2f %10s\n' "tarnwick, main window only (anchor)" \
  "$(awk -v k="$idle_kb" 'BEGIN { print k / 1024 }')" "$idle_user" "$idle_sys" "$idle_wall"
printf '%-34s %14.1f %12.2f %12.2f %10s\n' "tarnwick-fetch (download only)" "$(awk -v k="$fetch_kb" 'BEGIN { print k / 1024 }')" \
  "$fetch_user" "$fetch_sys" "$fetch_wall"
echo "Install Now to the finished page: $flow_s s (download, join, signature check, setup)"
if [ "$IDLE" -gt 0 ]; then
  echo "download window idle on its finished page for $idle_line"
  echo "(the whole run's CPU and wall time include those $IDLE s)"
fi
over=$(awk -v a="$inst_kb" -v b="$idle_kb" 'BEGIN { printf "%+.1f", (a - b) / 1024 }')
printf 'installation peak %.1f MiB, idle window peak %.1f MiB (same run)\n' \
  "$(awk -v k="$inst_kb" 'BEGIN { print k / 1024 }')" "$(awk -v k="$idle_kb" 'BEGIN { print k / 1024 }')"
if awk -v a="$inst_kb" -v b="$idle_kb" -v g="$GOAL_MIB" 'BEGIN { exit !((a - b) / 1024 <= g) }'; then
  echo "Goal: installation peak within $GOAL_MIB MiB of the idle window: $over MiB, met"
else
  echo "Goal: installation peak within $GOAL_MIB MiB of the idle window: $over MiB, MISSED"
fi
if [ -n "$HEAP" ]; then
  echo "heap profile of the installation: ${HEAP%.zst}.zst (the peaks above include heaptrack)"
fi
