#!/usr/bin/env bash
# Builds the whole project with one sanitizer preset and runs the test suite
# in it: "asan" (AddressSanitizer + UndefinedBehaviorSanitizer) or "tsan"
# (ThreadSanitizer). Any report fails its test: the sanitizers stop the
# process at the first finding and the suppressions name system libraries
# only (cmake/SanitizerSuppressions.cpp).
#
# Usage: tools/run-sanitizers.sh asan|tsan [extra ctest arguments]
set -euo pipefail
cd "$(dirname "$0")/.."
PRESET="${1:?usage: $0 asan|tsan [ctest arguments]}"
shift
case "$PRESET" in asan|tsan) ;; *) echo "unknown preset: $PRESET" >&2; exit 2 ;; esac

# Reports end the process with a failure so that no finding passes as a
# warning; ASan also checks the order of static destruction and leaks.
export ASAN_OPTIONS="${ASAN_OPTIONS:-abort_on_error=0:halt_on_error=1:detect_leaks=1:strict_init_order=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-halt_on_error=1:print_stacktrace=1}"
export TSAN_OPTIONS="${TSAN_OPTIONS:-halt_on_error=1:second_deadlock_stack=1}"

cmake --preset "$PRESET"
cmake --build --preset "$PRESET"
ctest --preset "$PRESET" "$@"
