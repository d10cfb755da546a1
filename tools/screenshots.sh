#!/bin/sh
# Screenshots of the installer's windows: runs the real tarnwick binary under
# its own Xvfb display and writes PNG files into a fresh folder, whose path it
# prints at the end. With a running demo CDN (CDN_BASE and CDN_CA set, as
# tools/run-demo.sh does) a scripted user also installs the product through
# the download window, page by page: download, installation, finished, and the
# offline page of an unreachable CDN.
# Usage: tools/screenshots.sh [build folder] [locales]
#   build folder: default build; locales: default "en_US.UTF-8 ja_JP.UTF-8"
set -eu

here=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$here/build}
locales=${2:-en_US.UTF-8 ja_JP.UTF-8 de_DE.UTF-8 fr_FR.UTF-8}
exe=$build/src/tarnwick
[ -x "$exe" ] || { echo "no tarnwick binary in $build/src" >&2; exit 1; }
for tool in Xvfb xdotool xprop import; do
    command -v "$tool" >/dev/null || { echo "$tool is not installed" >&2; exit 1; }
done

out=$(mktemp -d "${TMPDIR:-/tmp}/tarnwick-shots.XXXXXX")
work=$out/.run
mkdir -p "$work/home" "$work/run" "$work/reg"
chmod 700 "$work/run"

. "$here/tools/x11-driver.sh"
x11_start 1600x1300
xvfb=$x11_pid
app=
cleanup() {
    [ -n "$app" ] && kill "$app" 2>/dev/null || true
    kill "$xvfb" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT INT TERM
shot_window() {
    [ -n "$1" ] || { echo "no window for $2" >&2; exit 1; }
    sleep 0.5
    shot_of "$1" "$out/$2.png"
}

# Starts the installer with a language and optional scale; waits for its window.
# The download window reports what it shows into $work/state.log; its CDN is
# $cdn_base (empty: the build's).
cdn_base=
run_app() {
    : >"$work/state.log"
    env HOME="$work/home" XDG_RUNTIME_DIR="$work/run" TARNWICK_REGISTRY_DIR="$work/reg" \
        LANG="$1" LC_ALL= LC_MESSAGES= GDK_SCALE="$2" TARNWICK_TEST_DIALOG="$3" \
        TARNWICK_TEST_STATE_LOG="$work/state.log" TARNWICK_TEST_CDN_BASE="$cdn_base" \
        TARNWICK_TEST_CA_BUNDLE="${CDN_CA:-}" TARNWICK_TEST_RESTART_LOG="$work/restart.log" \
        "$exe" >/dev/null 2>&1 &
    app=$!
}
start_app() {
    run_app "$1" "$2" ""
    main=$(find_window MainFrame)
}
stop_app() {
    kill "$app" 2>/dev/null || true
    wait "$app" 2>/dev/null || true
    app=
    sleep 0.3
}

for lang in $locales; do
    tag=${lang%%_*}
    rm -f "$work/reg/system.reg"
    # The dialogs the installer can show on their own: the download window's
    # close dialog, the restart question, and the two notices (a folder that
    # cannot be used, setup still finishing).
    for dialog in close:CloseDialog restart:CRestartDialog folder:CNoticeDialog finishing:CNoticeDialog; do
        run_app "$lang" 1 "${dialog%%:*}"
        shot_window "$(find_window "${dialog#*:}")" "dialog-${dialog%%:*}-$tag"
        stop_app
    done
    start_app "$lang" 1
    shot_window "$main" "main-$tag"
    click_in "$main" 100 488              # Custom Installation
    shot_window "$main" "main-custom-$tag"
    click_in "$main" 100 488
    click_in "$main" 623 23               # close button: quit dialog
    shot_window "$(find_window CQuitDialog)" "dialog-quit-$tag"
    xdotool key Escape                    # Escape does nothing
    click_in "$(find_window CQuitDialog)" 381 207   # Cancel
    click_in "$main" 325 263              # Install Now: caution dialog
    shot_window "$(find_window CWarnDialog)" "dialog-warn-$tag"
    click_in "$(find_window CWarnDialog)" 381 207   # No
    stop_app

    # An installed product: the install-check dialog.
    cat >"$work/reg/system.reg" <<REG
REGEDIT4

[HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\{5C7A2E94-0D3B-4F81-B6E2-7A19C4D05B38}_is1]
"InstallLocation"="$work/home/Vantrel Reclaimix"
REG
    start_app "$lang" 1
    click_in "$main" 325 263
    shot_window "$(find_window CInstallCheckDialog)" "dialog-installcheck-$tag"
    stop_app
done

rm -f "$work/reg/system.reg"
start_app en_US.UTF-8 2
shot_window "$main" "main-scale2-en"
stop_app

# The download window, page by page, when a demo CDN runs.
if [ -n "${CDN_BASE:-}" ]; then
    for lang in $locales; do
        tag=${lang%%_*}
        rm -rf "$work/reg/system.reg" "$work/home/Downloads" "$work/home/apps-$tag"
        cdn_base=$CDN_BASE
        start_app "$lang" 1
        install_now "$work/home/apps-$tag"
        wait_state "$work/state.log" "| 0:" "/s" "AnimLayout"
        sleep 1                               # the first slide comes in
        shot_window "$download" "download-$tag"
        wait_state "$work/state.log" "| 2:" "| 3(hidden)"
        shot_window "$download" "download-installing-$tag"
        wait_state "$work/state.log" "background=file='Download.png'"
        shot_window "$download" "download-finished-$tag"
        click_in "$download" 325 434          # Start Now
        wait "$app" 2>/dev/null || true
        app=

        # An unreachable CDN: the offline page.
        rm -rf "$work/reg/system.reg"
        cdn_base=https://127.0.0.1:1
        start_app "$lang" 1
        install_now "$work/home/apps-$tag"
        wait_state "$work/state.log" "background=file='NetFaild.png'"
        shot_window "$download" "download-offline-$tag"
        click_in "$download" 623 23           # close: no dialog on this page
        wait "$app" 2>/dev/null || true
        app=
    done
    # The download page at scale 2.
    rm -rf "$work/reg/system.reg" "$work/home/Downloads" "$work/home/apps-scale2"
    cdn_base=$CDN_BASE
    start_app en_US.UTF-8 2
    x11_scale=2
    install_now "$work/home/apps-scale2"
    x11_scale=1
    wait_state "$work/state.log" "| 0:" "/s" "AnimLayout"
    sleep 1
    shot_window "$download" "download-scale2-en"
    stop_app
    cdn_base=
fi

echo "$out"
