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
#       VCHOST's ways out (CASE_DIR/cases.txt, and hostile.txt with the files of fixtures.sh):
#       each command line's exit code and message.
#
# One DOSBox start plays a whole mode's runs from one batch file. DOSBox has no bank register,
# so its planes are 64 KB each, and the driver's bank-1 accesses land in bank 0: the colour
# cache's three 32-byte tables (bytes 96-127 of lines 1021-1023 on the bench) overwrite bytes
# 96-127 of lines 509-511 there. Those 96 bytes a plane are left out; everything else of
# bank 0 must be equal byte for byte (dos/ci/bankless-compare.sh). Exit 0: equal; 1: a
# difference or a failed run; 77: DOSBox is not installed (CTest reports the test as skipped).
set -euo pipefail
# shellcheck source=dos/ci/dosbox-machine.sh
. "$(dirname "$0")/dosbox-machine.sh"
# shellcheck source=dos/ci/bankless-compare.sh
. "$(dirname "$0")/bankless-compare.sh"
# shellcheck source=dos/ci/adapter-runs.sh
. "$(dirname "$0")/adapter-runs.sh"
# shellcheck source=dos/ci/error-cases.sh
. "$(dirname "$0")/error-cases.sh"
adapter=DOSBox
flip_offset=${VGACELL_DOSBOX_FLIP:-}

DOSBOX=${DOSBOX:-dosbox}
DOSBOX_TIMEOUT=${DOSBOX_TIMEOUT:-300}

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

# The demo waits for a key before its last close. KEY.COM puts Enter in the BIOS keyboard
# buffer first (mov ah,5; mov cx,1C0Dh; int 16h; mov ax,4C00h; int 21h), so the demo
# draws, dumps and ends at once.
KEY_COM='\xB4\x05\xB9\x0D\x1C\xCD\x16\xB8\x00\x4C\xCD\x21'

run_sessions() { # [--sessions DIR]... [--demo DEMO_SESSION] NAME.RES...
    local res session run=0 status=0 tag out dest
    read_session_list "$@"
    for session in "${!hosts[@]}"; do
        dest=$drive/${doses[$session]//\\//}
        mkdir -p "$(dirname "$dest")"
        cp "${hosts[$session]}" "$dest"
    done
    [ -z "$demo" ] || printf '%b' "$KEY_COM" > "$drive/KEY.COM"
    : > "$drive/RUN.BAT"
    : > "$work/runs"
    for res in "${configs[@]}"; do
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
    bench_sessions "$(nproc 2> /dev/null || echo 2)" < "$work/runs" &
    local bench_pid=$!
    # (DOSBox creates a redirected file even when the if is false: failed runs write "failed".)
    run_dosbox "$run sessions"
    wait $bench_pid || fail "the bench's runs failed"
    while read -r tag res session; do
        local name
        name=$(session_name "$session" "$res")
        out=$drive/OUT/$tag
        if [ -s "$drive/OUT/$tag.ERR" ] || [ ! -d "$out" ]; then
            echo "$name: VCHOST failed:"
            cat "$drive/OUT/$tag.LOG" 2> /dev/null || true
            status=1
            continue
        fi
        compare_session "$name" "$out" "$work/bench/$tag" || status=1
    done < "$work/runs"
    return $status
}

run_vga() { # SEED:COUNT...
    local seed count status=0 tag
    write_streams "$drive" "$@"
    : > "$drive/RUN.BAT"
    while read -r tag seed count; do
        mkdir -p "$drive/OUT/$tag"
        printf 'VCHOST /VGA %s.TXT OUT\\%s > OUT\\%s.LOG\r\n' "$tag" "$tag" "$tag" \
            >> "$drive/RUN.BAT"
        printf 'if errorlevel 1 echo failed > OUT\\%s.ERR\r\n' "$tag" >> "$drive/RUN.BAT"
    done < "$work/runs"
    run_dosbox "$# operation streams"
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
        plant_flip "$planes"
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

run_errors() { # CASE_DIR
    local cases=$1 code arguments expected run=0 status=0 tag
    mkdir -p "$drive/SESS" "$drive/EMPTY"
    cp "$cases/../sessions/text.txt" "$drive/SESS/TEXT.TXT"
    cp "$cases/bad.txt" "$drive/SESS/BAD.TXT"
    "$cases/fixtures.sh" "$drive"
    : > "$drive/RUN.BAT"
    # The fixtures' small disk, to fill.
    [ ! -f "$work/full.img" ] ||
        printf 'IMGMOUNT D %s -t floppy\r\n' "$work/full.img" >> "$drive/RUN.BAT"
    : > "$work/runs"
    while IFS='|' read -r code arguments expected; do
        run=$((run + 1))
        tag=$(printf 'E%03d' $run)
        {
            printf 'VCHOST %s > OUT\\%s.LOG\r\n' "$arguments" "$tag"
            printf 'if errorlevel 1 echo 1 > OUT\\%s.E1\r\n' "$tag"
            printf 'if errorlevel 2 echo 2 > OUT\\%s.E2\r\n' "$tag"
        } >> "$drive/RUN.BAT"
        printf '%s|%s|%s|%s\n' "$tag" "$code" "$arguments" "$expected" >> "$work/runs"
    done < <(cat "$cases/cases.txt" "$cases/hostile.txt" | read_cases /dev/stdin)
    run_dosbox "$run command lines"
    while IFS='|' read -r tag code arguments expected; do
        check_case "$arguments" "$code" "$expected" "$(exit_code "$tag")" \
            "$drive/OUT/$tag.LOG" || status=1
    done < "$work/runs"
    return $status
}

case $mode in
    sessions) run_sessions "$@" ;;
    errors) run_errors "$@" ;;
    vga) run_vga "$@" ;;
    *) usage ;;
esac
