#!/usr/bin/env bash
# Installs what is missing, configures build/ (keeping its generator if it has one), builds
# everything, benchmarks and the clang image included, and runs every test. Options given
# to the script go to CMake (.ci/run passes -DVGACELL_WERROR=ON).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh test
scripts/configure.sh build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=ON \
  -DVGACELL_BENCHMARKS=ON -DVGACELL_CLANG_IMAGE=ON "$@"
cmake --build build --parallel "$(nproc)"
ctest --test-dir build --output-on-failure -j "$(nproc)"
