#!/usr/bin/env bash
# Builds the installer with the release preset (a throw-away signing key made
# for the check and a CDN base that is never contacted) and checks the
# release promises on the binary: no test hook's environment name in it,
# the CDN base and key compiled in, no demo CA path. Also checks that the
# release configuration refuses to start without a CDN base or a key, or
# with the demo key.
#
# Usage: tools/check-release.sh [build folder]   (default build-release-check)
set -euo pipefail
cd "$(dirname "$0")/.."
REPO="$(pwd)"
BUILD="${1:-$REPO/build-release-check}"
WORK="$(mktemp -d)"
trap 'rm -rf "$WORK"' EXIT
fail() { echo "release check FAILED: $*" >&2; exit 1; }

openssl genpkey -algorithm ed25519 -out "$WORK/release-private.pem" 2>/dev/null
openssl pkey -in "$WORK/release-private.pem" -pubout -out "$WORK/release-public.pem"
BASE="https://cdn.release-check.invalid"

# Configurations that must be refused.
# refused <what> <words the refusal must contain> <cmake arguments...>
refused() {
  local what="$1" reason="$2"; shift 2
  if cmake --preset release -B "$WORK/refused" "$@" >"$WORK/refused.log" 2>&1; then
    fail "the release configuration accepted $what"
  fi
  # Refused for the right reason, not by some other error.
  tr -s ' \n' ' ' <"$WORK/refused.log" | grep -qF "$reason" || {
    cat "$WORK/refused.log" >&2; fail "$what was refused for another reason"; }
  rm -rf "$WORK/refused"
  echo "refused as it should: $what"
}
refused "no CDN base" "needs -DTARNWICK_CDN_BASE" -DTARNWICK_SIGNING_KEY="$WORK/release-public.pem"
refused "an http CDN base" "needs -DTARNWICK_CDN_BASE" -DTARNWICK_CDN_BASE=http://cdn.release-check.invalid \
  -DTARNWICK_SIGNING_KEY="$WORK/release-public.pem"
refused "no signing key" "needs -DTARNWICK_SIGNING_KEY" -DTARNWICK_CDN_BASE="$BASE"
refused "the demo signing key" "must not trust the demo signing key" -DTARNWICK_CDN_BASE="$BASE" \
  -DTARNWICK_SIGNING_KEY="$REPO/tools/keys/demo-signing-public.pem"
refused "a CA bundle instead of the system store" "trusts the system certificate store" \
  -DTARNWICK_CDN_BASE="$BASE" -DTARNWICK_SIGNING_KEY="$WORK/release-public.pem" \
  -DTARNWICK_CA_BUNDLE=/etc/ssl/certs/ca-certificates.crt

cmake --preset release -B "$BUILD" -DTARNWICK_CDN_BASE="$BASE" \
  -DTARNWICK_SIGNING_KEY="$WORK/release-public.pem" >/dev/null
cmake --build "$BUILD" -j2 --target tarnwick
EXE="$BUILD/src/tarnwick"
[ -x "$EXE" ] || fail "no executable at $EXE"

# Every string the binary holds, including the libraries linked into it.
strings -a "$EXE" >"$WORK/strings.txt"
if grep -E 'TARNWICK_[A-Z_]+' "$WORK/strings.txt" >"$WORK/hooks.txt"; then
  cat "$WORK/hooks.txt" >&2
  fail "the release binary still names environment variables of the test hooks"
fi
# The optimiser may store a literal's last bytes as immediates, so only its
# start is looked for.
grep -qF "${BASE:0:24}" "$WORK/strings.txt" || fail "the CDN base is not compiled in"
grep -qF "$(sed -n 2p "$WORK/release-public.pem")" "$WORK/strings.txt" || fail "the release key is not compiled in"
if grep -q "demo-cdn/ca" "$WORK/strings.txt"; then fail "the demo CA path is compiled in"; fi
echo "release check passed: $EXE reads no test environment variable, trusts the system store," \
     "uses $BASE and the given key"
