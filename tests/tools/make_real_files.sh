#!/usr/bin/env bash
# Remakes the real-file corpus in tests/data/real with Blender (from apt) and gltf-transform
# (from npm, into a scratch folder). Run by hand; the files it makes are committed, so the tests
# never need either tool.
set -euo pipefail
cd "$(dirname "$0")/../.."
OUT=tests/data/real
GLTF_TRANSFORM_VERSION=3.10.1

# Blender's glTF exporter needs numpy, which Debian's Blender does not pull in.
if ! command -v blender >/dev/null || ! python3 -c "import numpy" 2>/dev/null; then
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends blender python3-numpy
fi
SCRATCH=$(mktemp -d)
trap 'rm -rf "$SCRATCH"' EXIT
# The command line's image library (sharp) downloads its binaries when installed, which cannot
# happen offline; nothing here touches images, so it is skipped and stubbed, and a small script
# runs gltf-transform's own draco and meshopt steps with their defaults.
(cd "$SCRATCH" && npm install --no-audit --no-fund --silent --ignore-scripts \
  "@gltf-transform/cli@$GLTF_TRANSFORM_VERSION")
rm -rf "$SCRATCH/node_modules/sharp"
mkdir -p "$SCRATCH/node_modules/sharp"
echo '{"name": "sharp", "version": "0.0.0", "main": "index.js"}' >"$SCRATCH/node_modules/sharp/package.json"
echo 'module.exports = () => { throw new Error("no image processing here"); };' \
  >"$SCRATCH/node_modules/sharp/index.js"
cp tests/tools/compress_gltf.mjs "$SCRATCH/"

rm -rf "$OUT"
mkdir -p "$OUT"
blender -b --factory-startup --python-exit-code 1 --python tests/tools/make_real_files.py -- "$PWD/$OUT"
node "$SCRATCH/compress_gltf.mjs" "$OUT/sphere.glb" "$OUT/sphere_draco.glb" "$OUT/sphere_meshopt.glb"
ls -l "$OUT"
