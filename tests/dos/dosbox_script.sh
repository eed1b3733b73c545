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
    "-- /?|0|usage: VCHOST [/CONFIG FILE.RES]"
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

# The picture against the bench's of the same session: every pixel, on a colour, a mono and
# the 200-line configuration (each has colour registers of its own).
for pair in V350C.RES:vga350-colour-80x25 V350M.RES:vga350-mono-80x25 V200.RES:vga200-80x25; do
    rm -rf dosbox-output
    BUILD=$build "$source/scripts/dosbox.sh" -- /CONFIG "${pair%%:*}" "$source/examples/regions.txt" \
        > /dev/null 2>&1
    "$build/vgacell" run "$source/examples/regions.txt" --config "${pair#*:}" --png bench.png \
        > /dev/null
    if ! python3 - dosbox-output/screen.png bench.png << 'PYTHON'; then
import struct, sys, zlib


def pixels(path):
    data, at, idat, palette = open(path, "rb").read(), 8, b"", None
    while at < len(data):
        (length,) = struct.unpack_from(">I", data, at)
        kind, body = data[at + 4 : at + 8], data[at + 8 : at + 8 + length]
        if kind == b"IHDR":
            width, height, depth, colour_type = struct.unpack_from(">IIBB", body)
        elif kind == b"PLTE":
            palette = [tuple(body[i : i + 3]) for i in range(0, length, 3)]
        elif kind == b"IDAT":
            idat += body
        at += 12 + length
    step = 3 if colour_type == 2 else 1
    stride = (width * (24 if colour_type == 2 else depth) + 7) // 8
    raw, previous, out = zlib.decompress(idat), bytearray(stride), []
    for y in range(height):
        kind, line = raw[y * (stride + 1)], bytearray(raw[y * (stride + 1) + 1 : (y + 1) * (stride + 1)])
        for i in range(stride):
            a, b = line[i - step] if i >= step else 0, previous[i]
            c = previous[i - step] if i >= step else 0
            p = a + b - c
            guess = [0, a, b, (a + b) // 2, a if abs(p - a) <= min(abs(p - b), abs(p - c)) else b if abs(p - b) <= abs(p - c) else c][kind]
            line[i] = (line[i] + guess) & 0xFF
        for x in range(width):
            if colour_type == 2:
                out.append(tuple(line[3 * x : 3 * x + 3]))
            else:
                value = line[x * depth // 8] >> (8 - depth - x * depth % 8) & ((1 << depth) - 1)
                out.append(palette[value])
        previous = line
    return width, height, out


dos, bench = pixels(sys.argv[1]), pixels(sys.argv[2])
assert dos[:2] == bench[:2], (dos[:2], bench[:2])
wrong = sum(1 for a, b in zip(dos[2], bench[2]) if a != b)
assert wrong == 0, f"{wrong} pixels differ from the bench's picture"
PYTHON
        echo "FAIL dosbox-output/screen.png on ${pair%%:*} is not the bench's picture"
        status=1
    else
        echo "ok   dosbox-output/screen.png on ${pair%%:*} equals the bench's picture"
    fi
done
exit $status
