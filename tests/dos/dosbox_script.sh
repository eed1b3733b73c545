#!/usr/bin/env bash
# scripts/dosbox.sh headless on the DOS folder: VCHOST's exit code comes back unchanged, and a
# session played leaves the picture of its screen.
#
#   dosbox_script.sh SOURCE BUILD
#
# Exit 0: as expected; 1: not; 77: DOSBox is not installed (CTest reports a skip).
set -uo pipefail
source=$(cd "$1" && pwd)
build=$(cd "$2" && pwd)
command -v dosbox > /dev/null || { echo "skipped: dosbox is not installed"; exit 77; }
work=$(mktemp -d "${TMPDIR:-/tmp}/vgacell-dosbox-sh.XXXXXX")
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1
unset DISPLAY WAYLAND_DISPLAY
status=0

# Arguments | exit code | a line the output holds.
CASES=(
    "-- /CONFIG V200.RES $source/examples/text.txt|0|dosbox.sh: the screen as V200.RES showed it: dosbox-output/screen.png"
    "-- /NOSUCH|2|dosbox.sh: VCHOST ended with exit code 2"
    "-- MISSING.TXT|1|VCHOST: MISSING.TXT: file missing"
)
for row in "${CASES[@]}"; do
    IFS='|' read -r arguments expected_code expected_line <<< "$row"
    rm -rf dosbox-output
    # shellcheck disable=SC2086
    output=$(BUILD=$build "$source/scripts/dosbox.sh" $arguments 2>&1)
    code=$?
    if [ "$code" != "$expected_code" ] || [[ "$output" != *"$expected_line"* ]]; then
        echo "FAIL dosbox.sh $arguments: exit code $code (expected $expected_code), said:"
        echo "$output"
        status=1
    else
        echo "ok   dosbox.sh $arguments: exit code $code"
    fi
done

# The picture of the first case: a PNG of 640 x 200, not all one colour.
rm -rf dosbox-output
BUILD=$build "$source/scripts/dosbox.sh" -- /CONFIG V200.RES "$source/examples/text.txt" > /dev/null 2>&1
if ! python3 - dosbox-output/screen.png << 'PYTHON'
import struct, sys, zlib
data = open(sys.argv[1], "rb").read()
assert data[:8] == b"\x89PNG\r\n\x1a\n"
width, height = struct.unpack(">II", data[16:24])
assert (width, height) == (640, 200), (width, height)
pixels = zlib.decompress(data[data.index(b"IDAT") + 4 : data.index(b"IEND") - 8])
assert len(set(pixels[1 : 1 + 3 * width * 20])) > 2, "the text rows show one colour"
PYTHON
then
    echo "FAIL dosbox-output/screen.png is not the screen's picture"
    status=1
fi
exit $status
