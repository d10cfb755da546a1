#!/usr/bin/env bash
# Start-up benchmark: the tarnwick executable as a whole process (start, first
# painted main window, exit) next to the least GTK 3 program that shows an
# undecorated 650 x 520 window with one line of text and quits after its first
# paint (tarnwick-bench-bare-window), both on an Xvfb display of the script's
# own. The two are started alternately, each run; wall time from start to
# exit and peak memory (maximum resident set, /usr/bin/time) are compared as
# medians. With --profile, the installer's own start-up phases are timed as
# well (TARNWICK_BENCH_TRACE=1). With --a11y-bus both run with a private
# session bus and its accessibility bus, as on a desktop where no screen
# reader runs (bench/lib/a11y-bus.sh). Never fails a build: a missed goal is
# reported, not an error.
#
# Usage: bench/startup/run.sh [--runs N] [--profile] [--a11y-bus]     (default 20)
# Environment: BUILD_DIR (default <repo>/build).
set -euo pipefail

HERE="$(cd "$(dirname "$0")" && pwd)"
REPO="$(cd "$HERE/../.." && pwd)"
BUILD_DIR="${BUILD_DIR:-$REPO/build}"
EXE="$BUILD_DIR/src/tarnwick"
BARE="$BUILD_DIR/bench/startup/tarnwick-bench-bare-window"
RUNS=20
PROFILE=0
A11Y_BUS=0
GOAL_MS=150
GOAL_TIME=1.2
GOAL_MEM=1.3
while [ $# -gt 0 ]; do
  case "$1" in
    --runs) RUNS="$2"; shift ;;
    --profile) PROFILE=1 ;;
    --a11y-bus) A11Y_BUS=1 ;;
    *) echo "usage: $0 [--runs N] [--profile] [--a11y-bus]" >&2; exit 2 ;;
  esac
  shift
done
[ -x "$EXE" ] || { echo "missing $EXE (build the tarnwick target in $BUILD_DIR)" >&2; exit 2; }
[ -x "$BARE" ] || { echo "missing $BARE (build the tarnwick-bench-bare-window target in $BUILD_DIR)" >&2; exit 2; }
for tool in Xvfb /usr/bin/time; do
  command -v "$tool" >/dev/null || { echo "missing $tool (tools/install-deps.sh)" >&2; exit 2; }
done

WORK="$(mktemp -d "${TMPDIR:-/tmp}/tarnwick-startup.XXXXXX")"
mkdir -p "$WORK/home" "$WORK/reg" "$WORK/tmp" "$WORK/run"
chmod 700 "$WORK/run"
XVFB_PID=""
# shellcheck source=../lib/stats.sh
. "$REPO/bench/lib/stats.sh"
# shellcheck source=../lib/a11y-bus.sh
. "$REPO/bench/lib/a11y-bus.sh"
cleanup() {
  a11y_bus_stop
  [ -n "$XVFB_PID" ] && kill "$XVFB_PID" 2>/dev/null || true
  rm -rf "$WORK"
}
trap cleanup EXIT INT TERM

# A display number nobody uses (file, socket and abstract socket all free).
n=$((300 + $$ % 200))
while [ -e "/tmp/.X$n-lock" ] || [ -e "/tmp/.X11-unix/X$n" ] ||
    grep -q "@/tmp/.X11-unix/X$n\$" /proc/net/unix 2>/dev/null; do n=$((n + 1)); done
Xvfb ":$n" -screen 0 1280x1024x24 -nolisten tcp -noreset >/dev/null 2>&1 &
XVFB_PID=$!
for _ in $(seq 100); do [ -e "/tmp/.X11-unix/X$n" ] && break; sleep 0.05; done
BUS_NOTE="no session bus"
if [ "$A11Y_BUS" -eq 1 ]; then
  a11y_bus_start ":$n" || exit 2
  BUS_NOTE="accessibility bus, no listener"
else
  unset DBUS_SESSION_BUS_ADDRESS
fi

# Both programs see the same environment. Each installer run starts as a
# user's first start would: fresh home, registry store and runtime folder,
# nothing installed yet.
fresh_state() {
  rm -rf "$WORK/home" "$WORK/reg" "$WORK/run" "$WORK/tmp"
  mkdir -p "$WORK/home" "$WORK/reg" "$WORK/tmp" "$WORK/run"
  chmod 700 "$WORK/run"
}
env_run() {
  env DISPLAY=":$n" HOME="$WORK/home" TMPDIR="$WORK/tmp" XDG_RUNTIME_DIR="$WORK/run" \
    TARNWICK_REGISTRY_DIR="$WORK/reg" TARNWICK_BENCH_FIRST_PAINT=1 LANG=en_US.UTF-8 "$@"
}

# measure PROGRAM NAME: one whole process; appends its wall time (ms, start to
# exit), its peak resident set (KiB) and the time to its first paint (ms).
measure() {
  local prog=$1 name=$2 t0 t1 paint
  fresh_state
  t0=$(date +%s%N)
  env_run /usr/bin/time -f "%M" -o "$WORK/mem.txt" "$prog" >"$WORK/out.txt" 2>/dev/null || true
  t1=$(date +%s%N)
  paint=$(sed -n 's/^first-paint-ns=//p' "$WORK/out.txt")
  [ -n "$paint" ] || { echo "$name did not report a first paint" >&2; return; }
  awk -v a="$t0" -v b="$t1" 'BEGIN { printf "%.1f\n", (b - a) / 1e6 }' >>"$WORK/$name-wall.txt"
  awk -v a="$t0" -v b="$paint" 'BEGIN { printf "%.1f\n", (b - a) / 1e6 }' >>"$WORK/$name-paint.txt"
  tail -n 1 "$WORK/mem.txt" >>"$WORK/$name-mem.txt"
}


# A first start of each warms the file cache, as a download would.
measure "$EXE" warm
measure "$BARE" warm
for name in tarnwick bare; do : >"$WORK/$name-wall.txt"; : >"$WORK/$name-paint.txt"; : >"$WORK/$name-mem.txt"; done
for i in $(seq "$RUNS"); do
  if [ $((i % 2)) -eq 1 ]; then
    measure "$EXE" tarnwick
    measure "$BARE" bare
  else
    measure "$BARE" bare
    measure "$EXE" tarnwick
  fi
done

read -r tw twmin twmax < <(stats <"$WORK/tarnwick-wall.txt")
read -r bw bwmin bwmax < <(stats <"$WORK/bare-wall.txt")
read -r tp tpmin tpmax < <(stats <"$WORK/tarnwick-paint.txt")
read -r bp bpmin bpmax < <(stats <"$WORK/bare-paint.txt")
read -r tm tmmin tmmax < <(awk '{ printf "%.1f\n", $1 / 1024 }' "$WORK/tarnwick-mem.txt" | stats)
read -r bm bmmin bmmax < <(awk '{ printf "%.1f\n", $1 / 1024 }' "$WORK/bare-mem.txt" | stats)

echo "Start-up benchmark, Xvfb :$n, $BUS_NOTE, $(nproc) processors, $(date -u '+%Y-%m-%d %H:%M UTC'), started alternately"
printf "%-44s %5s %10s %9s %9s\n" "measure" "runs" "median" "min" "max"
row() { printf "%-44s %5s %10s %9s %9s\n" "$1" "$(wc -l <"$2")" "$3" "$4" "$5"; }
row "tarnwick: start to exit, ms" "$WORK/tarnwick-wall.txt" "$tw" "$twmin" "$twmax"
row "bare GTK window: start to exit, ms" "$WORK/bare-wall.txt" "$bw" "$bwmin" "$bwmax"
row "tarnwick: start to first paint, ms" "$WORK/tarnwick-paint.txt" "$tp" "$tpmin" "$tpmax"
row "bare GTK window: start to first paint, ms" "$WORK/bare-paint.txt" "$bp" "$bpmin" "$bpmax"
row "tarnwick: peak memory, MiB" "$WORK/tarnwick-mem.txt" "$tm" "$tmmin" "$tmmax"
row "bare GTK window: peak memory, MiB" "$WORK/bare-mem.txt" "$bm" "$bmmin" "$bmmax"

# verdict VALUE LIMIT: "met" when VALUE <= LIMIT.
verdict() { awk -v v="$1" -v g="$2" 'BEGIN { print (v != "-" && v <= g) ? "met" : "MISSED" }'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (a == "-" || b == "-" || b <= 0) print "-"; else printf "%.2f\n", a / b }'; }
rt=$(ratio "$tw" "$bw")
rm_=$(ratio "$tm" "$bm")
echo "Goal: first painted window within $GOAL_MS ms: ${tp} ms, $(verdict "$tp" "$GOAL_MS")"
echo "Goal: start-up within ${GOAL_TIME}x of a bare GTK window: ${rt}x, $(verdict "$rt" "$GOAL_TIME")"
echo "Goal: start-up memory within ${GOAL_MEM}x of a bare GTK window: ${rm_}x, $(verdict "$rm_" "$GOAL_MEM")"

# The installer's own phases: each trace line is "start-up <phase> <ns>"
# (wall clock when the phase was reached), taken as ms since the start.
if [ "$PROFILE" -eq 1 ]; then
  : >"$WORK/phases.txt"
  for _ in $(seq "$RUNS"); do
    fresh_state
    t0=$(date +%s%N)
    env_run TARNWICK_BENCH_TRACE=1 "$EXE" >/dev/null 2>"$WORK/trace.txt" || true
    awk -v t0="$t0" '$1 == "start-up" { printf "%d %s %.2f\n", ++k, $2, ($3 - t0) / 1e6 }' \
      "$WORK/trace.txt" >>"$WORK/phases.txt"
  done
  echo "start-up phases of tarnwick (ms since start, median of $RUNS; step: ms since the phase before)"
  printf "%-32s %10s %10s\n" "phase reached" "at ms" "step ms"
  prev=0
  for key in $(sort -n -k1,1 -u "$WORK/phases.txt" | awk '{ print $1 "|" $2 }'); do
    k=${key%%|*}; phase=${key#*|}
    at=$(awk -v k="$k" '$1 == k { print $3 }' "$WORK/phases.txt" | stats | cut -d' ' -f1)
    printf "%-32s %10s %10s\n" "$phase" "$at" "$(awk -v a="$at" -v p="$prev" 'BEGIN { printf "%.1f", a - p }')"
    prev=$at
  done
fi
