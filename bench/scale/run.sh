#!/usr/bin/env bash
# Scaling benchmark: how the download engine's cost grows with the work.
# tarnwick-fetch fetches 1, 10, 100 and 1 000 files of one total size, and
# single files of growing size, each as one list in one run; aria2c gets the
# same list from the same loopback nginx in the same run. Per case and tool:
# wall time, CPU time (user + system), peak threads and peak memory. Ends with
# one verdict line. Never fails a build: a missed goal is reported, not an error.
#
# Usage: bench/scale/run.sh [--quick] [--https] [--runs N]
#   --quick  64 MiB in total, single files of 16 and 128 MiB, one run per tool
#            (instead of 256 MiB, 16 MiB and 1 GiB, three runs)
#   --runs   runs per tool and case (medians are printed)
# Environment: BUILD_DIR (default <repo>/build), BENCH_TMP (default $TMPDIR
# or /tmp; files, downloads and nginx live there and are deleted after).
set -euo pipefail

HERE="$(cd "$(dirname "$0")" && pwd)"
REPO="$(cd "$HERE/../.." && pwd)"
BUILD_DIR="${BUILD_DIR:-$REPO/build}"
FETCH="$BUILD_DIR/tools/fetch/tarnwick-fetch"
TIMER="$BUILD_DIR/bench/download/tarnwick-bench-time"
# shellcheck source=../lib/nginx.sh
source "$HERE/../lib/nginx.sh"

QUICK=0
HTTPS=0
RUNS=""
while [ $# -gt 0 ]; do
  case "$1" in
    --quick) QUICK=1 ;;
    --https) HTTPS=1 ;;
    --runs) RUNS="$2"; shift ;;
    *) echo "usage: $0 [--quick] [--https] [--runs N]" >&2; exit 2 ;;
  esac
  shift
done
if [ "$QUICK" = 1 ]; then
  TOTAL_MIB=64; SINGLE_MIB="16 128"; RUNS="${RUNS:-1}"
else
  TOTAL_MIB=256; SINGLE_MIB="16 1024"; RUNS="${RUNS:-3}"
fi
COUNTS="1 10 100 1000"

for tool in "$FETCH" "$TIMER" "$NGINX_BIN"; do
  if [ ! -x "$tool" ]; then
    echo "missing $tool (build tarnwick-fetch and tarnwick-bench-time in $BUILD_DIR;" \
         "install the packages with tools/install-deps.sh)" >&2
    exit 2
  fi
done
for tool in aria2c openssl sha256sum split; do
  command -v "$tool" >/dev/null || { echo "missing $tool (tools/install-deps.sh)" >&2; exit 2; }
done

NPROC="$(nproc)"
# The engine's plan: one segment per file up to 100 MiB, one per processor
# above; at most MaxParallelTransfers transfers at once (twice the
# processors, at most 16, at least 4, never fewer than the processors).
# aria2c gets the same: that many files at once, as many connections each.
SEGMENT_THRESHOLD=104857600
BOUND=$(( 2 * NPROC )); BOUND=$(( BOUND > 16 ? 16 : BOUND )); BOUND=$(( BOUND < 4 ? 4 : BOUND ))
BOUND=$(( BOUND < NPROC ? NPROC : BOUND ))
SPLIT=$(( NPROC > 16 ? 16 : NPROC ))   # aria2c allows at most 16 per file
# Threads of the engine besides its transfers: main, start, ticker, merge,
# and room for a resolver or a stop thread.
THREAD_SLACK=6
GROWTH_LIMIT=2   # per-MiB wall and CPU of 1 000 files against 1 file

WORK="$(mktemp -d "${BENCH_TMP:-${TMPDIR:-/tmp}}/tarnwick-scale.XXXXXX")"
cleanup() {
  nginx_stop
  rm -rf "$WORK"
}
trap cleanup EXIT INT TERM
mkdir -p "$WORK/docs" "$WORK/out"
nginx_start "$WORK/docs" "$WORK/nginx" "$HTTPS" || exit 1
BASE="$NGINX_BASE"
FETCH_TLS=(); ARIA_TLS=()
if [ "$HTTPS" = 1 ]; then
  FETCH_TLS=(--ca "$NGINX_CA")
  ARIA_TLS=(--ca-certificate="$NGINX_CA")
fi
echo "nginx serving $WORK/docs at $BASE; $NPROC processors, engine bound $BOUND transfers" >&2

# make_case NAME COUNT BYTES: COUNT files of BYTES random bytes each in
# docs/NAME/, their SHA-256 list and the list of their links.
make_case() {
  local name="$1" count="$2" bytes="$3" dir="$WORK/docs/$1"
  mkdir -p "$dir"
  if [ "$count" = 1 ]; then
    head -c "$bytes" /dev/urandom > "$dir/f0000.bin"
  else
    head -c "$(( bytes * count ))" /dev/urandom |
      split -b "$bytes" -d -a 4 --additional-suffix=.bin - "$dir/f"
  fi
  (cd "$dir" && sha256sum -- *.bin) > "$WORK/$name.sha256"
  (cd "$dir" && ls -- *.bin) | sed "s|^|$BASE/$name/|" > "$WORK/$name.list"
}

# prepare_run NAME: no output of the run before (deleted, and everything
# written so far flushed) and the served files in the page cache.
prepare_run() {
  rm -rf "$WORK/out"; mkdir -p "$WORK/out"
  sync
  cat "$WORK/docs/$1"/*.bin > /dev/null
}

# time_run CASE TOOL CMD...: one timed run into an empty $WORK/out, through
# tarnwick-bench-time --threads; checks that out holds exactly the case's
# files with their SHA-256 and appends "wall cpu rssKiB threads ok|BAD" to
# $WORK/runs-CASE-TOOL.txt.
time_run() {
  local name="$1" tool="$2"; shift 2
  local status=0 ok=ok wall user sys rss threads files
  prepare_run "$name"
  "$TIMER" --threads "$WORK/time.txt" "$@" > "$WORK/tool.log" 2>&1 || status=$?
  files=$(find "$WORK/out" -mindepth 1 | wc -l)
  if [ "$status" != 0 ] || [ "$files" != "$(wc -l < "$WORK/$name.sha256")" ] ||
     ! (cd "$WORK/out" && sha256sum --quiet -c "$WORK/$name.sha256" > "$WORK/check.log" 2>&1); then
    ok=BAD
    echo "  failed run: $tool, $name: exit $status, $files files in the output" >&2
    tail -3 "$WORK/tool.log" "$WORK/check.log" >&2 2>/dev/null || true
  fi
  read -r wall user sys rss threads < "$WORK/time.txt"
  echo "$wall $(awk -v u="$user" -v s="$sys" 'BEGIN { printf "%.3f", u + s }') $rss $threads $ok" \
    >> "$WORK/runs-$name-$tool.txt"
}

median_of() {   # FILE COLUMN
  awk -v c="$2" '{ print $c }' "$1" | sort -g | awk '{ v[NR] = $1 }
    END { if (NR == 0) print 0; else if (NR % 2) print v[(NR + 1) / 2]; else print (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}

# The cases: COUNT files sharing the total, then single files of other sizes.
CASES=""
total_bytes=$(( TOTAL_MIB * 1048576 ))
for count in $COUNTS; do CASES="$CASES $count:$(( total_bytes / count ))"; done
for mib in $SINGLE_MIB; do
  [ "$mib" = "$TOTAL_MIB" ] || CASES="$CASES 1:$(( mib * 1048576 ))"
done

RESULTS="$WORK/results.txt"
: > "$RESULTS"
for entry in $CASES; do
  count="${entry%%:*}"; bytes="${entry##*:}"
  name="c${count}x${bytes}"
  echo "Case: $count file(s) of $bytes bytes, $RUNS run(s) per tool..." >&2
  make_case "$name" "$count" "$bytes"
  split_n=1
  [ "$bytes" -le "$SEGMENT_THRESHOLD" ] || split_n=$SPLIT
  engine=("$name" tarnwick-fetch "$FETCH" "${FETCH_TLS[@]}" --list "$WORK/$name.list" "$WORK/out")
  aria=("$name" aria2c aria2c -q -i "$WORK/$name.list" -d "$WORK/out" -j "$BOUND" -x "$split_n" \
        -s "$split_n" --allow-overwrite=true --auto-file-renaming=false "${ARIA_TLS[@]}")
  for run in $(seq 1 "$RUNS"); do
    # The order swaps each run, so that neither tool always goes second.
    if [ $(( run % 2 )) = 1 ]; then time_run "${engine[@]}"; time_run "${aria[@]}"
    else time_run "${aria[@]}"; time_run "${engine[@]}"; fi
  done
  for tool in tarnwick-fetch aria2c; do
    runs="$WORK/runs-$name-$tool.txt"
    bad=$(grep -c BAD "$runs" || true)
    echo "$count $bytes $tool $(median_of "$runs" 1) $(median_of "$runs" 2) $(median_of "$runs" 3)" \
         "$(sort -n -k4 "$runs" | tail -1 | cut -d' ' -f4) $([ "$bad" = 0 ] && echo ok || echo "BAD($bad)")" >> "$RESULTS"
  done
  rm -rf "${WORK:?}/docs/$name" "$WORK/out"
done

# --- report ---------------------------------------------------------------------
echo "Scaling benchmark, $(echo "${BASE%%:*}" | tr a-z A-Z) on loopback nginx, $NPROC processors," \
     "$(date -u '+%Y-%m-%d %H:%M UTC'); medians of $RUNS run(s), peak threads the most of any run"
echo "(aria2c: -i list -j $BOUND, -x/-s 1 per file up to 100 MiB and $SPLIT above, as the engine plans)"
echo
echo "| files | file size | tool | wall s | CPU s | wall ms/MiB | CPU ms/MiB | peak threads | peak MiB | files check |"
echo "|---|---|---|---|---|---|---|---|---|---|"
awk '{ mib = $1 * $2 / 1048576
       size = ($2 >= 1048576) ? sprintf("%g MiB", $2 / 1048576) : sprintf("%.0f KiB", $2 / 1024)
       printf "| %d | %s | %s | %.2f | %.2f | %.2f | %.2f | %d | %.1f | %s |\n", $1, size, $3, $4, $5,
              1000 * $4 / mib, 1000 * $5 / mib, $7, $6 / 1024, $8 }' "$RESULTS"
echo
# The verdict: per MiB, the 1 000 files against the 1 file of the same total.
awk -v total="$total_bytes" -v limit="$GROWTH_LIMIT" -v bound="$BOUND" -v slack="$THREAD_SLACK" '
  $3 == "tarnwick-fetch" && $1 == 1 && $2 == total { w1 = $4 / total; c1 = $5 / total; ok1 = $8 }
  $3 == "tarnwick-fetch" && $1 == 1000 { wn = $4 / ($1 * $2); cn = $5 / ($1 * $2); tn = $7; okn = $8 }
  END {
    if (w1 == "" || wn == "" || w1 <= 0 || c1 <= 0) {
      print "Goal: cost grows no faster than the work: not measured, MISSED"; exit
    }
    wr = wn / w1; cr = cn / c1
    good = (wr <= limit && cr <= limit && tn <= bound + slack && ok1 == "ok" && okn == "ok")
    printf "Goal: cost grows no faster than the work: 1000 files against 1 of the same %d MiB, per MiB wall %.2fx and CPU %.2fx (at most %gx), peak threads %d (at most %d + %d)%s, %s\n",
           total / 1048576, wr, cr, limit, tn, bound, slack,
           (ok1 == "ok" && okn == "ok") ? "" : ", files wrong", good ? "met" : "MISSED"
  }' "$RESULTS"
