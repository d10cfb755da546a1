#!/usr/bin/env bash
# The installer's start and its idle window, under wine next to Linux, by the
# Linux start-up benchmark's method: each run is a whole process started with
# TARNWICK_BENCH_FIRST_PAINT=1, which prints the wall-clock time of its first
# painted main window and closes it; the two programs are started alternately
# and their medians compared. The idle window: the installer's main window
# left alone for a while, and the CPU time its process (and, under wine, the
# wineserver) took meanwhile. Every figure is measured in this run, on this
# machine; the wine figures are wine's on Xvfb, not those of Windows. Never
# fails a build: it reports.
#
# Usage: bench/wine/startup.sh [--runs N] [--idle-seconds N]   (default 10, 10)
# Environment: BUILD_DIR (default <repo>/build), WINDOWS_BUILD_DIR (default
# <repo>/build-windows).
set -euo pipefail

HERE="$(cd "$(dirname "$0")" && pwd)"
REPO="$(cd "$HERE/../.." && pwd)"
BUILD_DIR="${BUILD_DIR:-$REPO/build}"
WINDOWS_BUILD_DIR="${WINDOWS_BUILD_DIR:-$REPO/build-windows}"
LINUX_EXE="$BUILD_DIR/src/tarnwick"
WINDOWS_EXE="$WINDOWS_BUILD_DIR/src/tarnwick.exe"
RUNS=10
IDLE=10
while [ $# -gt 0 ]; do
  case "$1" in
    --runs) RUNS="$2"; shift ;;
    --idle-seconds) IDLE="$2"; shift ;;
    *) echo "usage: $0 [--runs N] [--idle-seconds N]" >&2; exit 2 ;;
  esac
  shift
done
[ -x "$LINUX_EXE" ] || { echo "missing $LINUX_EXE (bash tools/run-tests.sh builds it)" >&2; exit 2; }
[ -f "$WINDOWS_EXE" ] || { echo "missing $WINDOWS_EXE (bash tools/windows/build.sh)" >&2; exit 2; }

WORK="$(mktemp -d "${TMPDIR:-/tmp}/tarnwick-wine-startup.XXXXXX")"
mkdir -p "$WORK/home" "$WORK/reg" "$WORK/run"
chmod 700 "$WORK/run"
app=""
cleanup() {
  [ -n "$app" ] && kill "$app" 2>/dev/null || true
  tarnwick_wine_stop
  rm -rf "$WORK"
}
trap cleanup EXIT INT TERM
# One wine prefix and Xvfb display for both programs (the Linux one draws on
# the same display).
unset DISPLAY
# shellcheck source=../lib/stats.sh
. "$REPO/bench/lib/stats.sh"
# shellcheck source=../../tools/windows/wine-env.sh
source "$REPO/tools/windows/wine-env.sh" "$WORK"

# The Linux installer's environment, as a command prefix: started in the
# background through it, $! is the installer's own pid (env execs it), which
# a shell function would hide behind a subshell of its own.
linux_env=(env HOME="$WORK/home" XDG_RUNTIME_DIR="$WORK/run" TARNWICK_REGISTRY_DIR="$WORK/reg" LANG=en_US.UTF-8)

# first_paint SYSTEM: one whole run; appends the time from start to first
# paint (ms) to $WORK/SYSTEM-paint.txt.
first_paint() {
  local t0 paint
  rm -rf "$WORK/home" "$WORK/reg" && mkdir -p "$WORK/home" "$WORK/reg"
  t0=$(date +%s%N)
  if [ "$1" = linux ]; then
    "${linux_env[@]}" TARNWICK_BENCH_FIRST_PAINT=1 "$LINUX_EXE" </dev/null >"$WORK/out.txt" 2>/dev/null || true
  else
    TARNWICK_BENCH_FIRST_PAINT=1 timeout 120 wine "$WINDOWS_EXE" </dev/null >"$WORK/out.txt" 2>/dev/null || true
  fi
  paint=$(sed -n 's/^first-paint-ns=//p' "$WORK/out.txt" | tr -d '\r')
  [ -n "$paint" ] || { echo "$1: no first paint reported" >&2; return 0; }
  awk -v a="$t0" -v b="$paint" 'BEGIN { printf "%.1f\n", (b - a) / 1e6 }' >>"$WORK/$1-paint.txt"
}

# Clock ticks a process has used (user + system) from /proc.
ticks() { awk '{ print $14 + $15 }' "/proc/$1/stat" 2>/dev/null || echo 0; }

# idle_cpu SYSTEM: the main window left alone for $IDLE s after it settled;
# prints the CPU share of one processor used meanwhile, in percent.
idle_cpu() {
  local pid server=0 a0 a1 s0=0 s1=0
  if [ "$1" = linux ]; then
    "${linux_env[@]}" "$LINUX_EXE" </dev/null >/dev/null 2>&1 &
    app=$!
    pid=$app
  else
    timeout 300 wine "$WINDOWS_EXE" </dev/null >/dev/null 2>&1 &
    app=$!
    server=$(pgrep -n '^wineserver' || echo 0)
  fi
  sleep 5 # start-up and first paints are over
  # Under wine: the program itself (the wine loader that runs it), found once
  # it has settled; not the timeout or wine starter around it.
  if [ "$1" != linux ]; then
    pid=$(pgrep -f '^[^ ]*/tarnwick\.exe' | head -n1 || true)
    [ -n "$pid" ] || { echo "wine: no tarnwick.exe process" >&2; pid=$app; }
  fi
  a0=$(ticks "$pid")
  [ "$server" != 0 ] && s0=$(ticks "$server")
  sleep "$IDLE"
  a1=$(ticks "$pid")
  [ "$server" != 0 ] && s1=$(ticks "$server")
  kill "$app" 2>/dev/null || true
  [ "$1" = linux ] || timeout 30 wine taskkill /f /im tarnwick.exe </dev/null >/dev/null 2>&1 || true
  wait "$app" 2>/dev/null || true
  app=""
  # The program's own share, and the wineserver's beyond what the prefix's
  # own services cost it with no program running (measured before).
  echo "$(percent $((a1 - a0))) $(percent $((s1 - s0 - ${server_idle:-0})))"
}

# percent TICKS: clock ticks over $IDLE s as a share of one processor.
percent() {
  awk -v t="$1" -v hz="$(getconf CLK_TCK)" -v s="$IDLE" 'BEGIN { printf "%.2f", 100 * t / hz / s }'
}

# The wineserver's ticks over $IDLE s while no program of ours runs: the cost
# of wine's own services in the prefix.
server_baseline() {
  local server a0
  server=$(pgrep -n '^wineserver' || echo 0)
  [ "$server" != 0 ] || { echo 0; return; }
  a0=$(ticks "$server")
  sleep "$IDLE"
  echo $(($(ticks "$server") - a0))
}

# A first start of each warms the caches.
first_paint linux
first_paint wine
: >"$WORK/linux-paint.txt"
: >"$WORK/wine-paint.txt"
for i in $(seq "$RUNS"); do
  if [ $((i % 2)) -eq 1 ]; then first_paint linux; first_paint wine; else first_paint wine; first_paint linux; fi
done
# Wine's idle window first: a killed X client (the Linux idle window ends
# so) leaves the X focus at PointerRoot, and with no window manager to move
# it, wine's idle window then stays busy (about 9 % of a core here, against
# 0.2 % once it has the focus), a state no desktop leaves it in.
server_idle=$(server_baseline)
read -r wine_idle wine_server < <(idle_cpu wine)
read -r linux_idle _ < <(idle_cpu linux)

read -r lp lpmin lpmax < <(stats <"$WORK/linux-paint.txt")
read -r wp wpmin wpmax < <(stats <"$WORK/wine-paint.txt")
echo "Installer start and idle window, Linux (GTK) and wine 8 (Win32, Direct2D), Xvfb $DISPLAY,"
echo "$(nproc) processors, load $(cut -d' ' -f1-3 /proc/loadavg), $(date -u '+%Y-%m-%d %H:%M UTC'), started alternately"
printf "%-52s %5s %10s %9s %9s\n" "measure" "runs" "median" "min" "max"
printf "%-52s %5s %10s %9s %9s\n" "Linux tarnwick: start to first paint, ms" "$(wc -l <"$WORK/linux-paint.txt")" "$lp" "$lpmin" "$lpmax"
printf "%-52s %5s %10s %9s %9s\n" "wine tarnwick.exe: start to first paint, ms" "$(wc -l <"$WORK/wine-paint.txt")" "$wp" "$wpmin" "$wpmax"
printf "%-52s %5s %10s\n" "Linux: idle main window, CPU % of one processor" 1 "$linux_idle"
printf "%-52s %5s %10s\n" "wine: idle main window, CPU % of one processor" 1 "$wine_idle"
printf "%-52s %5s %10s\n" "wine: wineserver for it beyond the idle prefix, %" 1 "$wine_server"
printf "%-52s %5s %10s\n" "wine: wineserver for the idle prefix alone, %" 1 "$(percent "$server_idle")"
echo "(wine's figures: the Windows program under wine on this machine, not on Windows)"
