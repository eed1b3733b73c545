#!/usr/bin/env bash
# Compiles every driver-core file for the 16-bit target, freestanding: a core file that
# includes a hosted header or uses the heap, exceptions or floating point fails here.
set -euo pipefail
cd "$(dirname "$0")/.."
flags=(-std=c++20 -m16 -march=i386 -Os -ffreestanding -fno-exceptions -fno-rtti -fno-pic
       -mgeneral-regs-only -fno-asynchronous-unwind-tables -Wall -Wextra -Werror -I.)
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
status=0
count=0
for f in frame/*.cpp lifecycle/*.cpp host/*.cpp config/*.cpp video/*.cpp text/*.cpp \
         graphics/*.cpp; do
  [ -e "$f" ] || continue
  count=$((count + 1))
  if ! g++ "${flags[@]}" -c "$f" -o "$out/$(echo "$f" | tr / _).o"; then
    echo "freestanding: $f does not compile for the 16-bit target" >&2
    status=1
    continue
  fi
  # Heap, hosted library and soft-float calls show up as undefined symbols the image cannot provide.
  bad=$(nm -u "$out/$(echo "$f" | tr / _).o" | awk '{print $2}' \
        | grep -E '^(_Znw|_Zna|_Zdl|_Zda|malloc|free|calloc|realloc|__cxa_|_Unwind|__gxx_personality|printf|puts|abort|__divdi3|__udivdi3|__moddi3|__umoddi3|__float|__fix)|^__[a-z]+(sf|df|xf|tf)[0-9]?$' || true)
  if [ -n "$bad" ]; then
    echo "freestanding: $f needs what the image does not have: $bad" >&2
    status=1
  fi
done
# Only the freestanding headers may be included by the core.
allowed='^(cstdint|cstddef|type_traits|limits|climits|utility)$'
for f in frame/*.cpp frame/*.h lifecycle/*.cpp host/*.cpp host/*.h config/*.cpp config/*.h \
         video/*.cpp video/*.h text/*.cpp text/*.h graphics/*.cpp graphics/*.h hw/*.h hw/native/*.h; do
  [ -e "$f" ] || continue
  for header in $(sed -nE 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*<([^>]+)>.*/\1/p' "$f"); do
    if ! [[ "$header" =~ $allowed ]]; then
      echo "freestanding: $f includes the hosted header <$header>" >&2
      status=1
    fi
  done
done
# The hw interface is part of the core's view too, and so are the native backend's headers
# that the core's loops inline.
for h in hw/*.h hw/native/*.h; do
  echo "#include \"$h\"" | g++ "${flags[@]}" -x c++ -c - -o "$out/header.o" || { echo "freestanding: $h" >&2; status=1; }
done
echo "freestanding: $count core files checked"
exit $status
