#!/usr/bin/env bash
# Sets everything up, builds the editor and starts it.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh

BUILD=build-release
cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVEXMORA_TESTS=OFF
cmake --build "$BUILD" -j"$(nproc)" --target vexmora3d
exec "$BUILD/src/platform/vexmora3d" "$@"
