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
[ ${#TARGETS[@]} -gt 0 ] ||
  TARGETS=(fuzz_model_load fuzz_round_trip fuzz_archive fuzz_obj fuzz_obj_mtl fuzz_gltf fuzz_import_worker fuzz_export)

BUILD=build-fuzz
cmake -S tests/fuzz -B "$BUILD" -G Ninja -DCMAKE_CXX_COMPILER=clang++ >/dev/null
cmake --build "$BUILD"

# The import worker target runs the built editor as its worker.
if [ -z "${VEXMORA_BIN:-}" ]; then
  cmake -S . -B build-test -G Ninja -DCMAKE_BUILD_TYPE=Debug -DVEXMORA_SANITIZE=ON -DVEXMORA_TESTS=ON \
    -DCMAKE_CXX_FLAGS="-O1" >/dev/null
  cmake --build build-test --target vexmora3d
  export VEXMORA_BIN="$PWD/build-test/src/platform/vexmora3d"
fi

mkdir -p "$BUILD/crashes" "$BUILD/tmp"
export TMPDIR="$PWD/$BUILD/tmp"
export ASAN_OPTIONS="detect_leaks=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
for target in "${TARGETS[@]}"; do
  seeds=tests/fuzz/corpus/model
  [ "$target" = fuzz_archive ] && seeds=tests/fuzz/corpus/archive
  [ "$target" = fuzz_obj ] && seeds=tests/fuzz/corpus/obj
  [ "$target" = fuzz_obj_mtl ] && seeds=tests/fuzz/corpus/obj_mtl
  [ "$target" = fuzz_gltf ] && seeds=tests/fuzz/corpus/gltf
  [ "$target" = fuzz_import_worker ] && seeds=tests/fuzz/corpus/worker
  mkdir -p "$BUILD/corpus/$target"
  echo "== $target for ${SECONDS_PER_TARGET}s"
  "$BUILD/$target" -max_total_time="$SECONDS_PER_TARGET" -max_len=65536 -timeout=10 -rss_limit_mb=1024 \
    -artifact_prefix="$BUILD/crashes/$target-" "$BUILD/corpus/$target" "$seeds"
done
