# Shell functions that drive the installer's real windows on an X display, as a
# user would: an Xvfb display of its own, windows found by role, clicks in
# window coordinates, the download window's state log, and "Install Now"
# through the caution dialog. Sourced by tools/screenshots.sh, the Windows
# installer's scripts and the benchmarks (POSIX sh; needs Xvfb, xdotool and
# xprop).
#
# Windows programs under wine: set x11_wine to the path of window-rect.exe
# (tools/window-rect). Wine gives its X windows neither a role nor a class of
# their own and the dialogs' titles are translated, so there a window is
# found by its Windows class (the role's name) through that program, and
# "wine:<role>" stands for it where the functions below take a window.

# Starts Xvfb on a free display number with the screen size $1 (WxH) and
# exports DISPLAY; the server's pid is in $x11_pid.
x11_start() {
    x11_n=$((60 + $$ % 400))
    # (X clients try the abstract socket first, so that one must be free too.)
    while [ -e "/tmp/.X$x11_n-lock" ] || [ -e "/tmp/.X11-unix/X$x11_n" ] ||
        grep -q "@/tmp/.X11-unix/X$x11_n\$" /proc/net/unix 2>/dev/null; do x11_n=$((x11_n + 1)); done
    Xvfb ":$x11_n" -screen 0 "${1}x24" -nolisten tcp -noreset >/dev/null 2>&1 &
    x11_pid=$!
    x11_i=0
    while [ ! -e "/tmp/.X11-unix/X$x11_n" ] && [ $x11_i -lt 100 ]; do sleep 0.05; x11_i=$((x11_i + 1)); done
    export DISPLAY=":$x11_n"
}

# Id of the visible window with the role $1 (WM_WINDOW_ROLE: the window's
# class name, "MainFrame", "DownloadFrame", "CWarnDialog", ..., the same in
# every language, unlike the titles); waits up to $2 seconds (default 20).
# xdotool cannot search roles, so every visible window's role is read with
# xprop.
find_window() {
    x11_until=$(($(date +%s) + ${2:-20}))
    while [ "$(date +%s)" -le $x11_until ]; do
        if [ -n "${x11_wine:-}" ]; then
            if x11_geometry "wine:$1"; then
                echo "wine:$1"
                return 0
            fi
        else
            for x11_id in $(xdotool search --onlyvisible --name '' 2>/dev/null || true); do
                if [ "$(xprop -id "$x11_id" WM_WINDOW_ROLE 2>/dev/null)" = "WM_WINDOW_ROLE(STRING) = \"$1\"" ]; then
                    echo "$x11_id"
                    return 0
                fi
            done
        fi
        sleep 0.05
    done
    echo "window \"$1\" did not appear" >&2
    return 1
}

# Waits (up to 20 s) until no visible window has the role $1.
wait_gone() {
    x11_until=$(($(date +%s) + 20))
    while [ "$(date +%s)" -le $x11_until ]; do
        if [ -n "${x11_wine:-}" ]; then
            x11_geometry "wine:$1" || return 0
        else
            x11_gone=1
            for x11_id in $(xdotool search --onlyvisible --name '' 2>/dev/null || true); do
                [ "$(xprop -id "$x11_id" WM_WINDOW_ROLE 2>/dev/null)" = "WM_WINDOW_ROLE(STRING) = \"$1\"" ] && x11_gone=
            done
            [ -n "$x11_gone" ] && return 0
        fi
        sleep 0.05
    done
    echo "window \"$1\" did not go" >&2
    return 1
}

# Sets X, Y, WIDTH and HEIGHT to window $1's place on the screen; false when
# the window is not there.
x11_geometry() {
    [ -n "$1" ] || return 1
    case "$1" in
        wine:*)
            x11_out="${TMPDIR:-/tmp}/x11-driver-rect.$$"
            timeout 30 wine "$x11_wine" "${1#wine:}" </dev/null >"$x11_out" 2>/dev/null || { rm -f "$x11_out"; return 1; }
            read -r X Y WIDTH HEIGHT <"$x11_out"
            rm -f "$x11_out"
            ;;
        *) eval "$(xdotool getwindowgeometry --shell "$1")" ;;
    esac
}

# A PNG screenshot of window $1 into file $2.
shot_of() {
    [ -n "$1" ] || return 1
    case "$1" in
        wine:*)
            x11_geometry "$1" || return 1
            import -window root -crop "${WIDTH}x${HEIGHT}+${X}+${Y}" +repage "$2"
            ;;
        *) import -window "$1" "$2" ;;
    esac
}

# Clicks a point of window $1 given in layout coordinates ($2, $3); a window
# drawn at scale $x11_scale (default 1) has that many pixels per unit.
click_in() {
    x11_geometry "$1" || return 1
    xdotool mousemove $((X + $2 * ${x11_scale:-1})) $((Y + $3 * ${x11_scale:-1})) click 1
    sleep 0.4
}

# Clicks a point of window $1 (as click_in) until a window with the role $4
# shows, and prints it as find_window does; clicks again when none came
# within 5 s, four clicks at most. Under wine the owner of a dialog that has
# just closed can drop a click for a moment (about a second here, longer on
# a busy machine); a second click reaches no other control, as the window
# is disabled while the dialog it opens is up.
click_until() {
    for x11_try in 1 2 3 4; do
        click_in "$1" "$2" "$3" || return 1
        find_window "$4" 5 2>/dev/null && return 0
        echo "no window \"$4\" 5 s after click $x11_try; clicking again" >&2
    done
    echo "window \"$4\" did not appear after four clicks" >&2
    return 1
}

# Waits (up to 120 s) for a line of the download window's state log $1 that
# holds every further argument.
wait_state() {
    x11_log=$1
    shift
    x11_i=0
    while [ $x11_i -lt 2400 ]; do
        if awk -v n=$# 'BEGIN { for (k = 1; k <= n; k++) want[k] = ARGV[k]; ARGC = 1 }
            { ok = 1; for (k = 1; k <= n; k++) if (index($0, want[k]) == 0) ok = 0; if (ok) found = 1 }
            END { exit found ? 0 : 1 }' "$@" <"$x11_log"; then return 0; fi
        sleep 0.05
        x11_i=$((x11_i + 1))
    done
    echo "the download window never showed: $*" >&2
    return 1
}

# In the main window $main: the install folder $1 in the custom panel, then
# "Install Now" and "Yes" in the caution dialog; sets $download to the
# download window that follows.
install_now() {
    click_in "$main" 100 488              # Custom Installation
    click_in "$main" 200 569              # the folder's edit box
    xdotool key ctrl+a
    xdotool type --delay 10 "$1"
    click_in "$main" 325 263              # Install Now
    click_in "$(find_window CWarnDialog)" 263 207   # Yes
    download=$(find_window DownloadFrame)
}
