#!/usr/bin/env bash
# Runs the DOS folder's VCHOST in DOSBox, headless, and compares what it wrote with the bench.
#
#   run-dosbox.sh sessions BUILD [--sessions DIR]... [--demo DEMO_SESSION] NAME.RES...
#       every session (DIR/*.txt) on every configuration: PLANES.BIN, CELLS.BIN and
#       RESULTS.TXT from DOSBox against `vgacell run` on the native build and on the 16-bit
#       image (--image), SERVICES.TXT against its --trace but for pointers and paths; with
#       --demo also VCHOST /DEMO on each against `vgacell run` of the demo's session.
#   run-dosbox.sh vga BUILD SEED:COUNT...
#       seeded operation streams (vgacell_vga_stream) through VCHOST /VGA in DOSBox and through
#       `vgacell vga replay`: every read and the planes.
#   run-dosbox.sh errors BUILD CASE_DIR
#       VCHOST's ways out (CASE_DIR/cases.txt): each command line's exit code and message.
#
# One DOSBox start plays a whole mode's runs from one batch file. DOSBox has no bank register,
# so its planes are 64 KB each, and the driver's bank-1 accesses land in bank 0: the colour
# cache, at 0xFEE0-0xFFFF of bank 1 on the bench, shows at 0xFEE0-0xFFFF of bank 0 there.
# Everything else must be equal byte for byte. Exit 0: equal; 1: a difference or a failed run;
# 77: DOSBox is not installed (CTest reports the test as skipped).
set -euo pipefail
# shellcheck source=dos/ci/dosbox-machine.sh
. "$(dirname "$0")/dosbox-machine.sh"

DOSBOX=${DOSBOX:-dosbox}
DOSBOX_TIMEOUT=${DOSBOX_TIMEOUT:-300}
PLANE_DOS=0x10000       # bytes a plane in DOSBox's dump
PLANE_BENCH=0x20000     # bytes a plane on the bench
CACHE_START=0xFEE0      # the colour cache's window offset, bank 1 on the bench
CELL_BYTES=16256

fail() {
    echo "run-dosbox: $*" >&2
    exit 1
}

usage() {
    sed -n '3,14p' "$0" | sed 's/^# \{0,1\}//' >&2
    exit 2
}

[ $# -ge 3 ] || usage
mode=$1
build=$(cd "$2" && pwd)
shift 2

if ! command -v "$DOSBOX" > /dev/null; then
    echo "run-dosbox: skipped: $DOSBOX is not installed (scripts/install-deps.sh installs it)"
    exit 77
fi
dist=$build/dos
vgacell=$build/vgacell
for file in "$dist/VCHOST.EXE" "$dist/VGACELL.DRV" "$vgacell"; do
    [ -f "$file" ] || fail "$file is missing: build the tree first (cmake --build $build)"
done

work=$(mktemp -d "${TMPDIR:-/tmp}/vgacell-dosbox.XXXXXX")
# VGACELL_DOSBOX_FLIP=OFFSET changes that byte of the first run's planes before comparing.
# VGACELL_DOSBOX_KEEP=1 keeps the work folder (DOSBox's drive, the bench's outputs) to look at.
if [ -z "${VGACELL_DOSBOX_KEEP:-}" ]; then
    trap 'rm -rf "$work"' EXIT
else
    echo "work folder: $work"
fi
drive=$work/c
mkdir -p "$drive/OUT" "$work/bench"
cp -r "$dist"/. "$drive/"

# Plays $drive/RUN.BAT in one DOSBox start, headless, with the machine the driver expects.
run_dosbox() {
    {
        dosbox_conf "$drive"
        printf 'RUN.BAT\nexit\n'
    } > "$work/dosbox.conf"
    echo "exit" >> "$drive/RUN.BAT"
    local started=$SECONDS status=0
    HOME=$work SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy \
        timeout "$DOSBOX_TIMEOUT" "$DOSBOX" -conf "$work/dosbox.conf" -noconsole \
        > "$work/dosbox.log" 2>&1 || status=$?
    if [ "$status" -ne 0 ]; then
        tail -20 "$work/dosbox.log" >&2
        [ "$status" -ne 124 ] || fail "DOSBox did not finish within $DOSBOX_TIMEOUT s"
        fail "DOSBox exited with status $status"
    fi
    echo "DOSBox ran $1 in $((SECONDS - started)) s"
}

# A file DOSBox wrote, whatever case the DOS side gave its name.
dos_file() {
    local found
    found=$(find "$1" -maxdepth 1 -iname "$2" -print -quit 2> /dev/null || true)
    [ -n "$found" ] || found=$1/$2
    echo "$found"
}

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

# The bench's planes as DOSBox must show them: per plane bank 0 up to the cache, then the
# cache from bank 1. Written once beside the bench's file, so one cmp decides the usual case.
dosbox_view() { # BENCH_PLANES
    local plane
    [ -f "$1.dosbox" ] && return 0
    for plane in 0 1 2 3; do
        dd if="$1" iflag=skip_bytes,count_bytes skip=$((plane * PLANE_BENCH)) \
            count=$((CACHE_START)) status=none
        dd if="$1" iflag=skip_bytes,count_bytes skip=$((plane * PLANE_BENCH + PLANE_DOS + \
            CACHE_START)) count=$((PLANE_DOS - CACHE_START)) status=none
    done > "$1.dosbox"
}

# DOSBox's 64 KB planes against the bench's 128 KB ones; prints each plane's first difference.
compare_planes() { # NAME DOS_PLANES BENCH_PLANES
    local name=$1 dos=$2 bench=$3 plane at a b
    if [ "$(size_of "$dos")" -ne $((4 * PLANE_DOS)) ]; then
        echo "$name: $dos holds $(size_of "$dos") bytes, not four 64 KB planes"
        return 1
    fi
    if [ "$(size_of "$bench")" -ne $((4 * PLANE_BENCH)) ]; then
        echo "$name: $bench holds $(size_of "$bench") bytes, not four 128 KB planes"
        return 1
    fi
    dosbox_view "$bench"
    cmp -s "$dos" "$bench.dosbox" && return 0
    echo "$name: planes differ"
    for plane in 0 1 2 3; do
        read -r at a b < <(first_difference "$dos" $((plane * PLANE_DOS)) "$bench" \
            $((plane * PLANE_BENCH)) $CACHE_START) || true
        [ -z "$at" ] || echo "$name: plane $plane offset $at (line $((at / 128))," \
            "byte $((at % 128))): DOSBox $a, bench $b"
        read -r at a b < <(first_difference "$dos" $((plane * PLANE_DOS + CACHE_START)) \
            "$bench" $((plane * PLANE_BENCH + PLANE_DOS + CACHE_START)) \
            $((PLANE_DOS - CACHE_START))) || true
        [ -z "$at" ] || echo "$name: plane $plane colour cache byte $at (bank 0 in DOSBox," \
            "bank 1 on the bench): DOSBox $a, bench $b"
    done
    return 1
}

compare_files() { # NAME WHAT DOS BENCH
    cmp -s "$3" "$4" && return 0
    local dos_size bench_size
    dos_size=$(size_of "$3")
    bench_size=$(size_of "$4")
    if [ "$dos_size" -ne "$bench_size" ]; then
        echo "$1: $2 differ: DOSBox $dos_size bytes, bench $bench_size ($3, $4)"
    else
        local at a b
        read -r at a b < <(first_difference "$3" 0 "$4" 0 "$dos_size") || true
        echo "$1: $2 differ at byte $at: DOSBox $a, bench $b"
    fi
    return 1
}

# Changes bit 0 of the byte at OFFSET in FILE.
flip_byte() { # FILE OFFSET
    printf '%b' "\\$(printf '%03o' $(($(od -An -tu1 -j $(($2)) -N1 "$1") ^ 1)))" |
        dd of="$1" bs=1 seek=$(($2)) conv=notrunc status=none
}

# The comparison must see a single changed byte anywhere it looks: change one byte in each
# place of one run's DOSBox output in turn and expect each to be found.
check_a_flipped_byte_fails() { # NAME DOS_PLANES BENCH_PLANES DOS_CELLS BENCH_CELLS
    local copy=$work/flipped.bin offset
    for offset in 0x2345 $((2 * PLANE_DOS + CACHE_START + 5)); do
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
    echo "a changed byte in the planes, the colour cache or the cells fails the comparison"
}

# Every run of the list on the native build and on the image, $(nproc) at a time.
bench_sessions() {
    local tag res session jobs=0 limit
    limit=$(nproc 2> /dev/null || echo 2)
    while read -r tag res session; do
        bench_session "$tag" "$res" "$session" &
        jobs=$((jobs + 1))
        if [ $jobs -ge "$limit" ]; then
            wait -n
            jobs=$((jobs - 1))
        fi
    done
    wait
    ! ls "$work"/bench/*.failed > /dev/null 2>&1
}

bench_session() { # TAG NAME.RES SESSION
    local bench=$work/bench/$1
    "$vgacell" run --config "$drive/$2" --font-dir "$drive" "$3" \
        --planes "$bench.n.planes" --cells "$bench.n.cells" > "$bench.n.out" ||
        { echo "$3 on $2: vgacell run failed" | tee "$bench.failed" >&2; }
    "$vgacell" run --image "$drive/VGACELL.DRV" --config "$drive/$2" --font-dir "$drive" "$3" \
        --planes "$bench.i.planes" --cells "$bench.i.cells" > "$bench.i.out" ||
        { echo "$3 on $2: vgacell run --image failed" | tee "$bench.failed" >&2; }
    "$vgacell" run --config "$drive/$2" --font-dir "$drive" "$3" --trace > "$bench.trace" ||
        { echo "$3 on $2: vgacell run --trace failed" | tee "$bench.failed" >&2; }
    grep '^  Host' "$bench.trace" | sed 's/^  //' | service_form > "$bench.services" || true
    dosbox_view "$bench.n.planes"
    dosbox_view "$bench.i.planes"
}

# A service log with its far pointers and file paths left out: where DOS and the bench put
# memory, and the folder a font is found in, differ; the calls, sizes and results may not.
service_form() {
    sed -E 's/\r$//; s/[0-9A-F]{4}:[0-9A-F]{4}/SEG:OFF/g; s/"[^"]*[\\/][^"]*"/"PATH"/g'
}

# The demo waits for a key before its last close. KEY.COM puts Enter in the BIOS keyboard
# buffer first (mov ah,5; mov cx,1C0Dh; int 16h; mov ax,4C00h; int 21h), so the demo
# draws, dumps and ends at once.
KEY_COM='\xB4\x05\xB9\x0D\x1C\xCD\x16\xB8\x00\x4C\xCD\x21'

run_sessions() { # [--sessions DIR]... [--demo DEMO_SESSION] NAME.RES...
    local res session base run=0 status=0 tag bench out demo="" folder=0
    local hosts=() doses=()
    mkdir -p "$drive/SESS"
    while [ "${1:-}" = --sessions ]; do
        folder=$((folder + 1))
        mkdir -p "$drive/SESS/D$folder"
        for session in "$2"/*.txt; do
            base=$(basename "$session" .txt)
            base=${base^^}
            [ ${#base} -le 8 ] || fail "$session: a DOS file name has at most 8 characters"
            cp "$session" "$drive/SESS/D$folder/$base.TXT"
            hosts+=("$session")
            doses+=("SESS\\D$folder\\$base.TXT")
        done
        shift 2
    done
    if [ "${1:-}" = --demo ]; then
        demo=$2
        shift 2
        printf '%b' "$KEY_COM" > "$drive/KEY.COM"
    fi
    : > "$drive/RUN.BAT"
    : > "$work/runs"
    for res in "$@"; do
        [ -f "$drive/$res" ] || fail "$res is not in $dist"
        for session in "${!hosts[@]}"; do
            run=$((run + 1))
            tag=$(printf 'R%03d' $run)
            mkdir -p "$drive/OUT/$tag"
            printf 'VCHOST /CONFIG %s /DUMP OUT\\%s %s > OUT\\%s.LOG\r\n' \
                "$res" "$tag" "${doses[$session]}" "$tag" >> "$drive/RUN.BAT"
            printf 'if errorlevel 1 echo failed > OUT\\%s.ERR\r\n' "$tag" >> "$drive/RUN.BAT"
            echo "$tag $res ${hosts[$session]}" >> "$work/runs"
        done
        if [ -n "$demo" ]; then
            run=$((run + 1))
            tag=$(printf 'R%03d' $run)
            printf 'KEY.COM\r\nVCHOST /DEMO %s /DUMP OUT\\%s > OUT\\%s.LOG\r\n' \
                "$res" "$tag" "$tag" >> "$drive/RUN.BAT"
            printf 'if errorlevel 1 echo failed > OUT\\%s.ERR\r\n' "$tag" >> "$drive/RUN.BAT"
            echo "$tag $res $demo" >> "$work/runs"
        fi
    done
    # The bench plays the same runs meanwhile, several at a time.
    bench_sessions < "$work/runs" &
    local bench_pid=$!
    # (DOSBox creates a redirected file even when the if is false: failed runs write "failed".)
    run_dosbox "$run sessions"
    wait $bench_pid || fail "the bench's runs failed"
    local flipped=0
    while read -r tag res session; do
        bench=$work/bench/$tag
        out=$drive/OUT/$tag
        local name
        name="$(basename "$(dirname "$session")")/$(basename "$session") on $res"
        if [ -s "$drive/OUT/$tag.ERR" ] || [ ! -d "$out" ]; then
            echo "$name: VCHOST failed:"
            cat "$drive/OUT/$tag.LOG" 2> /dev/null || true
            status=1
            continue
        fi
        local planes cells results build_status=0
        planes=$(dos_file "$out" PLANES.BIN)
        cells=$(dos_file "$out" CELLS.BIN)
        results=$(dos_file "$out" RESULTS.TXT)
        if [ -n "${VGACELL_DOSBOX_FLIP:-}" ] && [ "$tag" = R001 ]; then
            flip_byte "$planes" "$VGACELL_DOSBOX_FLIP"
        fi
        local build_tag label
        for build_tag in n i; do
            label="$name, $([ $build_tag = n ] && echo native || echo image)"
            compare_planes "$label" "$planes" "$bench.$build_tag.planes" || build_status=1
            compare_files "$label" cells "$cells" "$bench.$build_tag.cells" || build_status=1
            compare_files "$label" results "$results" "$bench.$build_tag.out" || build_status=1
        done
        service_form < "$(dos_file "$out" SERVICES.TXT)" > "$bench.dos-services"
        if ! cmp -s "$bench.dos-services" "$bench.services"; then
            echo "$name: the host services called differ from run --trace (< DOSBox, > bench):"
            diff "$bench.dos-services" "$bench.services" | head -6
            build_status=1
        fi
        if [ $build_status -eq 0 ]; then
            echo "$name: equal"
            if [ $flipped -eq 0 ]; then
                check_a_flipped_byte_fails "$name" "$planes" "$bench.n.planes" "$cells" \
                    "$bench.n.cells"
                flipped=1
            fi
        fi
        [ $build_status -eq 0 ] || status=1
    done < "$work/runs"
    return $status
}

run_vga() { # SEED:COUNT...
    local stream=$build/vgacell_vga_stream pair seed count run=0 status=0 tag
    [ -x "$stream" ] || fail "$stream is missing: build the tree first"
    : > "$drive/RUN.BAT"
    : > "$work/runs"
    for pair in "$@"; do
        seed=${pair%%:*}
        count=${pair#*:}
        run=$((run + 1))
        tag=$(printf 'V%03d' $run)
        "$stream" "$seed" "$count" > "$drive/$tag.TXT"
        mkdir -p "$drive/OUT/$tag"
        printf 'VCHOST /VGA %s.TXT OUT\\%s > OUT\\%s.LOG\r\n' "$tag" "$tag" "$tag" \
            >> "$drive/RUN.BAT"
        printf 'if errorlevel 1 echo failed > OUT\\%s.ERR\r\n' "$tag" >> "$drive/RUN.BAT"
        echo "$tag $seed $count" >> "$work/runs"
    done
    run_dosbox "$run operation streams"
    while read -r tag seed count; do
        local name="stream $seed ($count operations)" bench=$work/bench/$tag reads equal=1
        if [ -s "$drive/OUT/$tag.ERR" ]; then
            echo "$name: VCHOST /VGA failed:"
            cat "$drive/OUT/$tag.LOG" 2> /dev/null || true
            status=1
            continue
        fi
        "$vgacell" vga replay "$drive/$tag.TXT" --planes "$bench.planes" > "$bench.reads" ||
            fail "$name: vgacell vga replay failed"
        # Input Status follows the beam: its values are left out, the reads themselves stay.
        reads=$(dos_file "$drive/OUT/$tag" READS.TXT)
        sed 's/^\(inb 0x3[bd]a = \).*/\1(beam)/' "$reads" > "$bench.dos-reads"
        sed -i 's/^\(inb 0x3[bd]a = \).*/\1(beam)/' "$bench.reads"
        if ! cmp -s "$bench.dos-reads" "$bench.reads"; then
            echo "$name: reads differ (< DOSBox, > bench), first at:"
            diff "$bench.dos-reads" "$bench.reads" | head -5
            equal=0
        fi
        # No bank register and no colour cache here: the whole first 64 KB of every plane.
        local plane planes at a b
        planes=$(dos_file "$drive/OUT/$tag" PLANES.BIN)
        if [ -n "${VGACELL_DOSBOX_FLIP:-}" ] && [ "$tag" = V001 ]; then
            flip_byte "$planes" "$VGACELL_DOSBOX_FLIP"
        fi
        for plane in 0 1 2 3; do
            read -r at a b < <(first_difference "$planes" $((plane * PLANE_DOS)) \
                "$bench.planes" $((plane * PLANE_BENCH)) $PLANE_DOS) || true
            if [ -n "$at" ]; then
                echo "$name: plane $plane offset $at: DOSBox $a, bench $b"
                equal=0
            fi
        done
        if [ $equal -eq 1 ]; then echo "$name: equal"; else status=1; fi
    done < "$work/runs"
    return $status
}

# VCHOST's exit code from the files its batch lines leave: DOSBox's IF ERRORLEVEL N is true
# for N or more, and the redirected file appears either way, empty when the test is false.
exit_code() { # TAG
    if [ -s "$drive/OUT/$1.E2" ]; then
        echo 2
    elif [ -s "$drive/OUT/$1.E1" ]; then
        echo 1
    else
        echo 0
    fi
}

trim() {
    local text=$1
    text=${text#"${text%%[![:space:]]*}"}
    printf '%s' "${text%"${text##*[![:space:]]}"}"
}

run_errors() { # CASE_DIR
    local cases=$1 code arguments expected run=0 status=0 tag
    mkdir -p "$drive/SESS" "$drive/EMPTY"
    cp "$cases/../sessions/text.txt" "$drive/SESS/TEXT.TXT"
    cp "$cases/bad.txt" "$drive/SESS/BAD.TXT"
    : > "$drive/RUN.BAT"
    : > "$work/runs"
    while IFS='|' read -r code arguments expected; do
        code=$(trim "$code")
        if [ -z "$code" ] || [ "${code:0:1}" = "#" ]; then continue; fi
        arguments=$(trim "$arguments")
        run=$((run + 1))
        tag=$(printf 'E%03d' $run)
        printf 'VCHOST %s > OUT\%s.LOG
' "$arguments" "$tag" >> "$drive/RUN.BAT"
        printf 'if errorlevel 1 echo 1 > OUT\%s.E1
' "$tag" >> "$drive/RUN.BAT"
        printf 'if errorlevel 2 echo 2 > OUT\%s.E2
' "$tag" >> "$drive/RUN.BAT"
        printf '%s|%s|%s|%s\n' "$tag" "$code" "$arguments" "$expected" >> "$work/runs"
    done < "$cases/cases.txt"
    run_dosbox "$run command lines"
    while IFS='|' read -r tag code arguments expected; do
        expected=$(trim "$expected")
        local got log=$drive/OUT/$tag.LOG
        got=$(exit_code "$tag")
        if [ "$got" != "$code" ]; then
            echo "VCHOST $arguments: exit code $got, expected $code; it printed:"
            sed 's/\r$//; s/^/  /' "$log"
            status=1
        elif [ -z "$expected" ] && [ "$code" = 0 ] && [ -s "$log" ]; then
            echo "VCHOST $arguments: a clean run printed:"
            sed 's/\r$//; s/^/  /' "$log"
            status=1
        elif [ -n "$expected" ] && ! tr -d '\r' < "$log" | grep -qF -- "$expected"; then
            echo "VCHOST $arguments: expected '$expected' in what it printed:"
            sed 's/\r$//; s/^/  /' "$log"
            status=1
        else
            echo "VCHOST $arguments: exit code $code${expected:+, $expected}"
        fi
    done < "$work/runs"
    return $status
}

case $mode in
    sessions) run_sessions "$@" ;;
    errors) run_errors "$@" ;;
    vga) run_vga "$@" ;;
    *) usage ;;
esac
