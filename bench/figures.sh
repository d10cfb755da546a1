#!/usr/bin/env bash
# All of the installer's figures in one run: calls the benchmarks under bench/
# one after another (downloads over HTTP and HTTPS, merge, scaling with the
# number and size of files, start-up, slide show, a whole installation with
# the idle download window after it), adds the sizes of what the installer
# loads, and prints one markdown table with each figure, its anchor from the
# same run, the goal and "met" or "MISSED", then the scaling table.
# Never fails on a missed goal: the exit status is non-zero only when a
# benchmark could not run.
#
# Usage: bench/figures.sh [--quick] [--out FILE]
#   --quick  64 MiB files (and 16 MiB), 3 pairs per download, the scaling
#            benchmark's --quick, 5 starts, 10 s windows, a 64 MiB
#            installation: under 3 minutes, the full run several times that
#   --out    where the table is also written (default bench/figures-last.md)
# Environment: BUILD_DIR (default <repo>/build), BENCH_TMP / TMPDIR for the
# download benchmark's files.
set -euo pipefail

HERE="$(cd "$(dirname "$0")" && pwd)"
REPO="$(cd "$HERE/.." && pwd)"
export BUILD_DIR="${BUILD_DIR:-$REPO/build}"
OUT="$HERE/figures-last.md"
QUICK=0
while [ $# -gt 0 ]; do
  case "$1" in
    --quick) QUICK=1 ;;
    --out) OUT="$2"; shift ;;
    *) echo "usage: $0 [--quick] [--out FILE]" >&2; exit 2 ;;
  esac
  shift
done

# Goals that no single benchmark judges in the way asked here; the others
# are taken from the benchmark's own goal line.
GOAL_IDLE_PERCENT=1      # the idle download window, % of one core

if [ "$QUICK" = 1 ]; then
  SIZES="16 64"; RUNS=3; STARTS=5; SLIDE_S=10; INSTALL_MIB=64; IDLE_S=10; SCALE_ARGS=(--quick)
  SCALE_MIB=128   # the largest file of the scaling benchmark
else
  SIZES="256 1024"; RUNS=5; STARTS=20; SLIDE_S=30; INSTALL_MIB=256; IDLE_S=20; SCALE_ARGS=()
  SCALE_MIB=1024
fi
BIG="$(echo "$SIZES" | tr ' ' '\n' | sort -n | tail -1)"

# Everything the benchmarks run must be built; say which targets if not.
EXE="$BUILD_DIR/src/tarnwick"
SKIN="$(dirname "$EXE")/skin_anima"
missing=""
for f in "$EXE" "$BUILD_DIR/src/libUiFeatureEffect.so" "$BUILD_DIR/src/slide_window" \
    "$BUILD_DIR/tools/fetch/tarnwick-fetch" "$BUILD_DIR/bench/download/tarnwick-bench-merge" \
    "$BUILD_DIR/bench/download/tarnwick-bench-time" "$BUILD_DIR/tools/sample-setup/sample-setup" \
    "$BUILD_DIR/tools/sign-package/sign-package" "$BUILD_DIR/bench/startup/tarnwick-bench-bare-window" \
    "$SKIN/Config.ini"; do
  [ -e "$f" ] || missing="$missing $f"
done
if [ -n "$missing" ]; then
  echo "missing:$missing" >&2
  echo "build them: cmake --build $BUILD_DIR -j2 --target tarnwick UiFeatureEffect slide_window" \
       "tarnwick-fetch tarnwick-bench-merge tarnwick-bench-time tarnwick-bench-bare-window sample-setup" \
       "sign-package" >&2
  exit 2
fi
# The downloads need the files, one download and the merge's parts and copy;
# the scaling benchmark one case at a time: its file, the download and parts.
need_mib=$(echo "$SIZES" | awk -v g="$SCALE_MIB" '{ for (i = 1; i <= NF; i++) { s += $i; if ($i > m) m = $i }
                                  n = s + 2 * m + 256; if (3 * g + 256 > n) n = 3 * g + 256; print n }')
tmp_dir="${BENCH_TMP:-${TMPDIR:-/tmp}}"
free_mib=$(df -Pm "$tmp_dir" | awk 'NR == 2 { print $4 }')
if [ "$free_mib" -lt "$need_mib" ]; then
  echo "$tmp_dir has $free_mib MiB free, the downloads need $need_mib MiB (set BENCH_TMP)" >&2
  exit 2
fi

WORK="$(mktemp -d "${TMPDIR:-/tmp}/tarnwick-figures.XXXXXX")"
trap 'rm -rf "$WORK"' EXIT INT TERM

# run_part NAME SCRIPT ARGS...: one benchmark, its report kept in
# $WORK/NAME.txt and shown on stderr as it comes; the 1-minute load average
# before it goes to the load list. A benchmark that cannot run is noted and
# the others still run.
FAILED=""
LOADS=""
run_part() {
  local name="$1"; shift
  LOADS="$LOADS $name $(cut -d' ' -f1 /proc/loadavg);"
  echo "== $name: $*" >&2
  if ! bash "$@" 2>&1 | tee "$WORK/$name.txt" >&2; then
    FAILED="$FAILED $name"
    echo "== $name did not run to its end" >&2
  fi
}

START_UTC="$(date -u '+%Y-%m-%d %H:%M UTC')"
UPTIME_START="$(uptime)"
run_part download-http "$HERE/download/run.sh" --sizes "$SIZES" --runs "$RUNS"
run_part download-https "$HERE/download/run.sh" --https --sizes "$SIZES" --runs "$RUNS"
run_part scale "$HERE/scale/run.sh" "${SCALE_ARGS[@]}"
run_part startup "$HERE/startup/run.sh" --runs "$STARTS"
run_part slides "$HERE/slides/run.sh" --seconds "$SLIDE_S"
run_part install "$HERE/install/run.sh" --mib "$INSTALL_MIB" --idle-seconds "$IDLE_S"
# The same with an accessibility bus and no screen reader listening, as on a
# desktop: the accessible tree must cost nothing then.
run_part startup-a11y "$HERE/startup/run.sh" --runs "$STARTS" --a11y-bus
run_part install-a11y "$HERE/install/run.sh" --mib "$INSTALL_MIB" --idle-seconds "$IDLE_S" --a11y-bus
UPTIME_END="$(uptime)"

# --- table ------------------------------------------------------------------
TABLE="$WORK/table.md"
row() { printf '| %s | %s | %s | %s | %s |\n' "$@" >> "$TABLE"; }
# goal_line FILE PREFIX: the first "Goal: <goal>: <value>, met|MISSED" line of
# a benchmark's report whose goal starts with PREFIX, as
# "<goal>|<value>|<verdict>"; empty when there is none.
goal_line() {
  grep -m1 "^ *Goal: $2" "$1" 2>/dev/null |
    sed -nE 's/^ *Goal: ([^:]*): (.*), (met|MISSED) *$/\1|\2|\3/p' || true
}
# goal_row FILE PREFIX FIGURE ANCHOR GOAL: a row for a benchmark's goal line,
# its value as measured; "not measured" (and the expected goal) without one,
# the anchor's figures kept.
goal_row() {
  local goal value verdict
  IFS='|' read -r goal value verdict <<<"$(goal_line "$1" "$2")"
  if [ -n "$verdict" ]; then row "$3" "$value" "$4" "$goal" "$verdict"
  else row "$3" "not measured" "$4" "$5" "-"; fi
}
mib() { awk -v b="$1" 'BEGIN { printf "%.2f MiB", b / 1048576 }'; }

printf '| figure | measured | anchor (same run) | goal | verdict |\n|---|---|---|---|---|\n' > "$TABLE"

# Downloads: one row per file, protocol and tool (medians of the runs), then
# the two goals on the largest file: tarnwick-fetch against curl's single
# stream, as the median of the per-pair ratios.
for proto in http https; do
  rep="$WORK/download-$proto.txt"
  PROTO=$(echo "$proto" | tr a-z A-Z)
  for size in $SIZES; do
    read -r curl_wall aria_wall < <(awk -v m="$size" '$2 == m && $1 == "curl" { c = $3 }
      $2 == m && $1 == "aria2c" { a = $3 } END { print (c == "" ? "-" : c), (a == "" ? "-" : a) }' "$rep" 2>/dev/null || echo "- -")
    for tool in tarnwick-fetch aria2c curl; do
      line=$(awk -v t="$tool" -v m="$size" '$1 == t && $2 == m { print $3, $4, $5, $6, $7, $9 }' "$rep" 2>/dev/null || true)
      label="download $size MiB, $PROTO, $tool"
      if [ -z "$line" ]; then row "$label" "not measured" "-" "-" "-"; continue; fi
      read -r wall cpu rss wall_curl cpu_curl sha <<<"$line"
      measured="wall $wall s, CPU $cpu s, peak $rss MiB"
      [ "$tool" != tarnwick-fetch ] || measured="$measured; per pair ${wall_curl}x curl's wall, ${cpu_curl}x its CPU"
      [ "$sha" = ok ] || measured="$measured, sha256 $sha"
      if [ "$tool" != tarnwick-fetch ]; then
        row "$label" "$measured" "(anchor)" "-" "-"
      else
        row "$label" "$measured" "curl $curl_wall s, aria2c $aria_wall s" "(goals below, on the $BIG MiB file)" "-"
      fi
    done
  done
  big="$BIG MiB"; [ "$BIG" != 1024 ] || big="1 GiB"
  goal_row "$rep" "$big over $PROTO no slower" "download of $big over $PROTO: wall against curl" \
      "curl's single stream, same run" "$big over $PROTO no slower than curl"
  goal_row "$rep" "$big over $PROTO CPU" "download of $big over $PROTO: CPU against curl" \
      "curl's single stream, same run" "$big over $PROTO CPU within 1.1x of curl"
done

# The merge, from each download run: both merge the same file, and their
# spread shows what the disk shared with other work does to it.
for proto in http https; do
  rep="$WORK/download-$proto.txt"
  PROTO=$(echo "$proto" | tr a-z A-Z)
  merge=$(awk '$1 == "merge" && $2 == "(engine)" { sub(/^\(/, "", $5); print $3, $4, $5 }' "$rep" 2>/dev/null || true)
  cp_s=$(awk '$1 == "cp" { print $3 }' "$rep" 2>/dev/null || true)
  m_mib="$BIG"; anchor="-"
  if [ -n "$merge" ]; then
    read -r m_mib m_s m_parts <<<"$merge"
    anchor="merge $m_s s ($m_parts parts), cp $cp_s s (medians)"
  fi
  goal_row "$rep" "merge within" "merge of the $m_mib MiB file (in the $PROTO run), per-pair ratio to cp" \
      "$anchor" "merge within 1.0x of cp"
done

# How the engine's cost grows with the number and size of files: the verdict
# here, the whole table after this one.
goal_row "$WORK/scale.txt" "cost grows" "scaling: 1 000 files against 1 (tarnwick-fetch)" \
    "aria2c with the same lists (table below)" "cost grows no faster than the work"

# Start-up, against a bare GTK window started the same way; the first painted
# window's time when the benchmark prints it. SUFFIX names the run's setting.
startup_rows() {
  local rep="$1" suffix="$2" paint n med lo hi
  paint=$(awk '/^tarnwick start to first painted window/ { print $(NF-3), $(NF-2), $(NF-1), $NF }' "$rep" 2>/dev/null || true)
  if [ -n "$paint" ]; then
    read -r n med lo hi <<<"$paint"
    row "start-up to the first painted main window$suffix" "median $med ms (min $lo, max $hi; $n starts)" "-" "-" "-"
  fi
  goal_row "$rep" "start-up within" "start-up time against a bare GTK window$suffix" "a bare GTK window, same run" \
      "start-up within 1.2x of a bare GTK window"
  goal_row "$rep" "start-up memory" "start-up memory against a bare GTK window$suffix" "a bare GTK window, same run" \
      "start-up memory within 1.3x of a bare GTK window"
}
startup_rows "$WORK/startup.txt" ""
startup_rows "$WORK/startup-a11y.txt" ", accessibility bus without a listener"

# The real installer's download window, idle on its finished page after the
# installation below, next to the X server meanwhile and the slide window's
# no-slides anchor.
idle_row() {
  local rep="$1" suffix="$2" idle still secs ms pct xpct verdict
  idle=$(sed -n 's/^download window idle on its finished page for \([0-9.]*\) s: \([0-9.]*\) ms CPU, \([0-9.]*\) % of a core (Xvfb: [0-9.]* ms, \([0-9.]*\) %)$/\1 \2 \3 \4/p' "$rep" 2>/dev/null || true)
  still=$(awk '/^anchor: the same window without slides/ { print $(NF-1) }' "$WORK/slides.txt" 2>/dev/null || true)
  if [ -n "$idle" ]; then
    read -r secs ms pct xpct <<<"$idle"
    verdict=$(awk -v p="$pct" -v g="$GOAL_IDLE_PERCENT" 'BEGIN { print (p < g) ? "met" : "MISSED" }')
    row "CPU of the installer's download window, idle on its finished page$suffix" \
        "$pct % of a core ($ms ms in $secs s)" \
        "Xvfb meanwhile $xpct %; slide window without slides ${still:--} %" \
        "below $GOAL_IDLE_PERCENT % of one core" "$verdict"
  else
    row "CPU of the installer's download window, idle on its finished page$suffix" "not measured" "-" "-" "-"
  fi
}
idle_row "$WORK/install.txt" ""
idle_row "$WORK/install-a11y.txt" ", accessibility bus without a listener"

# The slide show window and its transitions.
rep="$WORK/slides.txt"
slides=$(awk '/^window with slides every/ { print $(NF-2), $(NF-1) }' "$rep" 2>/dev/null || true)
IFS='|' read -r goal value verdict <<<"$(goal_line "$rep" "below")"
if [ -n "$slides" ]; then
  read -r ms pct <<<"$slides"
  row "CPU of the slide-show window (new slide every 8 s, $SLIDE_S s)" "$pct % of a core ($ms ms)" \
      "the same window without slides: ${still:--} %" "${goal:--}" "${verdict:-MISSED}"
else
  row "CPU of the slide-show window" "not measured" "-" "-" "-"
fi
fps=$(sed -n 's/^Transitions: \([0-9]*\), [0-9]* frames painted, \([0-9.-]*\) frames\/s on average, \([0-9.-]*\) at the slowest.*/\1 \2 \3/p' "$rep" 2>/dev/null || true)
IFS='|' read -r goal value verdict <<<"$(goal_line "$rep" "[0-9]* frames")"
if [ -n "$fps" ]; then
  read -r n mean slow <<<"$fps"
  row "frame rate of the slide transitions (650x520)" "$mean frames/s on average, $slow at the slowest ($n transitions)" \
      "-" "${goal:--}" "${verdict:-MISSED}"
fi

# Peak memory over a whole installation, against the idle window.
rep="$WORK/install.txt"
inst=$(awk '/^tarnwick \(whole run/ { print $(NF-3) }' "$rep" 2>/dev/null || true)
idle_main=$(awk '/^tarnwick, main window only/ { print $(NF-3) }' "$rep" 2>/dev/null || true)
fetch_rss=$(awk '/^tarnwick-fetch \(download only\)/ { print $(NF-3) }' "$rep" 2>/dev/null || true)
goal_row "$rep" "installation peak" "installer's peak memory over a whole $INSTALL_MIB MiB installation" \
    "whole run ${inst:--} MiB, main window only ${idle_main:--} MiB, tarnwick-fetch alone ${fetch_rss:--} MiB" \
    "installation peak within 20 MiB of the idle window"

# Sizes of what the installer loads: the executable, our shared objects (those
# it links from the build and those next to it that it opens at run time) and
# the skin folder; as built (with debug information) and stripped.
total=0; total_stripped=0
size_row() {   # LABEL FILE
  local built stripped
  built=$(stat -c %s "$2")
  strip -o "$WORK/stripped" "$2" 2>/dev/null && stripped=$(stat -c %s "$WORK/stripped") || stripped=$built
  total=$((total + built)); total_stripped=$((total_stripped + stripped))
  row "$1" "$(mib "$built") as built" "stripped: $(mib "$stripped")" "none set" "-"
}
size_row "installed size: executable (tarnwick)" "$EXE"
{ ldd "$EXE" | awk -v b="$BUILD_DIR" 'index($3, b) == 1 { print $3 }'
  ls "$(dirname "$EXE")"/*.so 2>/dev/null || true; } | sort -u > "$WORK/ours.txt"
while read -r so; do size_row "installed size: $(basename "$so")" "$so"; done < "$WORK/ours.txt"
skin=$(du -sb "$SKIN" | cut -f1)
total=$((total + skin)); total_stripped=$((total_stripped + skin))
row "installed size: skin folder (skin_anima, $(find "$SKIN" -type f | wc -l) files)" "$(mib "$skin")" "-" "none set" "-"
row "installed size: all of the above" "$(mib "$total") as built" "stripped: $(mib "$total_stripped")" "none set" "-"

# --- report -------------------------------------------------------------------
{
  echo "Figures of $(git -C "$REPO" rev-parse --short HEAD 2>/dev/null || echo "?"), $START_UTC," \
       "$(nproc) processors, $([ "$QUICK" = 1 ] && echo "--quick" || echo "full run")," \
       "downloads in $RUNS pairs with curl (medians), loopback nginx"
  echo
  cat "$TABLE"
  echo
  echo "Scaling (bench/scale/run.sh$([ "$QUICK" = 1 ] && echo " --quick")):"
  echo
  if grep -q '^|' "$WORK/scale.txt" 2>/dev/null; then
    grep -E '^\(|^\|' "$WORK/scale.txt"
    echo
    grep -m1 '^Goal: cost grows' "$WORK/scale.txt" || echo "Goal: cost grows no faster than the work: not measured"
  else
    echo "not measured"
  fi
  echo
  echo "Load average (1 min) before each benchmark:${LOADS%;}."
  echo "uptime at the start: ${UPTIME_START# }"
  echo "uptime at the end: ${UPTIME_END# }"
  [ -z "$FAILED" ] || echo "Did not run to their end:$FAILED."
} > "$WORK/report.md"
mkdir -p "$(dirname "$OUT")"
cp "$WORK/report.md" "$OUT"
echo >&2
cat "$WORK/report.md"
echo "(also written to $OUT)" >&2
[ -z "$FAILED" ]
