#!/usr/bin/env bash
# Installs only what the command line needs, builds only vgacell and its data in its own folder
# (build-demo/, leaving build/ as it is) and writes demo.png from the built-in demo, twice the
# size and at the 4:3 shape of the screen.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh demo
scripts/configure.sh build-demo -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=OFF \
  -DVGACELL_BENCHMARKS=OFF -DVGACELL_CLANG_IMAGE=OFF
# vgacell_data stages the shipped configurations, fonts and image beside it, so that the
# built command finds them ('vgacell config list', 'vgacell run --config NAME').
cmake --build build-demo --target vgacell vgacell_data --parallel "$(nproc)"
build-demo/vgacell demo --png demo.png --scale 2 --aspect
