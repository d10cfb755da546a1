#!/usr/bin/env bash
# The demo CDN: nginx on loopback serving the remote settings files, the signed
# sample packages and an offline-installer page over HTTPS with a demo CA.
#
#   demo-cdn.sh start [--port N] [--out DIR] [--build DIR] [--host NAME] [--file PATH]...
#                     [--limit-rate RATE]
#   demo-cdn.sh stop  [--out DIR] [--build DIR]
#
# --build  the CMake build folder (default: <repo>/build); the packages are
#          taken from it and the output folder defaults to <build>/demo-cdn.
# --out    where the CA, the server certificate, the document root, the nginx
#          configuration, its pid file and logs live. The CA is made on the
#          first start and kept, so a build that trusts it keeps working.
# --port   loopback port (default 8443).
# --host   host name written into the links of the settings files
#          (default 127.0.0.1; the certificate also covers localhost).
# --file   a package to serve under /download/ (repeatable); default: the
#          signed product package and the signed framework setup of the build.
# --limit-rate  nginx's per-connection rate limit for the packages (e.g. 512k),
#          to watch the progress or to stop a download while it runs.
#
# Every argument is used as data (quoted paths and numbers); nothing here is
# evaluated, and the served files are plain static files.
set -euo pipefail

usage() {
  sed -n '5,7p' "$0" >&2
  exit 2
}

[ $# -ge 1 ] || usage
COMMAND="$1"
shift

REPO_DIR="$(cd "$(dirname "$0")/../.." && pwd)"
BUILD_DIR="$REPO_DIR/build"
OUT_DIR=""
PORT="8443"
HOST="127.0.0.1"
FILES=()
LIMIT_RATE="0"

while [ $# -gt 0 ]; do
  case "$1" in
    --port) PORT="${2:?}"; shift 2 ;;
    --out) OUT_DIR="${2:?}"; shift 2 ;;
    --build) BUILD_DIR="${2:?}"; shift 2 ;;
    --host) HOST="${2:?}"; shift 2 ;;
    --file) FILES+=("${2:?}"); shift 2 ;;
    --limit-rate) LIMIT_RATE="${2:?}"; shift 2 ;;
    *) usage ;;
  esac
done

case "$PORT" in
  '' | *[!0-9]*) echo "demo-cdn: port must be a number" >&2; exit 2 ;;
esac
if ! [[ "$LIMIT_RATE" =~ ^[0-9]+[kKmM]?$ ]]; then
  echo "demo-cdn: bad rate" >&2
  exit 2
fi
case "$HOST" in
  '' | *[!A-Za-z0-9.:-]*) echo "demo-cdn: bad host name" >&2; exit 2 ;;
esac
[ -n "$OUT_DIR" ] || OUT_DIR="$BUILD_DIR/demo-cdn"
# nginx is started in its own folder: every path it is given is absolute.
[ "$COMMAND" != start ] || mkdir -p "$OUT_DIR"
[ ! -d "$OUT_DIR" ] || OUT_DIR="$(cd "$OUT_DIR" && pwd)"
if [ ${#FILES[@]} -eq 0 ]; then
  FILES=("$BUILD_DIR/tools/sample-setup/qorvex_setup_free.exe"
         "$BUILD_DIR/tools/sample-netsetup/ndp452-setup.exe")
fi

NGINX_BIN="${NGINX_BIN:-/usr/sbin/nginx}"
PREFIX="$OUT_DIR/nginx"
PID_FILE="$PREFIX/nginx.pid"
CA_DIR="$OUT_DIR/ca"
WWW="$OUT_DIR/www"
LOGS="$OUT_DIR/logs"

# True when the pid file names a live nginx process (a recycled pid of some
# other program is never signalled).
running_pid() {
  local pid
  [ -f "$PID_FILE" ] || return 1
  pid="$(tr -dc '0-9' < "$PID_FILE")"
  [ -n "$pid" ] || return 1
  [ -r "/proc/$pid/comm" ] || return 1
  grep -q '^nginx' "/proc/$pid/comm" || return 1
  echo "$pid"
}

stop_server() {
  local pid i
  if ! pid="$(running_pid)"; then
    rm -f "$PID_FILE"
    return 0
  fi
  kill -TERM "$pid" 2>/dev/null || true
  for i in $(seq 1 100); do
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
  if kill -0 "$pid" 2>/dev/null; then
    kill -KILL "$pid" 2>/dev/null || true
  fi
  rm -f "$PID_FILE"
}

# The demo CA is made once; the server certificate is made again whenever it
# is missing or older than the CA.
make_certificates() {
  mkdir -p "$CA_DIR"
  if [ ! -s "$CA_DIR/ca.pem" ] || [ ! -s "$CA_DIR/ca.key" ]; then
    openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes \
      -keyout "$CA_DIR/ca.key" -out "$CA_DIR/ca.pem" -days 3650 \
      -subj "/CN=Tarnwick Demo CA" \
      -addext "basicConstraints=critical,CA:TRUE" \
      -addext "keyUsage=critical,keyCertSign,cRLSign" 2>/dev/null
    chmod 600 "$CA_DIR/ca.key"
    rm -f "$CA_DIR/server.pem"
  fi
  if [ ! -s "$CA_DIR/server.pem" ] || [ "$CA_DIR/ca.pem" -nt "$CA_DIR/server.pem" ]; then
    cat > "$CA_DIR/server.ext" <<EOF
basicConstraints=CA:FALSE
keyUsage=critical,digitalSignature,keyEncipherment
extendedKeyUsage=serverAuth
subjectAltName=DNS:localhost,IP:127.0.0.1,IP:::1
EOF
    openssl req -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes \
      -keyout "$CA_DIR/server.key" -out "$CA_DIR/server.csr" \
      -subj "/CN=localhost" 2>/dev/null
    openssl x509 -req -in "$CA_DIR/server.csr" -CA "$CA_DIR/ca.pem" -CAkey "$CA_DIR/ca.key" \
      -CAcreateserial -out "$CA_DIR/server.pem" -days 825 \
      -extfile "$CA_DIR/server.ext" 2>/dev/null
    chmod 600 "$CA_DIR/server.key"
  fi
}

# Document root: the packages (copied with their times, so that Last-Modified
# stays the same across starts), the two settings files and the offline page.
make_document_root() {
  local base="https://$HOST:$PORT" links="" f name
  mkdir -p "$WWW/download" "$WWW/app_config/qorvex"
  for f in "${FILES[@]}"; do
    if [ ! -f "$f" ]; then
      echo "demo-cdn: package not found: $f (build the project first)" >&2
      exit 1
    fi
    name="$(basename -- "$f")"
    case "$name" in
      *[!A-Za-z0-9._-]*) echo "demo-cdn: unsafe package name: $name" >&2; exit 1 ;;
    esac
    if ! cmp -s "$f" "$WWW/download/$name"; then
      cp -p -- "$f" "$WWW/download/$name"
    fi
    links="${links:+$links,}$base/download/$name"
  done
  # Name, "=", the links joined by ",", CRLF, then the offline link pair. No
  # line break at the end: the offline value runs to the end of the text.
  printf 'qorvex_setup_free=%s\r\noffline=%s' "$links" "$base/offline.html" \
    > "$WWW/app_config/qorvex/qorvex_setup_free_x64.ini"
  cp -- "$WWW/app_config/qorvex/qorvex_setup_free_x64.ini" \
    "$WWW/app_config/qorvex/qorvex_setup_free_x86.ini"
  cat > "$WWW/offline.html" <<'EOF'
<!DOCTYPE html>
<html lang="en">
<head><meta charset="utf-8"><title>Vantrel Reclaimix offline installer</title></head>
<body>
<h1>Vantrel Reclaimix offline installer</h1>
<p>The online installer could not download its files. Download the full
installer below and run it on this computer.</p>
<p><a href="/download/qorvex_setup_free.exe">qorvex_setup_free.exe</a></p>
</body>
</html>
EOF
}

write_config() {
  local user_line=""
  mkdir -p "$PREFIX/tmp" "$LOGS"
  # As root, nginx would hand its workers to "nobody", who cannot read a
  # private build or temp folder; the demo keeps them as the caller.
  if [ "$(id -u)" = "0" ]; then user_line="user root;"; fi
  cat > "$PREFIX/nginx.conf" <<EOF
# Generated by demo-cdn.sh; rewritten on every start.
$user_line
worker_processes 1;
pid $PID_FILE;
error_log $LOGS/error.log warn;
events { worker_connections 256; }
http {
  types {
    text/plain ini;
    text/html html;
    application/octet-stream exe;
  }
  default_type application/octet-stream;
  log_format cdn '\$remote_addr "\$request" \$status \$body_bytes_sent "\$http_range"';
  access_log $LOGS/access.log cdn;
  client_body_temp_path $PREFIX/tmp/body;
  proxy_temp_path $PREFIX/tmp/proxy;
  fastcgi_temp_path $PREFIX/tmp/fastcgi;
  uwsgi_temp_path $PREFIX/tmp/uwsgi;
  scgi_temp_path $PREFIX/tmp/scgi;
  sendfile on;
  keepalive_timeout 10;
  server {
    listen 127.0.0.1:$PORT ssl;
    server_name localhost;
    ssl_certificate $CA_DIR/server.pem;
    ssl_certificate_key $CA_DIR/server.key;
    root $WWW;
    location / {
      autoindex off;
    }
    location /download/ {
      limit_rate $LIMIT_RATE;
    }
  }
}
EOF
}

start_server() {
  local i
  stop_server
  make_certificates
  make_document_root
  write_config
  : > "$LOGS/access.log"
  if ! "$NGINX_BIN" -p "$PREFIX" -e "$LOGS/error.log" -c "$PREFIX/nginx.conf"; then
    echo "demo-cdn: nginx did not start:" >&2
    tail -n 5 "$LOGS/error.log" >&2 || true
    exit 1
  fi
  for i in $(seq 1 100); do
    if curl -sf -o /dev/null --cacert "$CA_DIR/ca.pem" \
         "https://127.0.0.1:$PORT/app_config/qorvex/qorvex_setup_free_x64.ini"; then
      echo "demo CDN: https://$HOST:$PORT (CA $CA_DIR/ca.pem)"
      return 0
    fi
    sleep 0.1
  done
  echo "demo-cdn: nginx does not answer on port $PORT" >&2
  tail -n 5 "$LOGS/error.log" >&2 || true
  stop_server
  exit 1
}

case "$COMMAND" in
  start) start_server ;;
  stop) stop_server ;;
  *) usage ;;
esac
