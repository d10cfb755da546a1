# Sourced: a private wine prefix for one run of the Windows programs, with one
# persistent wineserver so that each test process does not start its own.
#
#   source tools/windows/wine-env.sh build-windows   # creates and starts
#   ...                                              # wine runs here
#   tarnwick_wine_stop
#
# Sourced without a folder it only defines tarnwick_wine_start BUILD_DIR and
# tarnwick_wine_stop. Always name the folder when sourcing from a script or
# function that has arguments of its own: bash hands those to a sourced file.
#
# The prefix (<build>/wine-prefix) is made anew each time: state a previous run
# left in its registry or its drive must not decide this run. Fonts come only
# from wine itself and from what the programs load: the host's would hide a
# font that failed to load.

# Every wine command reads from /dev/null and writes to a file: with a
# terminal or a pipe on either side, wine can hang until killed.
tarnwick_wine_start() {
  local build="${1:?usage: tarnwick_wine_start BUILD_DIR}"
  mkdir -p "$build" || return 1
  build="$(cd "$build" && pwd)"

  export WINEPREFIX="$build/wine-prefix"
  export WINEDEBUG=-all
  # No Mono or Gecko prompts, and no debugger on a crash: a crashed program
  # ends at once instead of waiting in winedbg until its test times out.
  export WINEDLLOVERRIDES="mscoree,mshtml=;winedbg.exe=d"
  export WINEARCH=win64
  export TARNWICK_WINE_LOGS="$build/wine-logs"
  mkdir -p "$TARNWICK_WINE_LOGS" "$build/wine-fontconfig/cache" || return 1

  cat >"$build/wine-fontconfig/fonts.conf" <<EOF
<?xml version="1.0"?>
<!DOCTYPE fontconfig SYSTEM "urn:fontconfig:fonts.dtd">
<!-- No font folder: the system collection seen through wine stays empty. -->
<fontconfig>
  <cachedir>$build/wine-fontconfig/cache</cachedir>
</fontconfig>
EOF
  export FONTCONFIG_FILE="$build/wine-fontconfig/fonts.conf"

  # A server left from an earlier run would still hold the old prefix open.
  if [ -d "$WINEPREFIX" ]; then
    timeout 30 wineserver -k </dev/null >"$TARNWICK_WINE_LOGS/wineserver-k-old.txt" 2>&1 || true
    rm -rf "$WINEPREFIX"
  fi

  # Direct2D under wine draws through wined3d, which needs an X display even
  # for off-screen bitmaps: without one, a private Xvfb for this run.
  if [ -z "${DISPLAY:-}" ] && command -v Xvfb >/dev/null 2>&1; then
    local displayfile="$TARNWICK_WINE_LOGS/xvfb-display"
    : >"$displayfile"
    # Connections add up over a run of several hundred test programs (wine
    # keeps some open after a program ends): 256, the default, ran out.
    Xvfb -displayfd 3 -screen 0 "${TARNWICK_XVFB_SCREEN:-1280x1024x24}" -nolisten tcp -maxclients 2048 3>"$displayfile" </dev/null \
      >"$TARNWICK_WINE_LOGS/xvfb.txt" 2>&1 &
    TARNWICK_XVFB_PID=$!
    local waited=0
    while [ ! -s "$displayfile" ] && [ "$waited" -lt 100 ]; do
      sleep 0.1
      waited=$((waited + 1))
    done
    if [ -s "$displayfile" ]; then
      export DISPLAY=":$(head -n1 "$displayfile")"
    else
      echo "wine-env: Xvfb did not start; log: $TARNWICK_WINE_LOGS/xvfb.txt" >&2
    fi
  fi

  # The persistent server comes first, so that the services wineboot starts
  # (services.exe, winedevice.exe, rpcss.exe, ...) stay up for the whole run
  # with wineboot's log as their output. Started later by a test instead,
  # they would inherit ctest's output pipe and keep it open after the test
  # ends, and ctest would wait for it until the timeout.
  local started=$SECONDS
  mkdir -p "$WINEPREFIX" || return 1
  if ! timeout 30 wineserver -p </dev/null >"$TARNWICK_WINE_LOGS/wineserver-p.txt" 2>&1; then
    echo "wine-env: wineserver -p failed; log: $TARNWICK_WINE_LOGS/wineserver-p.txt" >&2
    return 1
  fi
  if ! timeout 300 wineboot -i </dev/null >"$TARNWICK_WINE_LOGS/wineboot.txt" 2>&1; then
    echo "wine-env: wineboot failed; log: $TARNWICK_WINE_LOGS/wineboot.txt" >&2
    tarnwick_wine_stop
    return 1
  fi
  echo "wine-env: prefix $WINEPREFIX created in $((SECONDS - started)) s" >&2
}

# A Linux path as the Windows programs see it: the Linux root is drive Z:.
tarnwick_wine_path() { printf 'Z:%s' "$1" | tr '/' '\\'; }

tarnwick_wine_stop() {
  [ -n "${TARNWICK_WINE_LOGS:-}" ] || return 0
  timeout 30 wineserver -k </dev/null >"$TARNWICK_WINE_LOGS/wineserver-k.txt" 2>&1 || true
  if [ -n "${TARNWICK_XVFB_PID:-}" ]; then
    kill "$TARNWICK_XVFB_PID" 2>/dev/null || true
    unset TARNWICK_XVFB_PID DISPLAY
  fi
}

if [ "$#" -gt 0 ]; then
  tarnwick_wine_start "$1"
fi
