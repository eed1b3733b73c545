#!/usr/bin/env bash
# Runs the DOS folder's VCHOST, unchanged, on the boot image under QEMU or Bochs, headless,
# and compares what it wrote with the bench, as dos/ci/run-dosbox.sh does for DOSBox.
#
#   run-emulator.sh EMULATOR boot BUILD MANIFEST OUT
#       one boot of a manifest (boot/tool/boot_disk.cpp): OUT/boot.img, OUT/data.img,
#       OUT/e9.txt (port 0xE9: the console and the loader's announcements), OUT/status (the
#       emulator's), OUT/files/ (C/ the files the runs wrote, console-N.txt, exit-codes.txt)
#       and, under QEMU, OUT/screens/run-N-K.png, taken at each key wait and as each CELLS.BIN
#       is closed (the screen the dump holds); EMULATOR_SCREEN_AT="wait NAME_END..." names
#       other points
#   run-emulator.sh EMULATOR sessions BUILD [--sessions DIR]... [--demo DEMO_SESSION] NAME.RES...
#       every session on every configuration against `vgacell run` (native and --image):
#       planes, cells, results, and the service log against --trace; with --demo also
#       VCHOST /DEMO on each; under QEMU also each run's last screendump against the
#       bench's picture (`vgacell run --png`) at 6 bits per DAC component
#   run-emulator.sh EMULATOR vga BUILD SEED:COUNT...
#       seeded operation streams through VCHOST /VGA against the bench's model with the
#       deviations the emulator's table (boot/ci/allow-EMULATOR.txt) lists, and no others:
#       every read and the planes (build/vgacell_vga_compare)
#   run-emulator.sh EMULATOR errors BUILD CASE_DIR
#       VCHOST's ways out (CASE_DIR/cases.txt, and hostile.txt with the files of fixtures.sh,
#       less its cases for DOSBox only): each command line's exit code and message
#
# EMULATOR is qemu or bochs. One boot plays one configuration's runs (in parallel across
# configurations); every boot is bounded by EMULATOR_TIMEOUT seconds (default 120). Neither
# emulator has the bank register, so the planes are compared as in DOSBox: bank 0 of 64 KB a
# plane, the colour cache's three tables left out (dos/ci/bankless-compare.sh). Exit 0:
# equal; 1: a difference or a failed run; 77: the emulator or nasm is not installed (CTest: skipped).
# VGACELL_EMULATOR_FLIP=OFFSET changes that byte of the first run's planes before comparing;
# VGACELL_EMULATOR_KEEP=1 keeps the work folder; VGACELL_EMULATOR_SCREENS=DIR (QEMU) keeps
# each session's last screen there as CONFIG-FOLDER-SESSION.png.
set -euo pipefail

EMULATOR_TIMEOUT=${EMULATOR_TIMEOUT:-120}
SLOT_KB=2048
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=dos/ci/bankless-compare.sh
. "$here/../../dos/ci/bankless-compare.sh"
# shellcheck source=dos/ci/adapter-runs.sh
. "$here/../../dos/ci/adapter-runs.sh"
# shellcheck source=dos/ci/error-cases.sh
. "$here/../../dos/ci/error-cases.sh"
flip_offset=${VGACELL_EMULATOR_FLIP:-}
bench_pictures=1

fail() {
    echo "run-emulator: $*" >&2
    exit 1
}

usage() {
    sed -n '3,/^set -euo pipefail/p' "$0" | sed '$d; s/^# \{0,1\}//' >&2
    exit 2
}

[ $# -ge 4 ] || usage
emulator=$1
adapter=$emulator
mode=$2
build=$(cd "$3" && pwd)
shift 3
case $emulator in
    qemu) program=${QEMU:-qemu-system-i386} ;;
    bochs) program=${BOCHS:-bochs} ;;
    *) usage ;;
esac
if ! command -v "$program" > /dev/null; then
    echo "run-emulator: skipped: $program is not installed (scripts/install-deps.sh installs it)"
    exit 77
fi
dist=$build/dos
vgacell=$build/vgacell
picture_compare=$build/vgacell_picture_compare
tool=$build/vgacell_boot_disk
mbr=$build/boot/mbr.bin
loader=$build/boot/loader.bin
if [ ! -f "$mbr" ]; then
    echo "run-emulator: skipped: no boot sector in $build/boot (nasm was not found at configure)"
    exit 77
fi
for file in "$dist/VCHOST.EXE" "$dist/VGACELL.DRV" "$vgacell" "$tool" "$loader" \
    "$picture_compare"; do
    [ -f "$file" ] || fail "$file is missing: build the tree first (cmake --build $build)"
done

work=$(mktemp -d "${TMPDIR:-/tmp}/vgacell-$emulator.XXXXXX")
if [ -z "${VGACELL_EMULATOR_KEEP:-}" ]; then
    trap 'rm -rf "$work"' EXIT
else
    echo "work folder: $work"
fi

# Cylinders of 16 heads and 63 sectors in a disk image (the tool pads to whole ones).
cylinders() { echo $(($(stat -c %s "$1") / (16 * 63 * 512))); }

# One boot of MANIFEST; see the usage above for what lands in OUT.
boot_run() { # MANIFEST OUT
    local manifest=$1 out=$2 status=0 runs
    mkdir -p "$out/screens"
    local screen_at=() point
    for point in ${EMULATOR_SCREEN_AT:-wait CELLS.BIN}; do screen_at+=(--screen-at "$point"); done
    runs=$(grep -c '^run ' "$manifest" || true)
    "$tool" image "$out/boot.img" "$mbr" "$loader" "$manifest" || return 1
    "$tool" data "$out/data.img" $((runs * 6 + 4 < 128 ? runs * 6 + 4 : 128)) $SLOT_KB || return 1
    case $emulator in
        qemu)
            python3 "$here/qemu_run.py" --qemu "$program" --image "$out/boot.img" \
                --data "$out/data.img" --debugcon "$out/e9.txt" --screens "$out/screens" \
                "${screen_at[@]}" --timeout "$EMULATOR_TIMEOUT" \
                > "$out/emulator.log" 2>&1 || status=$?
            ;;
        bochs)
            # Nothing presses a key for an announced wait here: it would wait out the timeout.
            if grep -Eq '^run [^ ]*(announce-waits|pause-after-outputs)' "$manifest"; then
                echo "$manifest: under bochs a run waits for no announced key; give it" \
                    "key-at-once instead" >&2
                return 1
            fi
            bochs_run "$out" || status=$?
            ;;
    esac
    echo "$status" > "$out/status"
    if [ "$status" -eq 124 ]; then
        echo "$manifest: $emulator did not finish within $EMULATOR_TIMEOUT s" >&2
        return 1
    fi
    "$tool" extract "$out/data.img" "$out/files" || return 1
}

# Bochs with its terminal display under script(1), which gives it the terminal it wants and
# keeps runs apart (the network displays bind a fixed port). Port 0xE9 goes to its output;
# the magic breakpoint the loader ends on drops into the debugger, which reads "quit" next.
bochs_run() { # OUT
    local out=$1 status=0
    cat > "$out/bochsrc" << BOCHSRC
megs: 16
romimage: file=${BOCHS_BIOS:-/usr/share/bochs/BIOS-bochs-latest}
vgaromimage: file=${BOCHS_VGA_BIOS:-/usr/share/vgabios/vgabios.bin}
ata0: enabled=1, ioaddr1=0x1f0, ioaddr2=0x3f0, irq=14
ata0-master: type=disk, path=$out/boot.img, mode=flat, cylinders=$(cylinders "$out/boot.img"), heads=16, spt=63
ata0-slave: type=disk, path=$out/data.img, mode=flat, cylinders=$(cylinders "$out/data.img"), heads=16, spt=63
boot: disk
display_library: term
port_e9_hack: enabled=1
magic_break: enabled=1
clock: sync=none
speaker: enabled=0
com1: enabled=0
mouse: enabled=0
log: $out/bochs.log
BOCHSRC
    printf 'c\nquit\n' > "$out/bochs.commands"
    TERM=${TERM:-xterm} timeout "$EMULATOR_TIMEOUT" script -qec \
        "$program -q -f $out/bochsrc -rc $out/bochs.commands" /dev/null \
        > "$out/emulator.log" 2>&1 < /dev/null || status=$?
    # The console as port 0xE9 carried it, out of the terminal's screen updates.
    tr -d '\r' < "$out/emulator.log" | grep -a '^@vcboot ' > "$out/e9.txt" || true
    [ "$status" -ne 124 ] || return 124
    grep -q '^@vcboot done' "$out/e9.txt" || { tail -5 "$out/bochs.log" >&2; return 1; }
}

# The exit code the loader recorded for run N of a boot, "none" when it never ended.
exit_code_of() { # OUT N
    awk -v n="$2" '$1 == n { print $2; found = 1 } END { if (!found) print "none" }' \
        "$1/files/exit-codes.txt" 2> /dev/null || echo none
}

# QEMU's last screendump of run NUMBER (the screen its dump holds) against the bench's picture
# at 6 bits per DAC component. Mode 0Fh (V350M) shows only plane 0 there: its BIOS sets colour
# plane enable 0x01. The first equal picture is compared again with one pixel changed, which
# must fail.
compare_screen() { # NAME SCREENS NUMBER NAME.RES BENCH_PNG
    local shot enable=()
    shot=$(printf '%s\n' "$2/run-$3-"*.png | sort -V | tail -1)
    if [ ! -f "$shot" ]; then
        echo "$1: QEMU took no screendump"
        return 1
    fi
    [ "$4" != V350M.RES ] || enable=(--plane-enable 0x01)
    "$picture_compare" "$shot" "$5" "${enable[@]}" | sed "s|^|$1: |" || return 1
    if [ ! -f "$work/planted" ]; then
        touch "$work/planted"
        if "$picture_compare" "$shot" "$5" "${enable[@]}" --plant 100 100 > /dev/null; then
            echo "$1: a screendump with one pixel changed passed the comparison"
            return 1
        fi
        echo "a changed pixel in a screendump fails the comparison"
    fi
}

# The DOS folder's files, for a manifest.
dist_files() {
    local file
    for file in "$dist"/*; do
        # The disk holds the folder's own files: not its subfolders (EXAMPLES\), not images.
        [ -f "$file" ] || continue
        case $file in *.IMG) continue ;; esac
        echo "file $(basename "$file") $file"
    done
}

# At a run's key wait the loader answers Enter at once (Bochs), or says so and QEMU's runner
# takes a screendump and presses Enter.
key_flags() {
    if [ "$emulator" = qemu ]; then
        echo announce-waits,pause-after-outputs
    else
        echo key-at-once
    fi
}

boot_one() { # MANIFEST OUT
    boot_run "$1" "$2" > "$2.log" 2>&1 || echo "failed" > "$2.failed"
}

run_sessions() { # [--sessions DIR]... [--demo DEMO_SESSION] NAME.RES...
    local session res run status=0 flags
    flags=$(key_flags)
    read_session_list "$@"
    mkdir -p "$work/bench" "$work/boots"
    : > "$work/runs"
    : > "$work/boot-list"
    for res in "${configs[@]}"; do
        local manifest=$work/boots/${res%.RES}.manifest
        {
            dist_files
            for session in "${!hosts[@]}"; do
                echo "file ${doses[$session]} ${hosts[$session]}"
            done
            echo "folder OUT"
            run=0
            for session in "${!hosts[@]}"; do
                run=$((run + 1))
                echo "run $flags VCHOST.EXE /CONFIG $res /DUMP OUT\\R$run ${doses[$session]}"
                echo "${res%.RES}-$run $res ${hosts[$session]} ${res%.RES} $run" >> "$work/runs"
            done
            if [ -n "$demo" ]; then
                run=$((run + 1))
                echo "run $flags VCHOST.EXE /DEMO $res /DUMP OUT\\R$run"
                echo "${res%.RES}-$run $res $demo ${res%.RES} $run" >> "$work/runs"
            fi
        } > "$manifest"
        echo "$manifest $work/boots/${res%.RES}" >> "$work/boot-list"
    done
    local started=$SECONDS jobs=${EMULATOR_JOBS:-4}
    (cut -d' ' -f1-3 "$work/runs" | bench_sessions "$jobs") &
    local bench_pid=$!
    (in_parallel "$jobs" boot_one < "$work/boot-list")
    echo "$emulator ran $(wc -l < "$work/runs") runs in $(wc -l < "$work/boot-list") boots" \
        "in $((SECONDS - started)) s"
    wait $bench_pid || fail "the bench's runs failed"
    local tag boot number
    while read -r tag res session boot number; do
        local bench=$work/bench/$tag out=$work/boots/$boot name code screen=()
        name=$(session_name "$session" "$res")
        if [ -f "$out.failed" ]; then
            echo "$name: the boot failed:"
            sed 's/^/  /' "$out.log"
            status=1
            continue
        fi
        code=$(exit_code_of "$out" "$number")
        local dump=$out/files/C/OUT/R$number
        if [ "$code" != 0 ] || [ ! -d "$dump" ]; then
            echo "$name: VCHOST exit code $code:"
            sed 's/^/  /' "$out/files/console-$number.txt" 2> /dev/null || true
            status=1
            continue
        fi
        if [ -n "${VGACELL_EMULATOR_SCREENS:-}" ]; then
            local last
            last=$(find "$out/screens" -name "run-$number-*.png" | sort -V | tail -1)
            [ -z "$last" ] || cp "$last" "$VGACELL_EMULATOR_SCREENS/${res%.RES}-$(basename \
                "$(dirname "$session")")-$(basename "$session" .txt).png"
        fi
        [ "$emulator" != qemu ] ||
            screen=(compare_screen "$name" "$out/screens" "$number" "$res" "$bench.png")
        compare_session "$name" "$dump" "$bench" "${screen[@]}" || status=1
    done < "$work/runs"
    return $status
}

run_vga() { # SEED:COUNT...
    local seed count status=0 tag
    local allow=$here/allow-$emulator.txt compare=$build/vgacell_vga_compare
    [ -x "$compare" ] || fail "$compare is missing: build the tree first"
    [ -f "$allow" ] || fail "$allow is missing"
    mkdir -p "$work/bench" "$work/boots"
    write_streams "$work/bench" "$@"
    : > "$work/boot-list"
    while read -r tag seed count; do
        # One boot a stream, so that the streams run side by side.
        {
            dist_files
            echo "file $tag.TXT $work/bench/$tag.TXT"
            echo "folder OUT"
            echo "run - VCHOST.EXE /VGA $tag.TXT OUT\\$tag"
        } > "$work/boots/$tag.manifest"
        echo "$work/boots/$tag.manifest $work/boots/$tag" >> "$work/boot-list"
    done < "$work/runs"
    local started=$SECONDS
    in_parallel "${EMULATOR_JOBS:-4}" boot_one < "$work/boot-list"
    echo "$emulator ran $# operation streams in $((SECONDS - started)) s"
    while read -r tag seed count; do
        local name="stream $seed ($count operations)" out=$work/boots/$tag equal=1 code
        code=$(exit_code_of "$out" 1)
        if [ -f "$out.failed" ] || [ "$code" != 0 ]; then
            echo "$name: VCHOST /VGA failed (exit code $code):"
            sed 's/^/  /' "$out.log" "$out/files/console-1.txt" 2> /dev/null || true
            status=1
            continue
        fi
        local planes=$out/files/C/OUT/$tag/PLANES.BIN plane at a b
        plant_flip "$planes"
        # The bench's model with the emulator's listed deviations: every read and plane byte.
        "$compare" "$work/bench/$tag.TXT" "$out/files/C/OUT/$tag/READS.TXT" "$allow" \
            --planes "$planes" | sed "s|^|$name: |" || equal=0
        if [ $equal -eq 1 ]; then echo "$name: equal"; else status=1; fi
    done < "$work/runs"
    return $status
}

run_errors() { # CASE_DIR
    local cases=$1 code arguments expected run=0 boots=0 status=0 drive=$work/drive name path
    # The drive run-dosbox.sh plays them on: the DOS folder, the two sessions, the fixtures.
    mkdir -p "$drive/SESS" "$work/boots"
    while read -r _ name path; do cp "$path" "$drive/$name"; done < <(dist_files)
    cp "$cases/../sessions/text.txt" "$drive/SESS/TEXT.TXT"
    cp "$cases/bad.txt" "$drive/SESS/BAD.TXT"
    "$cases/fixtures.sh" "$drive" > /dev/null || fail "$cases/fixtures.sh failed"
    local files=$work/files
    {
        while read -r name; do
            echo "file ${name//\//\\} $drive/$name"
        done < <(cd "$drive" && find . -type f | sed 's|^\./||' | sort)
        echo "folder EMPTY"
        echo "folder OUT"
    } > "$files"
    : > "$work/runs"
    : > "$work/boot-list"
    local per_boot=31 # the command lines a boot image holds
    while IFS='|' read -r code arguments expected; do
        if [ $((run % per_boot)) -eq 0 ]; then
            boots=$((boots + 1))
            cp "$files" "$work/boots/E$boots.manifest"
            echo "$work/boots/E$boots.manifest $work/boots/E$boots" >> "$work/boot-list"
        fi
        echo "run key-at-once VCHOST.EXE $arguments" >> "$work/boots/E$boots.manifest"
        run=$((run + 1))
        printf '%s|%s|%s|%s|%s\n' "E$boots" "$(((run - 1) % per_boot + 1))" "$code" "$arguments" \
            "$expected" >> "$work/runs"
    done < <(cat "$cases/cases.txt" "$cases/hostile.txt" | read_cases /dev/stdin "$emulator")
    local started=$SECONDS
    in_parallel "${EMULATOR_JOBS:-4}" boot_one < "$work/boot-list"
    echo "$emulator ran $run command lines in $boots boots in $((SECONDS - started)) s"
    local boot number out
    while IFS='|' read -r boot number code arguments expected; do
        out=$work/boots/$boot
        if [ -f "$out.failed" ]; then
            echo "VCHOST $arguments: the boot failed:"
            sed 's/^/  /' "$out.log"
            status=1
            continue
        fi
        check_case "$arguments" "$code" "$expected" "$(exit_code_of "$out" "$number")" \
            "$out/files/console-$number.txt" || status=1
    done < "$work/runs"
    return $status
}

case $mode in
    boot)
        [ $# -eq 2 ] || usage
        mkdir -p "$2"
        trap - EXIT
        rm -rf "$work"
        out=$(cd "$2" && pwd)
        boot_run "$1" "$out"
        echo "$emulator: status $(cat "$out/status"); exit codes (run code):" \
            "$(tr '\n' ' ' < "$out/files/exit-codes.txt"); outputs in $out/files"
        ;;
    sessions) run_sessions "$@" ;;
    errors) run_errors "$@" ;;
    vga) run_vga "$@" ;;
    *) usage ;;
esac
