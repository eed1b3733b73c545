#!/usr/bin/env bash
# Runs the DOS folder (build/dos/) in DOSBox for a person to watch: the demo by default.
#
#   scripts/dosbox.sh                 VCHOST /DEMO on the default configuration
#   scripts/dosbox.sh V480C.RES       VCHOST /DEMO V480C.RES
#   scripts/dosbox.sh -- ARGS...      VCHOST ARGS..., e.g. -- /CONFIG V200.RES /DUMP OUT my.txt
#                                     or -- /? (a file named here is copied to C: under its
#                                     own name)
#
# DOSBox shows a window where there is a display (DISPLAY or WAYLAND_DISPLAY set). Without
# one it runs headless: the demo then waits for a key nobody can press, so DOSBox is stopped
# after VGACELL_DOSBOX_SECONDS (default 10). Headless, it says what ran and what VCHOST said,
# and a session or the demo is played with /DUMP (DUMP\ unless the line names a folder), from
# which `vgacell show` draws dosbox-output/screen.png. DOSBox has no bank register:
# configurations of up to 480 lines only (V200, V350C, V350M, V480C, V480M).
# The folder is copied to a temporary drive C:, so the build's copy stays as it was; files
# VCHOST writes there are copied to ./dosbox-output/. BUILD names another build folder.
# Exit code: VCHOST's (0 when the demo was stopped waiting for its key), or 1 when DOSBox
# could not run it.
set -euo pipefail
# shellcheck source=dos/ci/dosbox-machine.sh
. "$(dirname "$0")/../dos/ci/dosbox-machine.sh"
build=${BUILD:-$(dirname "$0")/../build}
dist=$build/dos
if ! command -v dosbox > /dev/null; then
    echo "dosbox.sh: DOSBox is not installed (scripts/install-deps.sh installs it)" >&2
    exit 1
fi
for file in "$dist/VCHOST.EXE" "$build/vgacell"; do
    if [ ! -f "$file" ]; then
        echo "dosbox.sh: $file is missing: build first (cmake --build)" >&2
        exit 1
    fi
done

work=$(mktemp -d "${TMPDIR:-/tmp}/vgacell-dosbox.XXXXXX")
trap 'rm -rf "$work"' EXIT
mkdir "$work/c"
cp -r "$dist"/. "$work/c/"

arguments=()
if [ $# -eq 0 ]; then
    arguments=(/DEMO)
elif [ "$1" = "--" ]; then
    shift
    for argument in "$@"; do
        if [ -f "$argument" ]; then
            cp "$argument" "$work/c/"
            argument=$(basename "$argument")
        fi
        arguments+=("$argument")
    done
else
    arguments=(/DEMO "$1")
fi
# The line goes into DOSBox's start-up batch: nothing there may start another command.
for argument in "${arguments[@]}"; do
    if [[ ! "$argument" =~ ^[A-Za-z0-9./\\:_?-]+$ ]]; then
        echo "dosbox.sh: '$argument': a DOS argument holds letters, digits and . / \\ : _ ? -" >&2
        exit 2
    fi
done
headless=1
[ -z "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ] || headless=0

# What the screen will show: a session or the demo (not /VGA, not the usage), on which
# configuration, dumped where.
shows_screen=1
config=V350C.RES
dump=""
for ((i = 0; i < ${#arguments[@]}; ++i)); do
    upper=${arguments[$i]^^}
    next=${arguments[$((i + 1))]:-}
    case "$upper" in
        /VGA | "/?" | /HELP) shows_screen=0 ;;
        /CONFIG) config=${next^^} ;;
        /DUMP) dump=${next^^} ;;
        *.RES) config=$upper ;;
    esac
done
if [ $headless -eq 1 ] && [ $shows_screen -eq 1 ] && [ -z "$dump" ]; then
    dump=DUMP
    arguments=(/DUMP DUMP "${arguments[@]}")
fi
command_line="VCHOST ${arguments[*]}"

# Headless, nobody sees DOS's screen: VCHOST's messages go to a file, shown at the end. Its
# exit code N leaves the lines 1 to N in VCHOST.COD (IF ERRORLEVEL N holds for N and above,
# and >> adds nothing where it does not).
redirect=""
[ $headless -eq 0 ] || redirect=" > VCHOST.LOG"
{
    printf '%s\r\n' "$command_line$redirect"
    for code in $(seq 1 255); do printf 'if errorlevel %d echo %d >> VCHOST.COD\r\n' "$code" "$code"; done
} > "$work/c/DOSBOXSH.BAT"
{
    dosbox_conf "$work/c"
    printf '%s\n' 'call DOSBOXSH.BAT' exit
} > "$work/dosbox.conf"
touch "$work/c/.start"

run=(dosbox -conf "$work/dosbox.conf" -noconsole)
stopped=0
if [ $headless -eq 0 ]; then
    echo "dosbox.sh: $command_line in a DOSBox window (press a key to end the demo)"
    HOME=$work "${run[@]}" > "$work/dosbox.log" 2>&1 || true
else
    seconds=${VGACELL_DOSBOX_SECONDS:-10}
    echo "dosbox.sh: no display: running $command_line headless (a demo waits for a key: DOSBox is stopped after $seconds s)"
    HOME=$work SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy timeout "$seconds" "${run[@]}" \
        > "$work/dosbox.log" 2>&1 || stopped=$?
fi
if [ -s "$work/c/VCHOST.LOG" ]; then
    echo "VCHOST said:"
    sed 's/\r$//; s/^/  /' "$work/c/VCHOST.LOG"
fi
if [ -f "$work/c/VCHOST.COD" ]; then
    status=$(wc -l < "$work/c/VCHOST.COD")
    echo "dosbox.sh: VCHOST ended with exit code $status"
elif [ "$stopped" -eq 124 ]; then
    status=0
    echo "dosbox.sh: DOSBox was stopped after $seconds s, VCHOST still running (waiting for a key)"
else
    status=1
    echo "dosbox.sh: DOSBox did not run VCHOST to its end:" >&2
    tail -5 "$work/dosbox.log" >&2
fi
rm -f "$work/c/VCHOST.LOG" "$work/c/VCHOST.COD" "$work/c/DOSBOXSH.BAT"

written=$(find "$work/c" -newer "$work/c/.start" -type f | sed "s|$work/c/||")
if [ -n "$written" ]; then
    echo "VCHOST wrote (kept in ./dosbox-output/):"
    mkdir -p dosbox-output
    while read -r file; do
        echo "  $file"
        mkdir -p "dosbox-output/$(dirname "$file")"
        cp "$work/c/$file" "dosbox-output/$file"
    done <<< "$written"
fi

# The picture, drawn by the command line from the dump as `vgacell run --png` draws the screen.
planes=$work/c/${dump//\\//}/PLANES.BIN
if [ -n "$dump" ] && [ -f "$planes" ] && [ -f "$work/c/$config" ]; then
    if "$build/vgacell" show "$planes" "${planes%PLANES.BIN}CELLS.BIN" --config "$work/c/$config" \
        --png dosbox-output/screen.png; then
        echo "dosbox.sh: the screen as $config showed it: dosbox-output/screen.png (from ${dump}\\PLANES.BIN)"
    else
        status=1
    fi
fi
exit "$status"
