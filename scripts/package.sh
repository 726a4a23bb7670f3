#!/usr/bin/env bash
# Builds the Debian package: a Release build of the editor in a folder of its own, then CPack.
# The .deb lands in build-package/ (vexmora3d_<version>_<arch>.deb); its path is the last line.
#   scripts/package.sh [build folder]
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh >&2

BUILD="${1:-build-package}"
export CMAKE_CXX_COMPILER_LAUNCHER=ccache CCACHE_BASEDIR="$PWD" CCACHE_NOHASHDIR=1
cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVEXMORA_TESTS=OFF \
  -DCMAKE_INSTALL_PREFIX=/usr >&2
# Only what the package holds; at most two jobs, as the machine is shared.
cmake --build "$BUILD" -j"$(( $(nproc) < 2 ? $(nproc) : 2 ))" --target vexmora3d packaging_files >&2
rm -f "$BUILD"/vexmora3d_*.deb
(cd "$BUILD" && cpack -G DEB >&2)
ls "$PWD/$BUILD"/vexmora3d_*.deb
