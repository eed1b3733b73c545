#!/usr/bin/env bash
# Installs the Debian packages that a purpose needs and a fresh machine may lack.
# usage: scripts/install-deps.sh [demo|test|ci]   (default: test)
#   demo  build the vgacell command line (scripts/demo.sh)
#   test  build everything and run the suite (scripts/test.sh): the 16-bit image, GoogleTest,
#         Google Benchmark, the clang image, DOSBox, the boot image with QEMU and Bochs
#   ci    what .ci/run needs besides: sanitizer and fuzzer runtimes, clang-format, dpkg-dev,
#         lintian (scripts/check-package.sh)
set -euo pipefail
purpose=${1:-test}
demo=(cmake ninja-build g++ binutils pkg-config libpng-dev libunicorn-dev libcli11-dev zlib1g-dev)
test=("${demo[@]}" g++-multilib clang libgtest-dev libgmock-dev libbenchmark-dev
      dosbox mtools  # the DOS side's runs (CTest label dos); mtools: their full floppy
      nasm qemu-system-x86 bochs bochs-term bochsbios vgabios python3)  # the boot image, its
      # runs under QEMU and Bochs (labels qemu, bochs) and scripts/boot.sh
ci=("${test[@]}" libclang-rt-14-dev clang-format dpkg-dev lintian)
case "$purpose" in
  demo) packages=("${demo[@]}") ;;
  test) packages=("${test[@]}") ;;
  ci) packages=("${ci[@]}") ;;
  *)
    echo "usage: scripts/install-deps.sh [demo|test|ci]" >&2
    exit 2
    ;;
esac
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "installing: ${missing[*]}"
  sudo_cmd=""
  [ "$(id -u)" -ne 0 ] && sudo_cmd="sudo"
  $sudo_cmd apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo_cmd apt-get install -y -qq "${missing[@]}"
fi
