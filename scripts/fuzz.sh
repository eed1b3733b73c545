#!/usr/bin/env bash
# Builds the configuration fuzz target with clang (libFuzzer, AddressSanitizer) in its own
# build folder and runs it for SECONDS seconds on the shipped configurations as a seed
# corpus. Any crash, sanitizer report or strict-memory fault of the bench fails the run.
# usage: scripts/fuzz.sh SECONDS
set -euo pipefail
cd "$(dirname "$0")/.."
if [ $# -ne 1 ] || ! [[ "$1" =~ ^[0-9]+$ ]]; then
  echo "usage: scripts/fuzz.sh SECONDS" >&2
  exit 2
fi
seconds=$1
build=build-fuzz
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ \
  -DVGACELL_FUZZ=ON -DVGACELL_BENCHMARKS=OFF >/dev/null
cmake --build "$build" --target config_fuzz vgacell
corpus="$build/corpus"
mkdir -p "$corpus"
for f in configs/*.json; do
  "$build/vgacell" config build "$f" -o "$corpus/$(basename "$f" .json).res"
done
"$build/config_fuzz" -max_total_time="$seconds" -max_len=4096 -timeout=10 -print_final_stats=1 \
  "$corpus"
