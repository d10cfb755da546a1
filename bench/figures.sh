#!/usr/bin/env bash
# All of the installer's figures in one run: calls the benchmarks under bench/
# one after another (downloads over HTTP and HTTPS, merge, start-up, slide
# show, a whole installation with the idle download window after it), adds
# the sizes of what the installer loads, and prints one markdown table with
# each figure, its anchor from the same run, the goal and "met" or "MISSED".
# Never fails on a missed goal: the exit status is non-zero only when a
# benchmark could not run.
#
# Usage: bench/figures.sh [--quick] [--out FILE]
#   --quick  64 MiB files (and 16 MiB), one run per download, 5 starts,
#            10 s windows, a 64 MiB installation: about a minute instead of about 6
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
# (merge, start-up, slide show) are taken from the benchmark's own goal line.
GOAL_IDLE_PERCENT=1      # the idle download window, % of one core

if [ "$QUICK" = 1 ]; then
  SIZES="16 64"; RUNS=1; STARTS=5; SLIDE_S=10; INSTALL_MIB=64; IDLE_S=10
else
  SIZES="256 1024"; RUNS=3; STARTS=20; SLIDE_S=30; INSTALL_MIB=256; IDLE_S=20
fi
BIG="$(echo "$SIZES" | tr ' ' '\n' | sort -n | tail -1)"

# Everything the benchmarks run must be built; say which targets if not.
EXE="$BUILD_DIR/src/tarnwick"
SKIN="$(dirname "$EXE")/skin_anima"
missing=""
for f in "$EXE" "$BUILD_DIR/src/libUiFeatureEffect.so" "$BUILD_DIR/src/slide_window" \
    "$BUILD_DIR/tools/fetch/tarnwick-fetch" "$BUILD_DIR/bench/download/tarnwick-bench-merge" \
    "$BUILD_DIR/bench/download/tarnwick-bench-time" "$BUILD_DIR/tools/sample-setup/sample-setup" \
    "$BUILD_DIR/tools/sign-package/sign-package" "$SKIN/Config.ini"; do
  [ -e "$f" ] || missing="$missing $f"
done
if [ -n "$missing" ]; then
  echo "missing:$missing" >&2
  echo "build them: cmake --build $BUILD_DIR -j2 --target tarnwick UiFeatureEffect slide_window" \
       "tarnwick-fetch tarnwick-bench-merge tarnwick-bench-time sample-setup sign-package" >&2
  exit 2
fi
# The downloads need the files, one download and the merge's parts and copy.
need_mib=$(echo "$SIZES" | awk '{ for (i = 1; i <= NF; i++) { s += $i; if ($i > m) m = $i }
                                  print s + 2 * m + 256 }')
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
run_part startup "$HERE/startup/run.sh" --runs "$STARTS"
run_part slides "$HERE/slides/run.sh" --seconds "$SLIDE_S"
run_part install "$HERE/install/run.sh" --mib "$INSTALL_MIB" --idle-seconds "$IDLE_S"
UPTIME_END="$(uptime)"

# --- table ------------------------------------------------------------------
TABLE="$WORK/table.md"
row() { printf '| %s | %s | %s | %s | %s |\n' "$@" >> "$TABLE"; }
# goal_line FILE PREFIX: a benchmark's "[Goal: ]<goal>: <values> <verdict>" line
# that starts with PREFIX, as "<goal>|<verdict>".
goal_line() {
  grep -m1 "^ *$2" "$1" 2>/dev/null | sed -E 's/^ *(Goal: )?//; s/^([^:]*): .*[ ,](met|MISSED)$/\1|\2/' || true
}
mib() { awk -v b="$1" 'BEGIN { printf "%.2f MiB", b / 1048576 }'; }

printf '| figure | measured | anchor (same run) | goal | verdict |\n|---|---|---|---|---|\n' > "$TABLE"

# Downloads: one row per file, protocol and tool; the goal is on the largest
# file: tarnwick-fetch's wall time no longer than curl's single stream.
for proto in http https; do
  rep="$WORK/download-$proto.txt"
  PROTO=$(echo "$proto" | tr a-z A-Z)
  for size in $SIZES; do
    read -r curl_wall aria_wall < <(awk -v m="$size" '$2 == m && $1 == "curl" { c = $3 }
      $2 == m && $1 == "aria2c" { a = $3 } END { print (c == "" ? "-" : c), (a == "" ? "-" : a) }' "$rep" 2>/dev/null || echo "- -")
    for tool in tarnwick-fetch aria2c curl; do
      line=$(awk -v t="$tool" -v m="$size" '$1 == t && $2 == m { print $3, $4, $5, $9 }' "$rep" 2>/dev/null || true)
      label="download $size MiB, $PROTO, $tool"
      if [ -z "$line" ]; then row "$label" "not measured" "-" "-" "-"; continue; fi
      read -r wall cpu rss sha <<<"$line"
      measured="wall $wall s, CPU $cpu s, peak $rss MiB"
      [ "$sha" = ok ] || measured="$measured, sha256 $sha"
      if [ "$tool" != tarnwick-fetch ]; then
        row "$label" "$measured" "(anchor)" "-" "-"
      elif [ "$size" != "$BIG" ]; then
        row "$label" "$measured" "curl $curl_wall s, aria2c $aria_wall s" "(set on $BIG MiB)" "-"
      else
        verdict=$(awk -v f="$wall" -v c="$curl_wall" -v s="$sha" 'BEGIN {
          print (c != "-" && s == "ok" && f + 0 <= c + 0) ? "met" : "MISSED" }')
        row "$label" "$measured" "curl $curl_wall s, aria2c $aria_wall s" "wall no longer than curl's" "$verdict"
      fi
    done
  done
done

# The merge, from each download run: both merge the same file, and their
# spread shows what the disk shared with other work does to it.
for proto in http https; do
  rep="$WORK/download-$proto.txt"
  PROTO=$(echo "$proto" | tr a-z A-Z)
  merge=$(awk '$1 == "merge" && $2 == "(engine)" { sub(/^\(/, "", $5); print $3, $4, $5, $8 }' "$rep" 2>/dev/null || true)
  cp_s=$(awk '$1 == "cp" { print $3 }' "$rep" 2>/dev/null || true)
  IFS='|' read -r goal verdict <<<"$(goal_line "$rep" "merge <=")"
  if [ -n "$merge" ]; then
    read -r m_mib m_s m_parts m_sha <<<"$merge"
    m_sha="${m_sha%;}"
    measured="$m_s s ($m_parts parts)"
    [ "$m_sha" = ok ] || measured="$measured, sha256 $m_sha"
    row "merge of the $m_mib MiB file (in the $PROTO run)" "$measured" "cp $cp_s s" "${goal:--}" "${verdict:-MISSED}"
  else
    row "merge of the $BIG MiB file (in the $PROTO run)" "not measured" "-" "-" "-"
  fi
done

# Start-up.
rep="$WORK/startup.txt"
paint=$(awk '/^tarnwick start to first painted window/ { print $(NF-3), $(NF-2), $(NF-1), $NF }' "$rep" 2>/dev/null || true)
anchor=$(awk '/^anchor: start and end of/ { print $(NF-2) }' "$rep" 2>/dev/null || true)
IFS='|' read -r goal verdict <<<"$(goal_line "$rep" "Goal: first painted")"
if [ -n "$paint" ]; then
  read -r n med lo hi <<<"$paint"
  row "start-up to the first painted main window" "median $med ms (min $lo, max $hi; $n starts)" \
      "start and end of /bin/true: $anchor ms" "${goal:--}" "${verdict:-MISSED}"
else
  row "start-up to the first painted main window" "not measured" "-" "-" "-"
fi

# The real installer's download window, idle on its finished page after the
# installation below, next to the X server meanwhile and the slide window's
# no-slides anchor.
rep="$WORK/install.txt"
idle=$(sed -n 's/^download window idle on its finished page for \([0-9.]*\) s: \([0-9.]*\) ms CPU, \([0-9.]*\) % of a core (Xvfb: [0-9.]* ms, \([0-9.]*\) %)$/\1 \2 \3 \4/p' "$rep" 2>/dev/null || true)
still=$(awk '/^anchor: the same window without slides/ { print $(NF-1) }' "$WORK/slides.txt" 2>/dev/null || true)
if [ -n "$idle" ]; then
  read -r secs ms pct xpct <<<"$idle"
  verdict=$(awk -v p="$pct" -v g="$GOAL_IDLE_PERCENT" 'BEGIN { print (p < g) ? "met" : "MISSED" }')
  row "CPU of the installer's download window, idle on its finished page" \
      "$pct % of a core ($ms ms in $secs s)" \
      "Xvfb meanwhile $xpct %; slide window without slides ${still:--} %" \
      "below $GOAL_IDLE_PERCENT % of one core" "$verdict"
else
  row "CPU of the installer's download window, idle on its finished page" "not measured" "-" "-" "-"
fi

# The slide show window and its transitions.
rep="$WORK/slides.txt"
slides=$(awk '/^window with slides every/ { print $(NF-2), $(NF-1) }' "$rep" 2>/dev/null || true)
IFS='|' read -r goal verdict <<<"$(goal_line "$rep" "Goal: below")"
if [ -n "$slides" ]; then
  read -r ms pct <<<"$slides"
  row "CPU of the slide-show window (new slide every 8 s, $SLIDE_S s)" "$pct % of a core ($ms ms)" \
      "the same window without slides: ${still:--} %" "${goal:--}" "${verdict:-MISSED}"
else
  row "CPU of the slide-show window" "not measured" "-" "-" "-"
fi
fps=$(sed -n 's/^Transitions: \([0-9]*\), [0-9]* frames painted, \([0-9.-]*\) frames\/s on average, \([0-9.-]*\) at the slowest.*/\1 \2 \3/p' "$rep" 2>/dev/null || true)
IFS='|' read -r goal verdict <<<"$(goal_line "$rep" "Goal: [0-9]* frames")"
if [ -n "$fps" ]; then
  read -r n mean slow <<<"$fps"
  row "frame rate of the slide transitions (650x520)" "$mean frames/s on average, $slow at the slowest ($n transitions)" \
      "-" "${goal:--}" "${verdict:-MISSED}"
fi

# Peak memory over a whole installation.
rep="$WORK/install.txt"
inst=$(awk '/^tarnwick \(whole run/ { print $(NF-3) }' "$rep" 2>/dev/null || true)
idle_main=$(awk '/^tarnwick, main window only/ { print $(NF-3) }' "$rep" 2>/dev/null || true)
fetch_rss=$(awk '/^tarnwick-fetch \(download only\)/ { print $(NF-3) }' "$rep" 2>/dev/null || true)
row "installer's peak memory over a whole $INSTALL_MIB MiB installation" "${inst:-not measured}${inst:+ MiB}" \
    "main window only: ${idle_main:--} MiB; tarnwick-fetch alone: ${fetch_rss:--} MiB" "none set" "-"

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
       "download medians of $RUNS run(s), loopback nginx"
  echo
  cat "$TABLE"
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
