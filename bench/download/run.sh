#!/usr/bin/env bash
# Download benchmark: times tarnwick-fetch, aria2c (one connection per
# processor, as the engine plans) and curl (one stream) side by side on the
# same loopback nginx, then the engine's merge step against cp. Prints wall
# time, CPU time, peak memory, ratios to aria2c and the goals. Never fails a
# build: a missed goal is reported, not an error.
#
# Usage: bench/download/run.sh [--https] [--sizes "256 1024"] [--runs N]
# Environment: BUILD_DIR (default <repo>/build), BENCH_TMP (default $TMPDIR
# or /tmp; test files, downloads and nginx live there and are deleted after).
set -euo pipefail

HERE="$(cd "$(dirname "$0")" && pwd)"
REPO="$(cd "$HERE/../.." && pwd)"
BUILD_DIR="${BUILD_DIR:-$REPO/build}"
FETCH="$BUILD_DIR/tools/fetch/tarnwick-fetch"
MERGE="$BUILD_DIR/bench/download/tarnwick-bench-merge"
TIMER="$BUILD_DIR/bench/download/tarnwick-bench-time"
TEMPLATES="$REPO/tests/support/nginx"
NGINX=/usr/sbin/nginx
SIZES="256 1024"
RUNS=1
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

for tool in "$FETCH" "$MERGE" "$TIMER" "$NGINX"; do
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
NGINX_PID=""
cleanup() {
  if [ -n "$NGINX_PID" ]; then
    kill -TERM "$NGINX_PID" 2>/dev/null || true
    wait "$NGINX_PID" 2>/dev/null || true
  fi
  rm -rf "$WORK"
}
trap cleanup EXIT INT TERM
mkdir -p "$WORK/docs" "$WORK/out" "$WORK/nginx/logs" "$WORK/nginx/tmp" "$WORK/tls"

# --- test files -------------------------------------------------------------
echo "Preparing files in $WORK (sizes MiB: $SIZES)..."
for mib in $SIZES; do
  head -c "$(( mib * 1024 * 1024 ))" /dev/urandom > "$WORK/docs/file-${mib}M.bin"
  sha256sum "$WORK/docs/file-${mib}M.bin" | cut -d' ' -f1 > "$WORK/docs/file-${mib}M.sha256"
done

# --- certificates for --https -------------------------------------------------
SCHEME=http
TLS_LINES=""
if [ "$HTTPS" = 1 ]; then
  SCHEME=https
  cat > "$WORK/tls/openssl.cnf" <<'CNF'
[req]
distinguished_name = dn
prompt = no
[dn]
CN = Tarnwick Bench
[ca_ext]
basicConstraints = critical,CA:TRUE
keyUsage = critical,keyCertSign,cRLSign
[server_ext]
basicConstraints = CA:FALSE
extendedKeyUsage = serverAuth
subjectAltName = DNS:localhost,IP:127.0.0.1
CNF
  newkey=(-newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes)
  openssl req -config "$WORK/tls/openssl.cnf" "${newkey[@]}" -x509 -days 2 \
    -subj "/CN=Tarnwick Bench CA" -extensions ca_ext \
    -keyout "$WORK/tls/ca.key" -out "$WORK/tls/ca.pem" 2>/dev/null
  openssl req -config "$WORK/tls/openssl.cnf" "${newkey[@]}" -new -subj "/CN=localhost" \
    -keyout "$WORK/tls/server.key" -out "$WORK/tls/server.csr" 2>/dev/null
  openssl x509 -req -in "$WORK/tls/server.csr" -CA "$WORK/tls/ca.pem" -CAkey "$WORK/tls/ca.key" \
    -set_serial 1 -days 2 -extfile "$WORK/tls/openssl.cnf" -extensions server_ext \
    -out "$WORK/tls/server.pem" 2>/dev/null
  TLS_LINES="        ssl_certificate \"$WORK/tls/server.pem\";
        ssl_certificate_key \"$WORK/tls/server.key\";"
fi

# --- nginx ------------------------------------------------------------------
USER_LINE=""
if [ "$(id -u)" = 0 ]; then USER_LINE="user $(id -un) $(id -gn);"; fi

write_config() {   # $1 = port
  local listen="127.0.0.1:$1" server main
  if [ "$HTTPS" = 1 ]; then listen="$listen ssl"; fi
  server="$(cat "$TEMPLATES/server.conf.in")"
  server="${server//@LISTEN@/$listen}"
  server="${server//@DOCROOT@/$WORK/docs}"
  server="${server//@TLS_LINES@/$TLS_LINES}"
  server="${server//@EXTRA@/}"
  main="$(cat "$TEMPLATES/nginx.conf.in")"
  main="${main//@SERVERS@/$server}"
  main="${main//@USER_LINE@/$USER_LINE}"
  main="${main//@PROCESS_LINES@/worker_processes auto;}"
  main="${main//@PREFIX@/$WORK/nginx}"
  printf '%s\n' "$main" > "$WORK/nginx/nginx.conf"
}

PORT=""
for attempt in 1 2 3 4 5 6 7 8; do
  candidate=$(( 20000 + RANDOM % 40000 ))
  write_config "$candidate"
  : > "$WORK/nginx/logs/error.log"
  "$NGINX" -p "$WORK/nginx/" -c "$WORK/nginx/nginx.conf" -e "$WORK/nginx/logs/error.log" \
    -g "daemon off;" &
  NGINX_PID=$!
  for _ in $(seq 1 200); do
    if (exec 3<>"/dev/tcp/127.0.0.1/$candidate") 2>/dev/null; then PORT=$candidate; break; fi
    kill -0 "$NGINX_PID" 2>/dev/null || break
    sleep 0.05
  done
  [ -n "$PORT" ] && break
  kill -TERM "$NGINX_PID" 2>/dev/null || true
  wait "$NGINX_PID" 2>/dev/null || true
  NGINX_PID=""
  grep -q "Address already in use" "$WORK/nginx/logs/error.log" || break
done
if [ -z "$PORT" ]; then
  echo "nginx did not start:" >&2
  cat "$WORK/nginx/logs/error.log" >&2
  exit 1
fi
BASE="$SCHEME://127.0.0.1:$PORT"
echo "nginx serving $WORK/docs at $BASE; $NPROC processors, $CONNECTIONS connections for aria2c"

FETCH_TLS=(); ARIA_TLS=(); CURL_TLS=()
if [ "$HTTPS" = 1 ]; then
  FETCH_TLS=(--ca "$WORK/tls/ca.pem")
  ARIA_TLS=(--ca-certificate="$WORK/tls/ca.pem")
  CURL_TLS=(--cacert "$WORK/tls/ca.pem")
fi

# --- measurement --------------------------------------------------------------
# measure NAME MIB CMD...: runs CMD (through tarnwick-bench-time: wall, user,
# system and peak memory of that child from wait4) RUNS times into an empty $WORK/out, checks
# the SHA-256 of the result and keeps the run with the median wall time as
# "NAME MIB wall cpu rssKiB ok|BAD".
RESULTS="$WORK/results.txt"
: > "$RESULTS"
measure() {
  local name="$1" mib="$2"; shift 2
  local file="file-${mib}M.bin" runs="$WORK/runs.txt" expected actual ok status
  expected="$(cat "$WORK/docs/file-${mib}M.sha256")"
  : > "$runs"
  for _ in $(seq 1 "$RUNS"); do
    rm -rf "$WORK/out"; mkdir -p "$WORK/out"
    sync
    status=0
    "$TIMER" "$WORK/time.txt" "$@" > "$WORK/tool.log" 2>&1 || status=$?
    actual="$(sha256sum "$WORK/out/$file" 2>/dev/null | cut -d' ' -f1 || true)"
    ok=ok
    if [ "$status" != 0 ] || [ "$actual" != "$expected" ]; then
      ok=BAD
      echo "  $name $mib MiB: exit $status, sha256 ${actual:-none} (want $expected)" >&2
      tail -3 "$WORK/tool.log" >&2 || true
    fi
    read -r wall user sys rss < <(tail -1 "$WORK/time.txt")
    echo "$wall $(awk -v u="$user" -v s="$sys" 'BEGIN { printf "%.2f", u + s }') $rss $ok" >> "$runs"
  done
  echo "$name $mib $(sort -n "$runs" | sed -n "$(( (RUNS + 1) / 2 ))p")" >> "$RESULTS"
  rm -rf "$WORK/out"
}

for mib in $SIZES; do
  url="$BASE/file-${mib}M.bin"
  echo "Downloading $mib MiB ($RUNS run(s) per tool)..."
  measure tarnwick-fetch "$mib" "$FETCH" "${FETCH_TLS[@]}" "$url" "$WORK/out"
  measure aria2c "$mib" aria2c -q -x "$CONNECTIONS" -s "$CONNECTIONS" --allow-overwrite=true \
    --auto-file-renaming=false "${ARIA_TLS[@]}" -d "$WORK/out" -o "file-${mib}M.bin" "$url"
  measure curl "$mib" curl -sS "${CURL_TLS[@]}" -o "$WORK/out/file-${mib}M.bin" "$url"
done

# --- merge alone against cp ------------------------------------------------------
MERGE_MIB="$(echo "$SIZES" | tr ' ' '\n' | sort -n | tail -1)"
MERGE_SRC="$WORK/docs/file-${MERGE_MIB}M.bin"
echo "Merging $NPROC parts of $MERGE_MIB MiB against cp ($RUNS run(s) each)..."
merge_ok=ok
: > "$WORK/merge-runs.txt"; : > "$WORK/cp-runs.txt"
for _ in $(seq 1 "$RUNS"); do
  rm -rf "$WORK/merge"; mkdir -p "$WORK/merge"
  if read -r merge_parts merge_run < <("$MERGE" "$MERGE_SRC" "$WORK/merge" "$NPROC") &&
     [ "$(sha256sum "$WORK/merge/file-${MERGE_MIB}M.bin" | cut -d' ' -f1)" = \
       "$(cat "$WORK/docs/file-${MERGE_MIB}M.sha256")" ]; then
    echo "$merge_run" >> "$WORK/merge-runs.txt"
  else
    merge_ok=BAD
  fi
  rm -rf "$WORK/merge"; mkdir -p "$WORK/merge"
  sync
  cp_start=$(date +%s.%N)
  cp "$MERGE_SRC" "$WORK/merge/copy.bin"
  cp_end=$(date +%s.%N)
  awk -v a="$cp_start" -v b="$cp_end" 'BEGIN { printf "%.3f\n", b - a }' >> "$WORK/cp-runs.txt"
done
rm -rf "$WORK/merge"
median() { sort -n "$1" | sed -n "$(( ($(wc -l < "$1") + 1) / 2 ))p"; }
merge_s="$(median "$WORK/merge-runs.txt")"; merge_s="${merge_s:-0}"
cp_s="$(median "$WORK/cp-runs.txt")"

# --- report -------------------------------------------------------------------------
echo
echo "Download benchmark, $SCHEME on loopback nginx, $NPROC processors, $(date -u '+%Y-%m-%d %H:%M UTC')"
awk -v runs="$RUNS" '
  { name[NR] = $1; mib[NR] = $2; wall[NR] = $3; cpu[NR] = $4; rss[NR] = $5; ok[NR] = $6
    if ($1 == "aria2c") { aw[$2] = $3; ac[$2] = $4; ar[$2] = $5 } }
  function ratio(a, b) { return b > 0 ? sprintf("%.2f", a / b) : "-" }
  END {
    printf "%-15s %6s %8s %8s %9s %8s %8s %8s %7s\n", "tool", "MiB", "wall s", "CPU s",
           "maxRSS MiB", "wall/ar", "CPU/ar", "RSS/ar", "sha256"
    for (i = 1; i <= NR; i++)
      printf "%-15s %6d %8.2f %8.2f %9.1f %8s %8s %8s %7s\n", name[i], mib[i], wall[i], cpu[i],
             rss[i] / 1024, ratio(wall[i], aw[mib[i]]), ratio(cpu[i], ac[mib[i]]),
             ratio(rss[i], ar[mib[i]]), ok[i]
    if (runs > 1) printf "(median of %d runs by wall time)\n", runs
  }' "$RESULTS"
printf "%-15s %6d %8.2f   (%s parts, sha256 %s; runs: %s)\n" "merge (engine)" "$MERGE_MIB" \
  "$merge_s" "${merge_parts:-?}" "$merge_ok" "$(tr '\n' ' ' < "$WORK/merge-runs.txt")"
printf "%-15s %6d %8.2f   (runs: %s)\n" "cp" "$MERGE_MIB" "$cp_s" "$(tr '\n' ' ' < "$WORK/cp-runs.txt")"

echo
echo "Goals (tarnwick-fetch):"
awk -v merge="$merge_s" -v cp="$cp_s" '
  { wall[$1, $2] = $3; cpu[$1, $2] = $4; rss[$1, $2] = $5; if (!($2 in seen)) { seen[$2] = 1; order[++n] = $2 } }
  function verdict(good) { return good ? "met" : "MISSED" }
  END {
    for (k = 1; k <= n; k++) {
      m = order[k]; t = "tarnwick-fetch"
      printf "  %5d MiB  wall <= 0.8 x aria2c: %.2f s vs %.2f s (%.2fx) %s\n", m, wall[t, m],
             0.8 * wall["aria2c", m], wall[t, m] / wall["aria2c", m], verdict(wall[t, m] <= 0.8 * wall["aria2c", m])
      printf "  %5d MiB  wall <= 1.5 x curl:   %.2f s vs %.2f s (%.2fx) %s\n", m, wall[t, m],
             1.5 * wall["curl", m], wall[t, m] / wall["curl", m], verdict(wall[t, m] <= 1.5 * wall["curl", m])
      printf "  %5d MiB  CPU < aria2c:         %.2f s vs %.2f s %s\n", m, cpu[t, m],
             cpu["aria2c", m], verdict(cpu[t, m] < cpu["aria2c", m])
      printf "  %5d MiB  peak memory <= 40 MiB (25 MiB + 15 MiB): %.1f MiB %s\n", m,
             rss[t, m] / 1024, verdict(rss[t, m] <= 40 * 1024)
    }
    printf "  merge <= 1.2 x cp: %.2f s vs %.2f s (%.2fx) %s\n", merge, cp,
           (cp > 0 ? merge / cp : 0), verdict(merge <= 1.2 * cp)
  }' "$RESULTS"
