#!/bin/sh
# Screenshots of the installer's main window and dialogs: runs the real
# tarnwick binary under its own Xvfb display and writes PNG files into a
# fresh folder, whose path it prints at the end.
# Usage: tools/screenshots.sh [build folder] [locales]
#   build folder: default build; locales: default "en_US.UTF-8 ja_JP.UTF-8"
set -eu

here=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$here/build}
locales=${2:-en_US.UTF-8 ja_JP.UTF-8}
exe=$build/src/tarnwick
[ -x "$exe" ] || { echo "no tarnwick binary in $build/src" >&2; exit 1; }
for tool in Xvfb xdotool import; do
    command -v "$tool" >/dev/null || { echo "$tool is not installed" >&2; exit 1; }
done

out=$(mktemp -d "${TMPDIR:-/tmp}/tarnwick-shots.XXXXXX")
work=$out/.run
mkdir -p "$work/home" "$work/run" "$work/reg"
chmod 700 "$work/run"

# A display number nobody uses.
n=$((60 + $$ % 200))
# (X clients try the abstract socket first, so that one must be free too.)
while [ -e "/tmp/.X$n-lock" ] || [ -e "/tmp/.X11-unix/X$n" ] ||
    grep -q "@/tmp/.X11-unix/X$n\$" /proc/net/unix 2>/dev/null; do n=$((n + 1)); done
Xvfb ":$n" -screen 0 1600x1300x24 -nolisten tcp -noreset >/dev/null 2>&1 &
xvfb=$!
app=
cleanup() {
    [ -n "$app" ] && kill "$app" 2>/dev/null || true
    kill "$xvfb" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT INT TERM
i=0
while [ ! -e "/tmp/.X11-unix/X$n" ] && [ $i -lt 100 ]; do sleep 0.05; i=$((i + 1)); done
export DISPLAY=":$n"

# Window id by exact title; waits up to 20 s.
find_window() {
    i=0
    while [ $i -lt 400 ]; do
        id=$(xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | head -n 1 || true)
        [ -n "$id" ] && { echo "$id"; return 0; }
        sleep 0.05
        i=$((i + 1))
    done
    echo "window \"$1\" did not appear" >&2
    return 1
}
# Clicks a point of a window given in window coordinates.
click_in() {
    eval "$(xdotool getwindowgeometry --shell "$1")"
    xdotool mousemove $((X + $2)) $((Y + $3)) click 1
    sleep 0.4
}
shot_window() {
    [ -n "$1" ] || { echo "no window for $2" >&2; exit 1; }
    sleep 0.5
    import -window "$1" "$out/$2.png"
}

# Starts the installer with a language and optional scale; waits for its window.
run_app() {
    env HOME="$work/home" XDG_RUNTIME_DIR="$work/run" TARNWICK_REGISTRY_DIR="$work/reg" \
        LANG="$1" LC_ALL= LC_MESSAGES= GDK_SCALE="$2" TARNWICK_TEST_DIALOG="$3" "$exe" >/dev/null 2>&1 &
    app=$!
}
start_app() {
    run_app "$1" "$2" ""
    main=$(find_window "Online installation")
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
    # The download window's close dialog, on its own.
    run_app "$lang" 1 close
    shot_window "$(find_window CCloseDialog)" "dialog-close-$tag"
    stop_app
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

echo "$out"
