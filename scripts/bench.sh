#!/usr/bin/env bash
# Builds an optimised tree and runs every benchmark in bench/.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
BUILD=build-bench
cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVEXMORA_TESTS=ON -DVEXMORA_BENCH=ON
cmake --build "$BUILD" -j"$(nproc)"
export LIBGL_ALWAYS_SOFTWARE=1
for b in "$BUILD"/bench/bench_*; do
  [ -x "$b" ] || continue
  echo "== $(basename "$b")"
  "$b" "$@"
done
