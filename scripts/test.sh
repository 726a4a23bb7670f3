#!/usr/bin/env bash
# Sets everything up, builds with AddressSanitizer and UndefinedBehaviorSanitizer, and runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh

BUILD=build-test
# Rebuilds of any clone of the project share compiled objects through ccache: paths are taken
# relative to the clone and the working folder is left out of the hash, so a fresh clone in
# another folder reuses what an earlier build compiled.
export CMAKE_CXX_COMPILER_LAUNCHER=ccache CCACHE_BASEDIR="$PWD" CCACHE_NOHASHDIR=1
cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DVEXMORA_SANITIZE=ON -DVEXMORA_TESTS=ON \
  -DCMAKE_CXX_FLAGS="-O1"
cmake --build "$BUILD" -j"$(nproc)"

# A decimal-comma locale, so the tests show that files, panes and dialogs keep "." whatever the
# user's locale. Made privately; the system's locales stay as they are.
LOCALES="$PWD/$BUILD/locale"
if [ ! -d "$LOCALES/de_DE.UTF-8" ]; then
  mkdir -p "$LOCALES"
  localedef -i de_DE -f UTF-8 "$LOCALES/de_DE.UTF-8" >/dev/null 2>&1 ||
    echo "note: could not make a de_DE locale; the locale tests will be skipped"
fi
export LOCPATH="$LOCALES"

# The Khronos glTF validator judges every glTF the tests export; installed from npm into the
# build folder at the version the lock file names.
NODE_TOOLS="$PWD/$BUILD/node"
mkdir -p "$NODE_TOOLS"
cp tests/tools/package.json tests/tools/package-lock.json "$NODE_TOOLS/"
if [ ! -d "$NODE_TOOLS/node_modules/gltf-validator" ]; then
  (cd "$NODE_TOOLS" && npm ci --no-audit --no-fund --silent)
fi
export VEXMORA_NODE_MODULES="$NODE_TOOLS/node_modules"

# Leaks fail every headless suite; the GUI suite turns leak detection off (tests/CMakeLists.txt)
# because Qt's D-Bus link keeps a few allocations until exit.
export ASAN_OPTIONS="detect_leaks=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
export QT_QPA_PLATFORM=xcb
# Drawing tests run on Mesa's software rasteriser without a display; the GUI tests need an X server.
export LIBGL_ALWAYS_SOFTWARE=1
# The fuzz targets, built with clang in a build of their own, each for a short fixed number of runs
# over the seed corpus (seconds). scripts/fuzz.sh runs a long campaign. New inputs go to scratch
# folders, never into the repository's corpus.
FUZZ=build-fuzz
cmake -S tests/fuzz -B "$FUZZ" -G Ninja -DCMAKE_CXX_COMPILER=clang++ >/dev/null
cmake --build "$FUZZ" -j"$(nproc)"
mkdir -p "$FUZZ/tmp"
# The import worker target starts the built editor as its worker for every file it reads, so it
# gets fewer runs. -rss_limit_mb makes any amplification a finding.
export VEXMORA_BIN="$PWD/$BUILD/src/platform/vexmora3d"
for run in fuzz_model_load:model:2000 fuzz_round_trip:model:2000 fuzz_archive:archive:2000 \
  fuzz_obj:obj:2000 fuzz_obj_mtl:obj_mtl:2000 fuzz_gltf:gltf:2000 fuzz_import_worker:worker:100 \
  fuzz_export:model:2000; do
  IFS=: read -r target seeds runs <<<"$run"
  scratch="$FUZZ/scratch/$target"
  rm -rf "$scratch" && mkdir -p "$scratch"
  echo "== $target"
  TMPDIR="$PWD/$FUZZ/tmp" "$FUZZ/$target" -runs="$runs" -seed=1 -max_len=4096 -timeout=10 \
    -rss_limit_mb=1024 -artifact_prefix="$FUZZ/" "$scratch" "tests/fuzz/corpus/$seeds"
done

# The Debian package: built in a Release folder of its own, judged, installed, used and purged
# again (tests/packaging/check.sh); its verdict is repeated after the suites.
packaging=PASS
bash tests/packaging/check.sh || packaging=FAIL

# The suites last, so their summary closes the output.
xvfb-run -a -s "-screen 0 1600x1000x24" ctest --test-dir "$BUILD" --output-on-failure
echo "packaging check: $packaging"
[ "$packaging" = PASS ]
