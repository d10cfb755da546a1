#!/usr/bin/env bash
# Slide benchmark: the CPU time the download window's slide show costs over
# 30 s of a real window with the 8 s slide period (transitions included), next
# to the same window without slides measured the same way in the same run, and
# the frame rate reached during the transitions at 650x520. Runs slide_window
# (built with the tests) on an Xvfb display of its own. Never fails a build: a
# missed goal is reported, not an error.
#
# Usage: bench/slides/run.sh [--seconds N]     (default 30)
# Environment: BUILD_DIR (default <repo>/build).
set -euo pipefail

HERE="$(cd "$(dirname "$0")" && pwd)"
REPO="$(cd "$HERE/../.." && pwd)"
BUILD_DIR="${BUILD_DIR:-$REPO/build}"
EXE="$BUILD_DIR/src/slide_window"
LIB="$BUILD_DIR/src/libUiFeatureEffect.so"
SECONDS_RUN=30
GOAL_CPU_PERCENT=3
GOAL_FPS=60
while [ $# -gt 0 ]; do
  case "$1" in
    --seconds) SECONDS_RUN="$2"; shift ;;
    *) echo "usage: $0 [--seconds N]" >&2; exit 2 ;;
  esac
  shift
done
[ -x "$EXE" ] || { echo "missing $EXE (build the slide_window target in $BUILD_DIR)" >&2; exit 2; }
[ -f "$LIB" ] || { echo "missing $LIB (build the UiFeatureEffect target in $BUILD_DIR)" >&2; exit 2; }
command -v Xvfb >/dev/null || { echo "missing Xvfb (tools/install-deps.sh)" >&2; exit 2; }

WORK="$(mktemp -d "${TMPDIR:-/tmp}/tarnwick-slides.XXXXXX")"
XVFB_PID=""
cleanup() {
  [ -n "$XVFB_PID" ] && kill "$XVFB_PID" 2>/dev/null || true
  rm -rf "$WORK"
}
trap cleanup EXIT INT TERM

# A display number nobody uses (file, socket and abstract socket all free).
n=$((500 + $$ % 200))
while [ -e "/tmp/.X$n-lock" ] || [ -e "/tmp/.X11-unix/X$n" ] ||
    grep -q "@/tmp/.X11-unix/X$n\$" /proc/net/unix 2>/dev/null; do n=$((n + 1)); done
Xvfb ":$n" -screen 0 1024x768x24 -nolisten tcp -noreset >/dev/null 2>&1 &
XVFB_PID=$!
for _ in $(seq 100); do [ -e "/tmp/.X11-unix/X$n" ] && break; sleep 0.05; done

ticks() {  # user + system clock ticks of a process
  awk '{ print $14 + $15 }' "/proc/$1/stat"
}
HZ=$(getconf CLK_TCK)

# run <report file> <options...>: the window for SECONDS_RUN seconds; the
# server's CPU time meanwhile goes to <report file>.xvfb in milliseconds.
run_window() {
  local out="$1"; shift
  local t0; t0=$(ticks "$XVFB_PID")
  DISPLAY=":$n" LANG=en_US.UTF-8 "$EXE" --run-seconds "$SECONDS_RUN" "$@" >"$out" 2>/dev/null
  local t1; t1=$(ticks "$XVFB_PID")
  echo $(( (t1 - t0) * 1000 / HZ )) > "$out.xvfb"
}

run_window "$WORK/slides.txt" --period 8000 --frame-times
run_window "$WORK/anchor.txt" --no-slides

cpu_ms() { sed -n 's/^cpu-ms=//p' "$1"; }
s_cpu=$(cpu_ms "$WORK/slides.txt"); a_cpu=$(cpu_ms "$WORK/anchor.txt")
s_x=$(cat "$WORK/slides.txt.xvfb"); a_x=$(cat "$WORK/anchor.txt.xvfb")
pct() { awk -v c="$1" -v s="$SECONDS_RUN" 'BEGIN { printf "%.2f", c / (s * 10) }'; }

# Frame rate per transition: the frames between a "begin" and its "end", over
# the time from the first frame to the last.
read -r transitions frames fps_mean fps_min < <(awk '
  /^begin / { inside = 1; count = 0; first = -1; next }
  /^frame / && inside { split($3, kv, "="); t = kv[2]; if (first < 0) first = t; last = t; count++; next }
  /^end / && inside {
    inside = 0
    if (count > 1 && last > first) {
      fps = (count - 1) / ((last - first) / 1e6); n++; total += count; sum += fps
      if (min == "" || fps < min) min = fps
    }
  }
  END { if (n == 0) print "0 0 - -"; else printf "%d %d %.1f %.1f\n", n, total, sum / n, min }' "$WORK/slides.txt")

echo "Slide benchmark, Xvfb :$n, $(nproc) processors, $(date -u '+%Y-%m-%d %H:%M UTC'), ${SECONDS_RUN} s per window"
printf "%-44s %10s %12s %14s\n" "measure" "CPU ms" "% of a core" "Xvfb CPU ms"
printf "%-44s %10s %12s %14s\n" "window with slides every 8 s" "$s_cpu" "$(pct "$s_cpu")" "$s_x"
printf "%-44s %10s %12s %14s\n" "anchor: the same window without slides" "$a_cpu" "$(pct "$a_cpu")" "$a_x"
printf "%-44s %10s %12s\n" "slide show alone (difference)" "$((s_cpu - a_cpu))" "$(pct $((s_cpu - a_cpu)))"
printf "Transitions: %s, %s frames painted, %s frames/s on average, %s at the slowest (650x520)\n" \
  "$transitions" "$frames" "$fps_mean" "$fps_min"
if awk -v p="$(pct "$s_cpu")" -v g="$GOAL_CPU_PERCENT" 'BEGIN { exit !(p < g) }'; then
  echo "Goal: below $GOAL_CPU_PERCENT % of one core with slides: $(pct "$s_cpu") %, met"
else
  echo "Goal: below $GOAL_CPU_PERCENT % of one core with slides: $(pct "$s_cpu") %, MISSED"
fi
# A 16 ms frame timer gives 60 frames/s less timer jitter: within 5 % counts.
FPS_FLOOR=$(awk -v g="$GOAL_FPS" 'BEGIN { printf "%.0f", g * 0.95 }')
if [ "$fps_mean" != "-" ] && awk -v f="$fps_mean" -v m="$FPS_FLOOR" 'BEGIN { exit !(f >= m) }'; then
  echo "Goal: $GOAL_FPS frames/s during transitions (at least $FPS_FLOOR): $fps_mean, met"
else
  echo "Goal: $GOAL_FPS frames/s during transitions (at least $FPS_FLOOR): $fps_mean, MISSED"
fi
