# shellcheck shell=bash
# The comparison of an adapter's dumps with the bench's, for adapters without the bank
# register (DOSBox, QEMU, Bochs), shared by run-dosbox.sh and boot/ci/run-emulator.sh. The
# sourcing script sets $adapter (the name its messages give the adapter), $work (a scratch
# folder) and defines fail().
#
# Such an adapter's planes are 64 KB each, and the driver's bank-1 accesses land in bank 0: the
# colour cache's three 32-byte tables (bytes 96-127 of lines 1021-1023 on the bench) overwrite
# bytes 96-127 of lines 509-511 there. Those 96 bytes a plane are left out; everything else of
# bank 0 must be equal byte for byte.

PLANE_DOS=0x10000                     # bytes a plane in the adapter's dump
PLANE_BENCH=0x20000                   # bytes a plane on the bench
CACHE_TABLES="0xFEE0 0xFF60 0xFFE0"   # the colour cache's window offsets (video/video.h)
CACHE_TABLE_BYTES=32
CELL_BYTES=16256

size_of() { stat -c %s "$1" 2> /dev/null || echo 0; }

# The first differing byte of two ranges, "OFFSET A B" (offset from the range start, values in
# hex; "short" for a file that ends before its range does), or nothing when they are equal.
first_difference() { # FILE_A SKIP_A FILE_B SKIP_B COUNT
    if [ "$(size_of "$1")" -lt $(($2 + $5)) ]; then
        echo "0 short $1"
    elif [ "$(size_of "$3")" -lt $(($4 + $5)) ]; then
        echo "0 $3 short"
    else
        local at a b
        # cmp -l: the offset from 1, then both bytes in octal.
        read -r at a b < <(cmp -l -i "$(($2)):$(($4))" -n "$(($5))" "$1" "$3" | head -1) || true
        [ -z "$at" ] || printf '0x%X 0x%02X 0x%02X\n' $((at - 1)) $((8#$a)) $((8#$b))
    fi
}

# Zeroes the colour cache's tables in each 64 KB plane of FILE, which holds PLANE bytes a plane.
mask_cache_tables() { # FILE PLANE
    local plane table
    for plane in 0 1 2 3; do
        for table in $CACHE_TABLES; do
            dd if=/dev/zero of="$1" bs=1 seek=$((plane * $2 + table)) count=$CACHE_TABLE_BYTES \
                conv=notrunc status=none
        done
    done
}

# The bench's planes as the adapter must show them: bank 0 of each plane, the cache's tables
# left out. Written once beside the bench's file, so one cmp decides the usual case.
bankless_view() { # BENCH_PLANES
    local plane
    [ -f "$1.bankless" ] && return 0
    for plane in 0 1 2 3; do
        dd if="$1" iflag=skip_bytes,count_bytes skip=$((plane * PLANE_BENCH)) \
            count=$((PLANE_DOS)) status=none
    done > "$1.bankless"
    mask_cache_tables "$1.bankless" $PLANE_DOS
}

# The adapter's 64 KB planes against the bench's 128 KB ones; prints each plane's first
# difference.
compare_planes() { # NAME ADAPTER_PLANES BENCH_PLANES
    local name=$1 got=$2 bench=$3 plane at a b masked
    masked=$(mktemp "$work/masked.XXXXXX")
    if [ "$(size_of "$got")" -ne $((4 * PLANE_DOS)) ]; then
        echo "$name: $got holds $(size_of "$got") bytes, not four 64 KB planes"
        return 1
    fi
    if [ "$(size_of "$bench")" -ne $((4 * PLANE_BENCH)) ]; then
        echo "$name: $bench holds $(size_of "$bench") bytes, not four 128 KB planes"
        return 1
    fi
    bankless_view "$bench"
    cp "$got" "$masked"
    mask_cache_tables "$masked" $PLANE_DOS
    cmp -s "$masked" "$bench.bankless" && { rm -f "$masked"; return 0; }
    echo "$name: planes differ"
    for plane in 0 1 2 3; do
        read -r at a b < <(first_difference "$masked" $((plane * PLANE_DOS)) "$bench.bankless" \
            $((plane * PLANE_DOS)) $PLANE_DOS) || true
        [ -z "$at" ] || echo "$name: plane $plane offset $at (line $((at / 128))," \
            "byte $((at % 128))): $adapter $a, bench $b"
    done
    rm -f "$masked"
    return 1
}

compare_files() { # NAME WHAT GOT BENCH
    cmp -s "$3" "$4" && return 0
    local got_size bench_size
    got_size=$(size_of "$3")
    bench_size=$(size_of "$4")
    if [ "$got_size" -ne "$bench_size" ]; then
        echo "$1: $2 differ: $adapter $got_size bytes, bench $bench_size ($3, $4)"
    else
        local at a b
        read -r at a b < <(first_difference "$3" 0 "$4" 0 "$got_size") || true
        echo "$1: $2 differ at byte $at: $adapter $a, bench $b"
    fi
    return 1
}

# Changes bit 0 of the byte at OFFSET in FILE.
flip_byte() { # FILE OFFSET
    printf '%b' "\\$(printf '%03o' $(($(od -An -tu1 -j $(($2)) -N1 "$1") ^ 1)))" |
        dd of="$1" bs=1 seek=$(($2)) conv=notrunc status=none
}

# The comparison must see a single changed byte anywhere it looks: change one byte in each
# place of one run's output in turn and expect each to be found. Beside the cache's tables:
# the byte before the first, line 510 byte 0 between the first two, and line 511 byte 95
# before the last.
check_a_flipped_byte_fails() { # NAME PLANES BENCH_PLANES CELLS BENCH_CELLS
    local copy=$work/flipped.bin offset
    for offset in 0x2345 $((2 * PLANE_DOS + 0xFEDF)) $((1 * PLANE_DOS + 0xFF00)) \
        $((3 * PLANE_DOS + 0xFFDF)); do
        cp "$2" "$copy"
        flip_byte "$copy" "$offset"
        if compare_planes "$1 (one byte changed)" "$copy" "$3" > /dev/null; then
            fail "a planes file with byte $offset changed passed the comparison"
        fi
    done
    cp "$4" "$copy"
    printf '\377' | dd of="$copy" bs=1 seek=$((CELL_BYTES - 1)) conv=notrunc status=none
    if compare_files "$1" cells "$copy" "$5" > /dev/null; then
        fail "a cells file with its last byte changed passed the comparison"
    fi
    echo "a changed byte in the planes, beside the colour cache or in the cells fails the comparison"
}
