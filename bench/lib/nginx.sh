# A loopback nginx for the download benchmarks, sourced by their run.sh:
# serves one folder over HTTP or HTTPS (with a CA made for the run) on a free
# port of 127.0.0.1, from the test servers' templates in tests/support/nginx.
#
#   nginx_start DOCROOT STATE_DIR HTTPS(0|1)   sets NGINX_BASE ("http://127.0.0.1:PORT"),
#                                             NGINX_CA (the CA file, "" over HTTP) and
#                                             NGINX_PID; returns non-zero (log on stderr)
#                                             when nginx does not start
#   nginx_stop                                ends it; safe to call twice and from a trap
#
# Needs REPO (the repository root) set by the caller.

NGINX_BIN=/usr/sbin/nginx
NGINX_PID=""
NGINX_BASE=""
NGINX_CA=""

# Writes a CA and a server certificate for localhost and 127.0.0.1 into $1.
nginx_make_certificates() {
  local dir="$1"
  mkdir -p "$dir"
  cat > "$dir/openssl.cnf" <<'CNF'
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
  local newkey=(-newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes)
  openssl req -config "$dir/openssl.cnf" "${newkey[@]}" -x509 -days 2 \
    -subj "/CN=Tarnwick Bench CA" -extensions ca_ext \
    -keyout "$dir/ca.key" -out "$dir/ca.pem" 2>/dev/null &&
  openssl req -config "$dir/openssl.cnf" "${newkey[@]}" -new -subj "/CN=localhost" \
    -keyout "$dir/server.key" -out "$dir/server.csr" 2>/dev/null &&
  openssl x509 -req -in "$dir/server.csr" -CA "$dir/ca.pem" -CAkey "$dir/ca.key" \
    -set_serial 1 -days 2 -extfile "$dir/openssl.cnf" -extensions server_ext \
    -out "$dir/server.pem" 2>/dev/null
}

nginx_start() {
  local docroot="$1" state="$2" https="$3"
  local templates="$REPO/tests/support/nginx" tls_lines="" user_line="" scheme=http
  mkdir -p "$state/logs" "$state/tmp"
  if [ "$https" = 1 ]; then
    scheme=https
    nginx_make_certificates "$state/tls" || { echo "openssl could not make the certificates" >&2; return 1; }
    NGINX_CA="$state/tls/ca.pem"
    tls_lines="        ssl_certificate \"$state/tls/server.pem\";
        ssl_certificate_key \"$state/tls/server.key\";"
  fi
  if [ "$(id -u)" = 0 ]; then user_line="user $(id -un) $(id -gn);"; fi

  local attempt candidate listen server main port=""
  for attempt in 1 2 3 4 5 6 7 8; do
    candidate=$(( 20000 + RANDOM % 40000 ))
    listen="127.0.0.1:$candidate"
    if [ "$https" = 1 ]; then listen="$listen ssl"; fi
    server="$(cat "$templates/server.conf.in")"
    server="${server//@LISTEN@/$listen}"
    server="${server//@DOCROOT@/$docroot}"
    server="${server//@TLS_LINES@/$tls_lines}"
    server="${server//@EXTRA@/}"
    main="$(cat "$templates/nginx.conf.in")"
    main="${main//@SERVERS@/$server}"
    main="${main//@USER_LINE@/$user_line}"
    main="${main//@PROCESS_LINES@/worker_processes auto;}"
    main="${main//@PREFIX@/$state}"
    printf '%s\n' "$main" > "$state/nginx.conf"
    : > "$state/logs/error.log"
    "$NGINX_BIN" -p "$state/" -c "$state/nginx.conf" -e "$state/logs/error.log" -g "daemon off;" &
    NGINX_PID=$!
    for _ in $(seq 1 200); do
      if (exec 3<>"/dev/tcp/127.0.0.1/$candidate") 2>/dev/null; then port=$candidate; break; fi
      kill -0 "$NGINX_PID" 2>/dev/null || break
      sleep 0.05
    done
    [ -n "$port" ] && break
    nginx_stop
    grep -q "Address already in use" "$state/logs/error.log" || break
  done
  if [ -z "$port" ]; then
    echo "nginx did not start:" >&2
    cat "$state/logs/error.log" >&2
    return 1
  fi
  NGINX_BASE="$scheme://127.0.0.1:$port"
}

nginx_stop() {
  if [ -n "$NGINX_PID" ]; then
    kill -TERM "$NGINX_PID" 2>/dev/null || true
    wait "$NGINX_PID" 2>/dev/null || true
    NGINX_PID=""
  fi
}
