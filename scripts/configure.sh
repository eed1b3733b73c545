#!/usr/bin/env bash
# Configures a build folder the way the scripts need it without fighting what is there: a
# folder CMake has configured before keeps its generator; a new one gets Ninja when it is
# installed. The options after the folder go to CMake unchanged.
# usage: scripts/configure.sh BUILD_DIR [CMAKE_OPTIONS...]
set -euo pipefail
cd "$(dirname "$0")/.."
if [ $# -lt 1 ]; then
  echo "usage: scripts/configure.sh BUILD_DIR [CMAKE_OPTIONS...]" >&2
  exit 2
fi
build=$1
shift
generator=()
if [ ! -f "$build/CMakeCache.txt" ] && command -v ninja >/dev/null; then
  generator=(-G Ninja)
fi
cmake -S . -B "$build" "${generator[@]}" "$@"
