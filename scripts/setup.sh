#!/usr/bin/env bash
# Installs whatever Debian packages the build, the tests and the editor need and are missing.
set -euo pipefail

PACKAGES=(
  build-essential cmake ninja-build pkg-config ccache
  qt6-base-dev libqt6opengl6-dev qt6-image-formats-plugins qt6-qpa-plugins
  libgl-dev libegl-dev libgl1-mesa-dri libegl-mesa0 libglx-mesa0
  libgtest-dev libgmock-dev libbenchmark-dev
  xvfb xauth xdotool x11-utils imagemagick fonts-dejavu-core locales
  clang libclang-rt-dev
  libtinygltf-dev nlohmann-json3-dev libassimp-dev libxcb1-dev libdraco-dev libmeshoptimizer-dev
  libstb-dev
  # The Debian package and the tools that judge it and its installed files.
  dpkg-dev fakeroot lintian desktop-file-utils appstream shared-mime-info xdg-utils
  libfile-mimeinfo-perl man-db librsvg2-bin gzip
)
# The tests run the Khronos glTF validator under Node.js; any node with npm will do.
if ! command -v npm >/dev/null 2>&1; then PACKAGES+=(nodejs npm); fi

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  SUDO=""
  if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -qq
  $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
