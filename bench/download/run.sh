#!/usr/bin/env bash
# Download benchmark: times tarnwick-fetch against curl (one stream) in pairs,
# with aria2c (one connection per processor, as the engine plans) beside them,
# on the same loopback nginx; then the engine's merge step against cp, also in
# pairs. Prints medians of wall time, CPU time and peak memory, the per-pair
# ratios and the goals. Never fails a build: a missed goal is reported, not an
# error.
#
# Usage: bench/download/run.sh [--https] [--sizes "256 1024"] [--runs N]
#   --runs  pairs per file (and for the merge), default 5
# Environment: BUILD_DIR (default <repo>/build), BENCH_TMP (default $TMPDIR
# or /tmp; test files, downloads and nginx live there and are deleted after).
set -euo pipefail

HERE="$(cd "$(dirname "$0")" && pwd)"
REPO="$(cd "$HERE/../.." && pwd)"
BUILD_DIR="${BUILD_DIR:-$REPO/build}"
FETCH="$BUILD_DIR/tools/fetch/tarnwick-fetch"
MERGE="$BUILD_DIR/bench/download/tarnwick-bench-merge"
TIMER="$BUILD_DIR/bench/download/tarnwick-bench-time"
# shellcheck source=../lib/nginx.sh
source "$HERE/../lib/nginx.sh"
SIZES="256 1024"
RUNS=5
HTTPS=0

while [ $# -gt 0 ]; do
  case "$1" in
    --https) HTTPS=1 ;;
    --sizes) SIZES="$2"; shift ;;
    --runs) RUNS="$2"; shift ;;
    *) echo "usage: $0 [--https] [--sizes \"256 1024\"] [--runs N]" >&2; exit 2 ;;
  esac
  shift
done

for tool in "$FETCH" "$MERGE" "$TIMER" "$NGINX_BIN"; do
  if [ ! -x "$tool" ]; then
    echo "missing $tool (build the target bench-download in $BUILD_DIR;" \
         "install the packages with tools/install-deps.sh)" >&2
    exit 2
  fi
done
for tool in aria2c curl openssl sha256sum; do
  command -v "$tool" >/dev/null || { echo "missing $tool (tools/install-deps.sh)" >&2; exit 2; }
done

NPROC="$(nproc)"
CONNECTIONS=$(( NPROC > 16 ? 16 : NPROC ))   # aria2c allows at most 16
WORK="$(mktemp -d "${BENCH_TMP:-${TMPDIR:-/tmp}}/tarnwick-bench.XXXXXX")"
cleanup() {
  nginx_stop
  rm -rf "$WORK"
}
trap cleanup EXIT INT TERM
mkdir -p "$WORK/docs" "$WORK/out" "$WORK/runs"

# --- test files -------------------------------------------------------------
echo "Preparing files in $WORK (sizes MiB: $SIZES)..."
for mib in $SIZES; do
  head -c "$(( mib * 1024 * 1024 ))" /dev/urandom > "$WORK/docs/file-${mib}M.bin"
  sha256sum "$WORK/docs/file-${mib}M.bin" | cut -d' ' -f1 > "$WORK/docs/file-${mib}M.sha256"
done

nginx_start "$WORK/docs" "$WORK/nginx" "$HTTPS" || exit 1
BASE="$NGINX_BASE"
SCHEME="${BASE%%:*}"
echo "nginx serving $WORK/docs at $BASE; $NPROC processors, $CONNECTIONS connections for aria2c"

FETCH_TLS=(); ARIA_TLS=(); CURL_TLS=()
if [ "$HTTPS" = 1 ]; then
  FETCH_TLS=(--ca "$NGINX_CA")
  ARIA_TLS=(--ca-certificate="$NGINX_CA")
  CURL_TLS=(--cacert "$NGINX_CA")
fi

# --- measurement --------------------------------------------------------------
# prepare_run FILE: the state every timed run starts from, whichever tool and
# whichever place in the pair: the output of the run before is deleted, all
# written data (that output's and the deletion) is flushed, so no run pays
# for the writeback of another, and FILE (what the run reads) is in the page
# cache, read once just before.
prepare_run() {
  rm -rf "$WORK/out"; mkdir -p "$WORK/out"
  sync
  cat "$1" > /dev/null
}

# time_run NAME MIB CMD...: one timed download (through tarnwick-bench-time:
# wall, user, system and peak memory of that child from wait4) into an empty
# $WORK/out; checks the SHA-256 of the result and appends
# "wall cpu rssKiB ok|BAD" to $WORK/runs/NAME-MIB.txt.
time_run() {
  local name="$1" mib="$2"; shift 2
  local file="file-${mib}M.bin" expected actual ok status wall user sys rss
  expected="$(cat "$WORK/docs/file-${mib}M.sha256")"
  prepare_run "$WORK/docs/$file"
  status=0
  "$TIMER" "$WORK/time.txt" "$@" > "$WORK/tool.log" 2>&1 || status=$?
  actual="$(sha256sum "$WORK/out/$file" 2>/dev/null | cut -d' ' -f1 || true)"
  ok=ok
  if [ "$status" != 0 ] || [ "$actual" != "$expected" ]; then
    ok=BAD
    echo "  failed run: $name $mib MiB: exit $status, sha256 ${actual:-none} (want $expected)" >&2
    tail -3 "$WORK/tool.log" >&2 || true
  fi
  read -r wall user sys rss < <(tail -1 "$WORK/time.txt")
  echo "$wall $(awk -v u="$user" -v s="$sys" 'BEGIN { printf "%.3f", u + s }') $rss $ok" \
    >> "$WORK/runs/$name-$mib.txt"
}

# median_of FILE COLUMN: the median of one column (the mean of the middle two
# for an even count).
median_of() {
  awk -v c="$2" '{ print $c }' "$1" | sort -g | awk '{ v[NR] = $1 }
    END { if (NR == 0) print 0; else if (NR % 2) print v[(NR + 1) / 2]; else print (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}

# pair_ratios A B COLUMN: per line (one line per pair), A's column over B's.
pair_ratios() {
  paste -d' ' "$1" "$2" | awk -v c="$3" '{ n = NF / 2; if ($(c + n) > 0) print $c / $(c + n) }'
}

for mib in $SIZES; do
  url="$BASE/file-${mib}M.bin"
  engine=(tarnwick-fetch "$mib" "$FETCH" "${FETCH_TLS[@]}" "$url" "$WORK/out")
  single=(curl "$mib" curl -sS "${CURL_TLS[@]}" -o "$WORK/out/file-${mib}M.bin" "$url")
  echo "Downloading $mib MiB: $RUNS pairs of tarnwick-fetch and curl, aria2c after each pair..."
  for pair in $(seq 1 "$RUNS"); do
    # The order swaps each pair, so that neither tool always runs second
    # (after the other's writeback and on a warmer server).
    if [ $(( pair % 2 )) = 1 ]; then
      time_run "${engine[@]}"; time_run "${single[@]}"
    else
      time_run "${single[@]}"; time_run "${engine[@]}"
    fi
    time_run aria2c "$mib" aria2c -q -x "$CONNECTIONS" -s "$CONNECTIONS" --allow-overwrite=true \
      --auto-file-renaming=false "${ARIA_TLS[@]}" -d "$WORK/out" -o "file-${mib}M.bin" "$url"
  done
done
rm -rf "$WORK/out"

# --- merge alone against cp ------------------------------------------------------
# tarnwick-bench-merge cuts the file into the engine's part files, flushes
# them (they stay in the page cache) and times the merge alone; cp gets the
# same start: nothing dirty, its source in the page cache.
MERGE_MIB="$(echo "$SIZES" | tr ' ' '\n' | sort -n | tail -1)"
MERGE_SRC="$WORK/docs/file-${MERGE_MIB}M.bin"
MERGE_SHA="$(cat "$WORK/docs/file-${MERGE_MIB}M.sha256")"
echo "Merging $NPROC parts of $MERGE_MIB MiB against cp ($RUNS pairs)..."
merge_ok=ok
merge_parts="?"
: > "$WORK/runs/merge.txt"; : > "$WORK/runs/cp.txt"
merge_once() {
  local parts seconds
  rm -rf "$WORK/merge"; mkdir -p "$WORK/merge"
  sync
  if read -r parts seconds < <("$MERGE" "$MERGE_SRC" "$WORK/merge" "$NPROC") &&
     [ "$(sha256sum "$WORK/merge/file-${MERGE_MIB}M.bin" | cut -d' ' -f1)" = "$MERGE_SHA" ]; then
    merge_parts="$parts"
    echo "$seconds" >> "$WORK/runs/merge.txt"
  else
    merge_ok=BAD
    echo "0" >> "$WORK/runs/merge.txt"
  fi
}
cp_once() {
  rm -rf "$WORK/merge"; mkdir -p "$WORK/merge"
  sync
  cat "$MERGE_SRC" > /dev/null
  "$TIMER" "$WORK/time.txt" cp "$MERGE_SRC" "$WORK/merge/copy.bin"
  cut -d' ' -f1 "$WORK/time.txt" >> "$WORK/runs/cp.txt"
}
for pair in $(seq 1 "$RUNS"); do
  if [ $(( pair % 2 )) = 1 ]; then merge_once; cp_once; else cp_once; merge_once; fi
done
rm -rf "$WORK/merge"

# --- report -------------------------------------------------------------------------
size_label() { if [ "$1" = 1024 ]; then echo "1 GiB"; else echo "$1 MiB"; fi; }
verdict() { awk -v v="$1" -v g="$2" 'BEGIN { print (v + 0 <= g + 0) ? "met" : "MISSED" }'; }
PROTO="$(echo "$SCHEME" | tr a-z A-Z)"

echo
echo "Download benchmark, $SCHEME on loopback nginx, $NPROC processors, $(date -u '+%Y-%m-%d %H:%M UTC')"
echo "(medians of $RUNS runs per tool; tarnwick-fetch and curl in pairs, the order swapped each pair;"
echo " x/curl: the median of the per-pair ratios)"
printf "%-15s %6s %8s %8s %10s %8s %8s %10s %7s\n" "tool" "MiB" "wall s" "CPU s" "maxRSS MiB" \
  "wall/curl" "CPU/curl" "wall/aria2c" "sha256"
GOALS=""
for mib in $SIZES; do
  for tool in tarnwick-fetch aria2c curl; do
    runs="$WORK/runs/$tool-$mib.txt"
    wall=$(median_of "$runs" 1); cpu=$(median_of "$runs" 2); rss=$(median_of "$runs" 3)
    bad=$(grep -c BAD "$runs" || true)
    sha=ok; [ "$bad" = 0 ] || sha="BAD($bad)"
    wall_curl=-; cpu_curl=-; wall_aria=-
    if [ "$tool" = tarnwick-fetch ]; then
      wall_curl=$(pair_ratios "$runs" "$WORK/runs/curl-$mib.txt" 1 > "$WORK/r.txt"; median_of "$WORK/r.txt" 1)
      cpu_curl=$(pair_ratios "$runs" "$WORK/runs/curl-$mib.txt" 2 > "$WORK/r.txt"; median_of "$WORK/r.txt" 1)
      wall_curl=$(printf '%.2f' "$wall_curl"); cpu_curl=$(printf '%.2f' "$cpu_curl")
      wall_aria=$(awk -v a="$wall" -v b="$(median_of "$WORK/runs/aria2c-$mib.txt" 1)" \
        'BEGIN { printf "%.2f", (b > 0 ? a / b : 0) }')
      engine_sha=$sha; engine_wall_curl=$wall_curl; engine_cpu_curl=$cpu_curl
    fi
    printf "%-15s %6d %8.2f %8.2f %10.1f %8s %8s %10s %7s\n" "$tool" "$mib" "$wall" "$cpu" \
      "$(awk -v k="$rss" 'BEGIN { print k / 1024 }')" "$wall_curl" "$cpu_curl" "$wall_aria" "$sha"
  done
  # The spread the medians are taken from.
  printf "  per pair, tarnwick-fetch / curl: wall %s; CPU %s\n" \
    "$(pair_ratios "$WORK/runs/tarnwick-fetch-$mib.txt" "$WORK/runs/curl-$mib.txt" 1 | xargs printf '%.2f ' | sed 's/ $//')" \
    "$(pair_ratios "$WORK/runs/tarnwick-fetch-$mib.txt" "$WORK/runs/curl-$mib.txt" 2 | xargs printf '%.2f ' | sed 's/ $//')"
  if [ "$mib" = "$MERGE_MIB" ]; then
    # The goals are set on the largest file; a wrong file meets none.
    label="$(size_label "$mib")"
    wall_goal="${engine_wall_curl}x wall, $(verdict "$engine_wall_curl" 1.00)"
    cpu_goal="${engine_cpu_curl}x, $(verdict "$engine_cpu_curl" 1.10)"
    if [ "$engine_sha" != ok ]; then
      wall_goal="${engine_wall_curl}x wall but a wrong file, MISSED"
      cpu_goal="${engine_cpu_curl}x but a wrong file, MISSED"
    fi
    GOALS="Goal: $label over $PROTO no slower than curl: $wall_goal
Goal: $label over $PROTO CPU within 1.1x of curl: $cpu_goal"
    aria_wall=$(median_of "$WORK/runs/aria2c-$mib.txt" 1); aria_cpu=$(median_of "$WORK/runs/aria2c-$mib.txt" 2)
    engine_wall=$(median_of "$WORK/runs/tarnwick-fetch-$mib.txt" 1)
    engine_cpu=$(median_of "$WORK/runs/tarnwick-fetch-$mib.txt" 2)
    engine_rss=$(median_of "$WORK/runs/tarnwick-fetch-$mib.txt" 3)
  fi
done

merge_s=$(median_of "$WORK/runs/merge.txt" 1)
cp_s=$(median_of "$WORK/runs/cp.txt" 1)
pair_ratios "$WORK/runs/merge.txt" "$WORK/runs/cp.txt" 1 > "$WORK/r.txt"
merge_ratio=$(printf '%.2f' "$(median_of "$WORK/r.txt" 1)")
merge_goal="${merge_ratio}x, $(verdict "$merge_ratio" 1.00)"
[ "$merge_ok" = ok ] || merge_goal="${merge_ratio}x but a wrong file, MISSED"
printf "%-15s %6d %8.3f   (%s parts, sha256 %s; runs: %s)\n" "merge (engine)" "$MERGE_MIB" \
  "$merge_s" "$merge_parts" "$merge_ok" "$(tr '\n' ' ' < "$WORK/runs/merge.txt")"
printf "%-15s %6d %8.3f   (runs: %s)\n" "cp" "$MERGE_MIB" "$cp_s" "$(tr '\n' ' ' < "$WORK/runs/cp.txt")"

echo
echo "$GOALS"
echo "Goal: merge within 1.0x of cp: $merge_goal"
echo "Other goals on the $(size_label "$MERGE_MIB") file (medians):"
awk -v w="$engine_wall" -v c="$engine_cpu" -v r="$engine_rss" -v aw="$aria_wall" -v ac="$aria_cpu" '
  function verdict(good) { return good ? "met" : "MISSED" }
  BEGIN {
    printf "  wall <= 0.8 x aria2c: %.2f s vs %.2f s (%.2fx) %s\n", w, 0.8 * aw, (aw > 0 ? w / aw : 0),
           verdict(w <= 0.8 * aw)
    printf "  CPU < aria2c: %.2f s vs %.2f s %s\n", c, ac, verdict(c < ac)
    printf "  peak memory <= 40 MiB: %.1f MiB %s\n", r / 1024, verdict(r <= 40 * 1024)
  }'
