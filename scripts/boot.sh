#!/usr/bin/env bash
# Boots the demo without DOS: the DOS folder's files on a boot image (boot/), VCHOST /DEMO,
# in QEMU for a person to watch.
#
#   scripts/boot.sh                 the demo on the default configuration (build/dos/VCBOOT.IMG)
#   scripts/boot.sh V480C.RES       the demo on another configuration of the DOS folder
#
# With a display (DISPLAY or WAYLAND_DISPLAY set) QEMU shows a window; a key ends the demo and
# QEMU closes. Without one QEMU runs headless: when the demo waits for its key, the screen is
# written to ./vgacell-boot.png (VGACELL_BOOT_PNG names another file) and the demo is ended.
# Neither QEMU nor Bochs has the bank register: configurations of up to 480 lines only (V200,
# V350C, V350M, V480C, V480M). BUILD names another build folder.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${BUILD:-$root/build}" && pwd)
dist=$build/dos
qemu=${QEMU:-qemu-system-i386}
if ! command -v "$qemu" > /dev/null; then
    echo "boot.sh: $qemu is not installed (scripts/install-deps.sh installs qemu-system-x86)" >&2
    exit 1
fi
for file in "$dist/VCBOOT.IMG" "$build/vgacell_boot_disk"; do
    if [ ! -f "$file" ]; then
        echo "boot.sh: $file is missing: build first (cmake --build $build; needs nasm)" >&2
        exit 1
    fi
done
if [ $# -gt 1 ] || [[ ${1:-} == -* ]]; then
    sed -n '5,6p' "$0" | sed 's/^# \{0,1\}/usage: /' >&2
    exit 2
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/vgacell-boot.XXXXXX")
trap 'rm -rf "$work"' EXIT
headless=1
[ -z "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ] || headless=0
config=${1:-}
if [ -n "$config" ] && [ ! -f "$dist/$config" ]; then
    echo "boot.sh: $config is not in $dist" >&2
    exit 1
fi

# The image: VCBOOT.IMG as built, or one of the same files with another command line (and,
# headless, one that says on port 0xE9 when the demo waits, for the screendump).
image=$dist/VCBOOT.IMG
if [ -n "$config" ] || [ $headless -eq 1 ]; then
    flags=-
    [ $headless -eq 0 ] || flags=announce-waits
    {
        echo screen
        for file in "$dist"/*; do
            # The disk holds the folder's own files: not its subfolders (EXAMPLES\), not images.
            [ -f "$file" ] || continue
            case $file in *.IMG) continue ;; esac
            echo "file $(basename "$file") $file"
        done
        echo "run $flags VCHOST.EXE /DEMO $config"
    } > "$work/manifest"
    image=$work/boot.img
    "$build/vgacell_boot_disk" image "$image" "$build/boot/mbr.bin" "$build/boot/loader.bin" \
        "$work/manifest"
fi
cp "$image" "$work/run.img"  # the image as booted stays as built

run=(python3 "$root/boot/ci/qemu_run.py" --qemu "$qemu" --image "$work/run.img"
     --debugcon "$work/e9.txt")
status=0
if [ $headless -eq 0 ]; then
    echo "boot.sh: VCHOST /DEMO${config:+ $config} in a QEMU window (press a key to end the demo)"
    "${run[@]}" --window --timeout 86400 || status=$?
else
    png=${VGACELL_BOOT_PNG:-$PWD/vgacell-boot.png}
    mkdir -p "$work/screens"
    echo "boot.sh: no display: booting VCHOST /DEMO${config:+ $config} in QEMU headless"
    "${run[@]}" --screens "$work/screens" --screen-at wait --timeout 60 || status=$?
    if [ -f "$work/screens/run-1-1.png" ]; then
        cp "$work/screens/run-1-1.png" "$png"
        echo "boot.sh: the demo's screen is in $png"
    else
        echo "boot.sh: the demo never waited for its key: no screen was taken" >&2
    fi
fi
# What VCHOST and the loader printed.
tr -d '\r' < "$work/e9.txt" | grep -v -e '^@vcboot ' -e '^ *$' | sed 's/^/  /' || true
# QEMU's status is (exit code << 1) | 1 when the loader ends it.
if [ $status -eq 124 ]; then
    echo "boot.sh: QEMU did not finish in time" >&2
    exit 1
elif [ $((status & 1)) -eq 1 ] && [ $((status >> 1)) -eq 0 ]; then
    exit 0
fi
echo "boot.sh: VCHOST ended with exit code $((status >> 1))" >&2
exit 1
