#!/usr/bin/env bash
# Runs a test command up to three times, again only when wine itself crashed
# ("Unhandled page fault" from one of wine's own dialogs, which happens at
# times in a prefix without fonts); any other failure counts at once.
#   retry-on-wine-crash.sh COMMAND [ARGS...]
set -u
out="$(mktemp "${TMPDIR:-/tmp}/wine-crash.XXXXXX")" || exit 125
trap 'rm -f "$out"' EXIT
for attempt in 1 2 3; do
  "$@" >"$out" 2>&1
  status=$?
  cat "$out"
  [ "$status" -ne 0 ] && grep -q "Unhandled page fault" "$out" || exit "$status"
  echo "retry-on-wine-crash: wine crashed (attempt $attempt)"
done
exit "$status"
