#!/usr/bin/env bash
# Installs the Debian packages the build needs that a fresh machine may lack.
set -euo pipefail
packages=(cmake ninja-build g++ g++-multilib clang libclang-rt-14-dev libgtest-dev libgmock-dev
          libbenchmark-dev libpng-dev pkg-config binutils libunicorn-dev
          libcli11-dev zlib1g-dev
          dosbox)  # dosbox: the DOS side's runs (CTest label dos)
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
