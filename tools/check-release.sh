#!/usr/bin/env bash
# Builds the installer with the release preset (a throw-away signing key made
# for the check and a CDN base that is never contacted) and checks the
# release promises on the binary: no test hook's environment name in it,
# the CDN base and key compiled in, no demo CA path, and the hardening (PIE,
# full RELRO, stack protector, fortified libc calls). Also checks that the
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

# Hardening of the binary: a position-independent executable, full RELRO
# (a GNU_RELRO segment and immediate binding), the stack protector and
# fortified libc calls. Prints what is missing; fails when anything is.
hardening_gaps() {
  local bin="$1" gaps=()
  readelf -hW "$bin" | grep -qE '^ *Type: +DYN ' || gaps+=("not position-independent (ELF type is not DYN)")
  readelf -dW "$bin" >"$WORK/dynamic.txt"
  grep -qE '\(FLAGS_1\).*\bPIE\b' "$WORK/dynamic.txt" || gaps+=("no PIE flag in the dynamic section")
  readelf -lW "$bin" | grep -qE '^ *GNU_RELRO ' || gaps+=("no GNU_RELRO segment")
  grep -qE '\(FLAGS\).*\bBIND_NOW\b|\(BIND_NOW\)|\(FLAGS_1\).*\bNOW\b' "$WORK/dynamic.txt" ||
    gaps+=("no immediate binding (BIND_NOW): RELRO is only partial")
  readelf --dyn-syms -W "$bin" | awk '{print $8}' | sed 's/@.*//' >"$WORK/dynsyms.txt"
  grep -qx '__stack_chk_fail' "$WORK/dynsyms.txt" || gaps+=("no stack protector (__stack_chk_fail)")
  grep -qE '^__[a-z0-9_]+_chk$' <(grep -vx '__stack_chk_fail' "$WORK/dynsyms.txt") ||
    gaps+=("no fortified libc calls (__*_chk)")
  if [ "${#gaps[@]}" -gt 0 ]; then printf '%s\n' "${gaps[@]}"; return 1; fi
}

# The check itself must see a binary built without any of it.
cat >"$WORK/plain.c" <<'EOF_C'
#include <stdio.h>
#include <string.h>
int main(int argc, char** argv) { char b[64]; strcpy(b, argv[0]); printf("%s %d\n", b, argc); return 0; }
EOF_C
cc -O2 -fno-stack-protector -U_FORTIFY_SOURCE -D_FORTIFY_SOURCE=0 -no-pie -fno-pie -Wl,-z,norelro -Wl,-z,lazy \
  -o "$WORK/plain" "$WORK/plain.c"
if hardening_gaps "$WORK/plain" >"$WORK/plain-gaps.txt"; then
  fail "the hardening check passed a binary built without hardening"
fi
[ "$(wc -l <"$WORK/plain-gaps.txt")" -eq 6 ] || {
  cat "$WORK/plain-gaps.txt" >&2; fail "the hardening check missed a gap of the unhardened binary"; }

hardening_gaps "$EXE" >"$WORK/gaps.txt" || { cat "$WORK/gaps.txt" >&2; fail "the release binary lacks hardening"; }

echo "release check passed: $EXE reads no test environment variable, trusts the system store," \
     "uses $BASE and the given key; PIE, full RELRO, stack protector and fortified calls"
