#!/usr/bin/env bash
# A long fuzzing campaign on demand: builds the fuzz targets with clang (libFuzzer, AddressSanitizer,
# UndefinedBehaviorSanitizer) and runs each one for a while, starting from the seed corpus.
#   scripts/fuzz.sh [seconds per target, default 600] [target ...]
# New inputs are kept in build-fuzz/corpus/<target>; crashes land in build-fuzz/crashes.
set -euo pipefail
cd "$(dirname "$0")/.."
SECONDS_PER_TARGET="${1:-600}"
shift || true
TARGETS=("$@")
[ ${#TARGETS[@]} -gt 0 ] || TARGETS=(fuzz_model_load fuzz_round_trip fuzz_archive fuzz_obj fuzz_export)

BUILD=build-fuzz
cmake -S tests/fuzz -B "$BUILD" -G Ninja -DCMAKE_CXX_COMPILER=clang++ >/dev/null
cmake --build "$BUILD"

mkdir -p "$BUILD/crashes" "$BUILD/tmp"
export TMPDIR="$PWD/$BUILD/tmp"
export ASAN_OPTIONS="detect_leaks=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
for target in "${TARGETS[@]}"; do
  seeds=tests/fuzz/corpus/model
  [ "$target" = fuzz_archive ] && seeds=tests/fuzz/corpus/archive
  [ "$target" = fuzz_obj ] && seeds=tests/fuzz/corpus/obj
  mkdir -p "$BUILD/corpus/$target"
  echo "== $target for ${SECONDS_PER_TARGET}s"
  "$BUILD/$target" -max_total_time="$SECONDS_PER_TARGET" -max_len=65536 -timeout=10 -rss_limit_mb=1024 \
    -artifact_prefix="$BUILD/crashes/$target-" "$BUILD/corpus/$target" "$seeds"
done
