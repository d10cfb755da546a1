#!/usr/bin/env bash
# Runs one Windows program under wine for ctest (the cross build's emulator):
# wine writes to a file, which is copied to this script's output as it grows,
# and wine's status is passed on. Standard output and error end up merged, as
# ctest merges them anyway.
#
# Wine must never write to a pipe or read a terminal: it can hang, and a wine
# process started on the way (the desktop process when a test opens its first
# window, a service) would inherit ctest's pipe, outlive the test and keep
# ctest waiting until the timeout. Files have neither problem.
set -u
: "${WINEDEBUG:=-all}"
: "${WINEDLLOVERRIDES:=mscoree,mshtml=;winedbg.exe=d}"
export WINEDEBUG WINEDLLOVERRIDES

# Inside the run's log folder when wine-env.sh set one: a test that ctest
# kills at its timeout leaves its folder behind (no trap runs).
out="$(mktemp -d "${TARNWICK_WINE_LOGS:-${TMPDIR:-/tmp}}/wine-run.XXXXXX")" || exit 125
trap 'rm -rf "$out"' EXIT
: >"$out/log"
wine "$@" </dev/null >"$out/log" 2>&1 &
pid=$!
# Copied while it runs, so a test that ctest ends at its timeout still shows
# how far it got; tail reads what is left once wine has exited.
tail -q -n +1 -s 0.1 --pid="$pid" -f "$out/log"
wait "$pid"
