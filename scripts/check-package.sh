#!/usr/bin/env bash
# Installs a built folder into a scratch prefix, packs it with CPack as a .deb and a .tar.gz,
# and fails unless each package holds exactly the files the install put, the .deb depends on
# the libraries the command line links, lintian finds no error or warning in it (those it may
# justly report are overridden, with the reason, in packaging/debian/lintian-overrides), and
# its changelog's version is the project's.
# usage: scripts/check-package.sh BUILD_DIR
set -euo pipefail
if [ $# -ne 1 ]; then
  echo "usage: scripts/check-package.sh BUILD_DIR" >&2
  exit 2
fi
build=$(cd "$1" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

cmake --install "$build" --prefix "$work/prefix" >/dev/null
(cd "$work/prefix" && find . -type f | sed 's|^\./||' | sort) >"$work/installed"
if ! (cd "$build" && cpack -G "DEB;TGZ" -B "$work/packages" >"$work/cpack.log" 2>&1); then
  cat "$work/cpack.log" >&2
  exit 1
fi
deb=$(ls "$work"/packages/*.deb)
tgz=$(ls "$work"/packages/*.tar.gz)

# dpkg-deb -c: regular files start with '-'; their paths are ./usr/...
dpkg-deb -c "$deb" | awk '$1 ~ /^-/ {print $6}' | sed 's|^\./usr/||' | sort >"$work/deb"
# The archive's files sit under one top folder named after the package.
tar tzf "$tgz" | grep -v '/$' | sed 's|^[^/]*/||' | sort >"$work/tgz"
status=0
for package in deb tgz; do
  if ! diff -u "$work/installed" "$work/$package" >"$work/$package.diff"; then
    echo "check-package: the $package package differs from cmake --install:" >&2
    cat "$work/$package.diff" >&2
    status=1
  fi
done
depends=$(dpkg-deb -f "$deb" Depends)
# Package names alone, one a line: "libpng16-16 (>= 1.6.2-1), libc6" -> libpng16-16, libc6.
names=$(tr ',' '\n' <<<"$depends" | sed -E 's/^ *([^ (]+).*/\1/')
for library in libc6 libstdc++6 libpng16-16 libunicorn2; do
  if ! grep -qxF "$library" <<<"$names"; then
    echo "check-package: $(basename "$deb") does not depend on $library (Depends: $depends)" >&2
    status=1
  fi
done
if ! command -v lintian >/dev/null; then
  echo "check-package: lintian is not installed (scripts/install-deps.sh ci installs it)" >&2
  exit 1
fi
# lintian refuses to run as root only in its warning; its own exit code is kept.
if ! lintian --fail-on error,warning --tag-display-limit 0 "$deb" >"$work/lintian" 2>&1; then
  grep -v 'running with root privileges' "$work/lintian" >&2
  echo "check-package: lintian found errors or warnings in $(basename "$deb")" >&2
  status=1
fi
version=$(dpkg-deb -f "$deb" Version)
changelog=$(dpkg-deb --fsys-tarfile "$deb" | tar -xOf - ./usr/share/doc/vgacell/changelog.gz |
  gunzip | head -1)
if [[ $changelog != "vgacell ($version) "* ]]; then
  echo "check-package: packaging/debian/changelog starts '$changelog', not version $version" >&2
  status=1
fi
# The packaged command line, unpacked in a scratch root, finds its data beside itself.
dpkg-deb -x "$deb" "$work/root"
printf 'SetPosition 1 1\nWriteText "Packed" 2\n' >"$work/session.txt"
data="$work/root/usr/share/vgacell"
for config in "$data"/configs/*.res; do
  if ! VGACELL_DATA_DIR= "$work/root/usr/bin/vgacell" run "$work/session.txt" --config "$config" \
    --cells "$work/cells" >/dev/null; then
    echo "check-package: the packaged vgacell does not run $(basename "$config")" >&2
    status=1
  fi
done
[ $status -eq 0 ] && echo "check-package: $(basename "$deb") and $(basename "$tgz"): $(wc -l <"$work/installed") files as installed; Depends: $depends"
exit $status
