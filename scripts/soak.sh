#!/usr/bin/env bash
# Plays COUNT generated sessions from seed FIRST natively and on the 16-bit image in each CPU
# (the bench's interpreter and Unicorn) and stops at the first on which an image run and the
# native one disagree: prints the seed, what differs and on which CPU, and writes the session
# and a shortened one that still disagrees to build/soak/.
# --classes MASK leaves case classes out (tests/diff/session_generator.h); default all.
# usage: scripts/soak.sh FIRST COUNT [--classes MASK]
set -euo pipefail
cd "$(dirname "$0")/.."
if [ $# -lt 2 ] || ! [[ "$1" =~ ^[0-9]+$ ]] || ! [[ "$2" =~ ^[0-9]+$ ]]; then
  echo "usage: scripts/soak.sh FIRST COUNT [--classes MASK]" >&2
  exit 2
fi
first=$1
count=$2
shift 2
if [ ! -f build/build.ninja ]; then
  cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
fi
cmake --build build --target vgacell_soak vgacell >/dev/null
mkdir -p build/soak
build/vgacell_soak "$first" "$count" --out build/soak "$@"
