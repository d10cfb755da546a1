#!/usr/bin/env bash
# Runs a Windows test program under wine with the prefix's display at DPI
# dots per inch, and sets it back to 96 however the program ends. The
# setting holds for the whole prefix: ctest runs this test alone (RUN_SERIAL).
#   run-at-dpi.sh DPI RUNNER PROGRAM [ARGS...]   (RUNNER: wine or wine-run.sh)
set -u
dpi="$1"
runner="$2"
shift 2
: "${WINEDEBUG:=-all}"
: "${WINEDLLOVERRIDES:=mscoree,mshtml=;winedbg.exe=d}"
export WINEDEBUG WINEDLLOVERRIDES
logs="${TARNWICK_WINE_LOGS:-${TMPDIR:-/tmp}}"

# Wine reads the value when a process starts; reg's output goes to a file,
# never to ctest's pipe.
set_dpi() {
  timeout 60 wine reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d "$1" /f \
    </dev/null >"$logs/reg-logpixels-$1.txt" 2>&1
}
trap 'set_dpi 96' EXIT
if ! set_dpi "$dpi"; then
  echo "run-at-dpi: LogPixels $dpi could not be set; log: $logs/reg-logpixels-$dpi.txt"
  exit 1
fi
"$runner" "$@"
