#!/usr/bin/env bash
# Builds the fuzz targets with clang (libFuzzer, AddressSanitizer) in build-fuzz/ and runs
# each for its time on a copy of its kept corpus. Any crash, sanitizer report, strict-memory
# fault or unbalanced host book fails the run; the input that caused it is written to
# build-fuzz/findings/TARGET/ and named on standard error.
#   scripts/fuzz.sh SECONDS                  all targets, SECONDS in all, shared out below
#   scripts/fuzz.sh TARGET:SECONDS...        the named targets, each for its time
# Targets: config (configuration resources), session (session files read and played),
# display_list (the renderer's display lists), font (the font importer).
set -euo pipefail
cd "$(dirname "$0")/.."
usage() {
  echo "usage: scripts/fuzz.sh SECONDS | TARGET:SECONDS... (targets: config session display_list font)" >&2
  exit 2
}
[ $# -ge 1 ] || usage
runs=()
if [ $# -eq 1 ] && [[ "$1" =~ ^[0-9]+$ ]]; then
  # The configuration reader has the largest input space, the importer the smallest.
  total=$1
  runs=("config:$((total * 35 / 100))" "session:$((total * 30 / 100))"
        "display_list:$((total * 20 / 100))" "font:$((total * 15 / 100))")
else
  for arg in "$@"; do
    [[ "$arg" =~ ^(config|session|display_list|font):[0-9]+$ ]] || usage
    runs+=("$arg")
  done
fi

build=build-fuzz
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ \
  -DVGACELL_FUZZ=ON -DVGACELL_BENCHMARKS=OFF >/dev/null
targets=()
for run in "${runs[@]}"; do targets+=("${run%%:*}_fuzz"); done
cmake --build "$build" --target "${targets[@]}" vgacell

for run in "${runs[@]}"; do
  name=${run%%:*}
  seconds=${run##*:}
  corpus="$build/corpus/$name"
  findings="$build/findings/$name"
  mkdir -p "$corpus" "$findings"
  if [ "$name" = config ]; then
    for f in configs/*.json; do
      "$build/vgacell" config build "$f" -o "$corpus/$(basename "$f" .json).res"
    done
  fi
  if [ -d "tests/fuzz/corpus/$name" ]; then cp -n tests/fuzz/corpus/"$name"/* "$corpus"/; fi
  options=(-max_total_time="$seconds" -timeout=10 -print_final_stats=1
           -artifact_prefix="$findings/")
  case $name in
    config) options+=(-max_len=4096) ;;
    session) options+=(-max_len=2048 -dict=tests/fuzz/session.dict) ;;
    # One open driver draws many lists: what it keeps between inputs is no leak, and the
    # leak check libFuzzer makes after each input that keeps memory slows the run many times.
    display_list) options+=(-max_len=1024 -detect_leaks=0) ;;
    font) options+=(-max_len=8192) ;;
  esac
  echo "== $name: $seconds s"
  "$build/${name}_fuzz" "${options[@]}" "$corpus"
done
