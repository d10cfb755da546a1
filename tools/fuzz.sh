#!/usr/bin/env bash
# Builds the libFuzzer targets of tests/fuzz with clang (preset "fuzz") and
# runs each for a bounded time from its seed corpus. A crash, a leak or a
# sanitizer report fails the run and leaves the input under the work folder
# for replay; copy it to tests/fuzz/regressions/<target>/ once the reader is
# fixed. CI runs it short; a longer run is in tests/fuzz/README.md.
#
# Usage: tools/fuzz.sh [--seconds N] [--jobs N] [target...]
#   --seconds  time per target (default 60)
#   --jobs     parallel fuzzing processes per target (default 1)
# Environment: FUZZ_WORK (default build-fuzz/fuzz-work): new inputs and crashes.
set -euo pipefail
cd "$(dirname "$0")/.."
REPO="$(pwd)"
SECONDS_EACH=60
JOBS=1
TARGETS=()
while [ $# -gt 0 ]; do
  case "$1" in
    --seconds) SECONDS_EACH="$2"; shift ;;
    --jobs) JOBS="$2"; shift ;;
    -*) echo "usage: $0 [--seconds N] [--jobs N] [target...]" >&2; exit 2 ;;
    *) TARGETS+=("$1") ;;
  esac
  shift
done
ALL=(remote_settings config_ini language_ini layout_xml text_markup chainer_record package_signature progress_file)
[ ${#TARGETS[@]} -gt 0 ] || TARGETS=("${ALL[@]}")

cmake --preset fuzz >/dev/null
cmake --build --preset fuzz
BIN="$REPO/build-fuzz/tests/fuzz"
WORK="${FUZZ_WORK:-$REPO/build-fuzz/fuzz-work}"

failed=()
for target in "${TARGETS[@]}"; do
  mkdir -p "$WORK/$target/corpus" "$WORK/$target/crashes"
  args=(-max_total_time="$SECONDS_EACH" -timeout=20 -close_fd_mask=2 -print_final_stats=1
        -artifact_prefix="$WORK/$target/crashes/")
  case "$target" in
    layout_xml) args+=(-dict="$REPO/tests/fuzz/layout_xml.dict") ;;
    chainer_record) args+=(-max_len=66560) ;;
  esac
  if [ "$JOBS" -gt 1 ]; then args+=(-jobs="$JOBS" -workers="$JOBS"); fi
  seeds=("$REPO/tests/fuzz/corpus/$target")
  [ -d "$REPO/tests/fuzz/regressions/$target" ] && seeds+=("$REPO/tests/fuzz/regressions/$target")
  echo "== fuzzing $target for ${SECONDS_EACH}s"
  if (cd "$WORK/$target" && "$BIN/$target" "${args[@]}" corpus "${seeds[@]}" >log.txt 2>&1); then
    grep -E '^stat::number_of_executed_units|^stat::new_units_added' "$WORK/$target/log.txt" | tr '\n' ' '
    echo
  else
    failed+=("$target")
    tail -n 60 "$WORK/$target/log.txt"
    echo "!! $target failed; inputs kept in $WORK/$target/crashes/" >&2
  fi
done
if [ ${#failed[@]} -gt 0 ]; then
  echo "fuzzing found faults in: ${failed[*]}" >&2
  exit 1
fi
echo "fuzzing: ${#TARGETS[@]} targets, ${SECONDS_EACH}s each, no crash"
