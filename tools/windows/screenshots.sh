#!/usr/bin/env bash
# The Windows installer end to end under wine, as a user goes through it, with
# a screenshot of every window and page: tarnwick.exe against a demo CDN of
# its own (on loopback, addressed as localhost for Schannel), driven with
# xdotool on an X display. Every step waits for what the installer must show
# (its windows by their class, the download window's state log) and the run
# fails at the first one that does not come. The screenshots go to a fresh
# folder whose path is printed at the end.
#
#   tools/windows/screenshots.sh [build folder] [locales] [scale2] [dialogs]
#     build folder: default build-windows
#     locales: default "en_US.UTF-8 ja_JP.UTF-8"
#     scale2: 1 (default) also shows the windows at 200 % (LogPixels 192),
#             0 leaves that out
#     dialogs: 1 (default) also shows each dialog on its own first, 0 only
#             those the walk meets
#
# Run inside a wine environment (tools/windows/wine-env.sh, as the test
# script does) it uses that prefix and display; else it makes its own, with
# a screen large enough for the windows at 200 %.
set -euo pipefail

here="$(cd "$(dirname "$0")/../.." && pwd)"
build="$(cd "${1:-$here/build-windows}" && pwd)"
locales="${2:-en_US.UTF-8 ja_JP.UTF-8}"
scale2="${3:-1}"
dialogs="${4:-1}"
exe="$build/src/tarnwick.exe"
x11_wine="$build/tools/window-rect/window-rect.exe"
signed_setup="$build/tools/sample-setup/qorvex_setup_free.exe"
signed_net="$build/tools/sample-netsetup/ndp452-setup.exe"
for f in "$exe" "$x11_wine" "$signed_setup" "$signed_net"; do
  [ -f "$f" ] || { echo "screenshots: $f is not built (bash tools/windows/build.sh)" >&2; exit 1; }
done
for tool in xdotool import nginx; do
  command -v "$tool" >/dev/null || { echo "screenshots: $tool is not installed" >&2; exit 1; }
done

out="$(mktemp -d "${TMPDIR:-/tmp}/tarnwick-win-shots.XXXXXX")"
work="$out/.run"
mkdir -p "$work/tampered"

# The wine helpers only (no arguments: bash would hand the sourced file ours).
set --
# shellcheck source=tools/windows/wine-env.sh
source "$here/tools/windows/wine-env.sh"
own_wine=""
if [ -z "${WINEPREFIX:-}" ] || [ -z "${DISPLAY:-}" ]; then
  unset DISPLAY
  export TARNWICK_XVFB_SCREEN=1600x1300x24
  # shellcheck source=tools/windows/wine-env.sh
  source "$here/tools/windows/wine-env.sh" "$work"
  own_wine=1
fi
# shellcheck source=tools/x11-driver.sh
. "$here/tools/x11-driver.sh"

port=$((20000 + $$ % 20000))
cdn_args=()
cdn_start() { # files...
  cdn_args=(--build "$build" --out "$work/cdn" --port "$port" --host localhost --limit-rate "${cdn_rate:-64k}")
  for f in "$@"; do cdn_args+=(--file "$f"); done
  bash "$here/tools/demo-cdn/demo-cdn.sh" start "${cdn_args[@]}" >"$work/cdn-start.txt" 2>&1 ||
    { cat "$work/cdn-start.txt" >&2; return 1; }
}
cdn_stop() { bash "$here/tools/demo-cdn/demo-cdn.sh" stop --build "$build" --out "$work/cdn" >/dev/null 2>&1 || true; }

app=""
set_dpi() {
  timeout 60 wine reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d "$1" /f \
    </dev/null >"$work/reg-dpi.txt" 2>&1
}
# The product's uninstall key, read in the 64-bit view on a 64-bit system.
uninstall_key='HKLM\SOFTWARE\Microsoft\Windows\CurrentVersion\Uninstall\{5C7A2E94-0D3B-4F81-B6E2-7A19C4D05B38}_is1'
cleanup() {
  [ -n "$app" ] && kill "$app" 2>/dev/null || true
  timeout 30 wine taskkill /f /im tarnwick.exe </dev/null >/dev/null 2>&1 || true
  cdn_stop
  if [ -n "$own_wine" ]; then
    tarnwick_wine_stop
  else
    set_dpi 96 || true
    timeout 30 wine reg delete "$uninstall_key" /f </dev/null >/dev/null 2>&1 || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT

# A failed step leaves the screen as it was in failure.png.
fail() {
  echo "screenshots: $*" >&2
  [ -f "$work/state.log" ] && tail -5 "$work/state.log" >&2
  import -window root "$out/failure.png" 2>/dev/null || true
  echo "installed programs in the prefix:" >&2
  find "$WINEPREFIX/drive_c" -name Reclaimix.exe >&2 2>/dev/null || true
  echo "the installer's output:" >&2
  tail -n 20 "$work/app.txt" >&2 2>/dev/null || true
  echo "running:" >&2
  pgrep -a -f '\.exe' >&2 || true
  exit 1
}
# A window's screenshot once it has painted: under wine a window shows a
# moment before its first frame, all black.
shoot() {
  local i=0
  while :; do
    sleep 0.5
    shot_of "$1" "$out/$2.png" || fail "no screenshot of $2"
    [ "$(convert "$out/$2.png" -format '%[fx:standard_deviation > 0.02]' info:)" = 1 ] && break
    [ $i -lt 20 ] || fail "$2 stayed blank"
    i=$((i + 1))
  done
  echo "  $2"
}

# Starts the installer in language $1 with the CDN $2 (empty: none needed);
# extra environment values follow.
run_app() {
  local lang="$1" base="$2"
  shift 2
  : >"$work/state.log"
  env LANG="$lang" LC_ALL="$lang" TARNWICK_TEST_CDN_BASE="$base" \
    TARNWICK_TEST_CA_BUNDLE="$(tarnwick_wine_path "$work/cdn/ca/ca.pem")" \
    TARNWICK_TEST_STATE_LOG="$(tarnwick_wine_path "$work/state.log")" \
    TARNWICK_TEST_RESTART_LOG="$(tarnwick_wine_path "$work/restart.log")" \
    TARNWICK_SAMPLE_PRODUCT_LOG="$(tarnwick_wine_path "$work/product.log")" \
    TARNWICK_SAMPLE_SETUP_STEP_MS=100 "$@" \
    timeout 600 wine "$exe" </dev/null >"$work/app.txt" 2>&1 &
  app=$!
}
start_app() { run_app "$@"; main=$(find_window MainFrame) || fail "no main window"; }
stop_app() {
  kill "$app" 2>/dev/null || true
  timeout 30 wine taskkill /f /im tarnwick.exe </dev/null >/dev/null 2>&1 || true
  wait "$app" 2>/dev/null || true
  app=""
}
# The installer ends by itself within 30 s.
wait_exit() {
  local i=0
  while kill -0 "$app" 2>/dev/null; do
    [ $i -lt 300 ] || fail "the installer did not end: $1"
    sleep 0.1
    i=$((i + 1))
  done
  wait "$app" 2>/dev/null || true
  app=""
}
# Under wine the owner of a dialog that has just closed takes no click for
# a moment (about a second here): a script waits that long, a person does.
# Clicks that open a window go through click_until as well, which clicks
# again when that moment was longer.
settle() { wait_gone "$1" || fail "$1 stayed open"; sleep 1.5; }
# Clicks a point of window $1 until window $4 shows; sets $shown to it.
open_by_click() { shown=$(click_until "$@") || fail "window $4 did not appear"; }
# "Install Now" into the preset folder, then "Yes" to the caution; sets
# $download. The product goes to the preset folder; forget_product removes it,
# its uninstall key and the installer's downloads, so that the next start is
# a first installation. (Wine links the prefix's Downloads to the Linux home,
# where an earlier run's files would stay.)
program="$WINEPREFIX/drive_c/Program Files (x86)/Vantrel Reclaimix/Reclaimix.exe"
install_into_preset() {
  open_by_click "$main" 325 263 CWarnDialog # Install Now
  open_by_click "$shown" 263 207 DownloadFrame # Yes
  download=$shown
}
forget_product() {
  rm -rf "$downloads" "$(dirname "$program")"
  timeout 60 wine reg delete "$uninstall_key" /f </dev/null >"$work/reg.txt" 2>&1 || true
}
state() { wait_state "$work/state.log" "$@" || fail "never shown: $*"; }
# Wine names the profile after the Linux user.
downloads="$WINEPREFIX/drive_c/users/$(id -un)/Downloads/Vantrel Reclaimix Setup"

cdn_base="https://localhost:$port"
cdn_start "$signed_setup" "$signed_net"

for lang in $locales; do
  tag=${lang%%_*}
  echo "$tag:"
  # The dialogs on their own.
  if [ "$dialogs" = 1 ]; then
    for dialog in close:CloseDialog quit:CQuitDialog restart:CRestartDialog folder:CNoticeDialog \
      finishing:CNoticeDialog; do
      run_app "$lang" "" TARNWICK_TEST_DIALOG="${dialog%%:*}"
      shoot "$(find_window "${dialog#*:}")" "dialog-${dialog%%:*}-$tag"
      stop_app
    done
  fi

  # The main window, its custom panel, the quit question and the caution.
  start_app "$lang" ""
  shoot "$main" "main-$tag"
  click_in "$main" 100 488 # Custom Installation
  shoot "$main" "main-custom-$tag"
  click_in "$main" 100 488
  open_by_click "$main" 623 23 CQuitDialog # close: the quit question
  shoot "$shown" "dialog-quit-main-$tag"
  click_in "$shown" 381 207 # Cancel
  settle CQuitDialog
  open_by_click "$main" 325 263 CWarnDialog # Install Now: the caution
  shoot "$shown" "dialog-warn-$tag"
  click_in "$shown" 381 207 # No
  stop_app

  # An installed product: the install check.
  timeout 60 wine reg add "$uninstall_key" /v InstallLocation /d 'C:\Vantrel Reclaimix' /f \
    </dev/null >"$work/reg.txt" 2>&1 || fail "could not add the uninstall key"
  start_app "$lang" ""
  open_by_click "$main" 325 263 CInstallCheckDialog
  shoot "$shown" "dialog-installcheck-$tag"
  stop_app
  timeout 60 wine reg delete "$uninstall_key" /f </dev/null >"$work/reg.txt" 2>&1 || true

  # A whole installation: download with progress and slides, installation,
  # the finished page, and Start Now starts the installed program.
  rm -f "$work/product.log"
  forget_product
  start_app "$lang" "$cdn_base"
  install_into_preset
  state "| 0:" "/s" "AnimLayout"
  sleep 1
  shoot "$download" "download-$tag"
  # The progress rises: a record of the download with its bar above zero.
  i=0
  until grep -qE '0:Downloading\.\.\. \| 1:bar=[1-9]' "$work/state.log"; do
    [ $i -lt 1200 ] || fail "the download's progress did not rise"
    sleep 0.1
    i=$((i + 1))
  done
  state "| 2:" "| 3(hidden)"
  shoot "$download" "download-installing-$tag"
  state "background=file='Download.png'" "StartNow"
  shoot "$download" "download-finished-$tag"
  [ -f "$program" ] || fail "the program was not installed"
  click_in "$download" 325 434 # Start Now
  wait_exit "after Start Now"
  i=0
  until grep -q "started" "$work/product.log" 2>/dev/null; do
    [ $i -lt 100 ] || fail "Start Now did not start the program"
    sleep 0.1
    i=$((i + 1))
  done

  # Closing during the download asks whether to quit; "Quit" ends at once and
  # leaves no part file behind.
  forget_product
  start_app "$lang" "$cdn_base"
  install_into_preset
  state "| 0:" "/s"
  open_by_click "$download" 623 23 CQuitDialog
  shoot "$shown" "dialog-quit-download-$tag"
  click_in "$shown" 263 207 # Quit
  wait_exit "after Quit"
  if [ -d "$downloads" ] && [ -n "$(ls -A "$downloads")" ]; then fail "left in Downloads: $(ls "$downloads")"; fi
  [ ! -f "$program" ] || fail "installed although the user quit"

  # The CDN down: the offline page; Retry once it is back installs.
  cdn_stop
  rm -rf "$downloads"
  start_app "$lang" "$cdn_base"
  install_into_preset
  state "background=file='NetFaild.png'" "Restartdownload"
  shoot "$download" "download-offline-$tag"
  cdn_start "$signed_setup" "$signed_net"
  click_in "$download" 325 434 # Retry, alone in its row
  state "background=file='Download.png'" "StartNow"
  open_by_click "$download" 623 23 CloseDialog # close: the finished page offers to start the program
  shoot "$shown" "dialog-close-finished-$tag"
  click_in "$shown" 263 207 # Later: the setup ends
  wait_exit "after Later"

  # A package altered after signing: the failure page, and the package is
  # gone from Downloads.
  cdn_stop
  cp "$signed_setup" "$work/tampered/qorvex_setup_free.exe"
  size=$(stat -c %s "$signed_setup")
  printf 'X' | dd of="$work/tampered/qorvex_setup_free.exe" bs=1 seek=$((size / 2)) conv=notrunc status=none
  cdn_start "$work/tampered/qorvex_setup_free.exe" "$signed_net"
  forget_product
  start_app "$lang" "$cdn_base"
  install_into_preset
  state "background=file='InstallFaild.png'" "HorzontalLayout_Install_Error"
  shoot "$download" "download-failed-$tag"
  [ ! -f "$downloads/qorvex_setup_free.exe" ] || fail "the refused package stayed in Downloads"
  [ ! -f "$program" ] || fail "the altered package was installed"
  stop_app
  cdn_stop
  cdn_start "$signed_setup" "$signed_net"
done

# The windows at 200 %: the main window and the download page.
if [ "$scale2" = "1" ]; then
  echo "200 %:"
  set_dpi 192 || fail "LogPixels could not be set"
  forget_product
  start_app en_US.UTF-8 "$cdn_base"
  shoot "$main" "main-scale2-en"
  x11_scale=2
  install_into_preset
  state "| 0:" "/s" "AnimLayout"
  sleep 1
  shoot "$download" "download-scale2-en"
  open_by_click "$download" 623 23 CQuitDialog
  shoot "$shown" "dialog-quit-scale2-en"
  x11_scale=1
  stop_app
  set_dpi 96 || true
fi

echo "$out"
