#!/usr/bin/env bash
# Installs what is missing, builds vgacell and writes demo.png from the built-in demo.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build --target vgacell
build/vgacell demo --png demo.png
