#!/usr/bin/env bash
# Runs the DOS folder (build/dos/) in DOSBox for a person to watch: the demo by default.
#
#   scripts/dosbox.sh                 VCHOST /DEMO on the default configuration
#   scripts/dosbox.sh V480C.RES       VCHOST /DEMO V480C.RES
#   scripts/dosbox.sh -- ARGS...      VCHOST ARGS..., e.g. -- /CONFIG V200.RES /DUMP OUT my.txt
#                                     (a file named here is copied to C: under its own name)
#
# DOSBox shows a window where there is a display (DISPLAY or WAYLAND_DISPLAY set). Without
# one it runs headless: the demo then waits for a key nobody can press, so DOSBox is stopped
# after VGACELL_DOSBOX_SECONDS (default 10). DOSBox has no bank register: configurations of
# up to 480 lines only (V200, V350C, V350M, V480C, V480M).
# The folder is copied to a temporary drive C:, so the build's copy stays as it was; files
# VCHOST writes there are copied to ./dosbox-output/. BUILD names another build folder.
set -euo pipefail
# shellcheck source=dos/ci/dosbox-machine.sh
. "$(dirname "$0")/../dos/ci/dosbox-machine.sh"
dist=${BUILD:-$(dirname "$0")/../build}/dos
if ! command -v dosbox > /dev/null; then
    echo "dosbox.sh: DOSBox is not installed (scripts/install-deps.sh installs it)" >&2
    exit 1
fi
if [ ! -f "$dist/VCHOST.EXE" ]; then
    echo "dosbox.sh: $dist/VCHOST.EXE is missing: build first (cmake --build)" >&2
    exit 1
fi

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
    if [[ ! "$argument" =~ ^[A-Za-z0-9./\\:_-]+$ ]]; then
        echo "dosbox.sh: '$argument': a DOS argument holds letters, digits and . / \\ : _ -" >&2
        exit 2
    fi
done
command_line="VCHOST ${arguments[*]}"
headless=1
[ -z "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ] || headless=0
# Headless, nobody sees DOS's screen: VCHOST's messages go to a file, shown at the end.
redirect=""
[ $headless -eq 0 ] || redirect=" > VCHOST.LOG"
touch "$work/c/.start"
{
    dosbox_conf "$work/c"
    printf '%s\n' "$command_line$redirect" 'if errorlevel 1 echo failed > VCHOST.ERR' exit
} > "$work/dosbox.conf"

run=(dosbox -conf "$work/dosbox.conf" -noconsole)
if [ $headless -eq 0 ]; then
    echo "dosbox.sh: $command_line in a DOSBox window (press a key to end the demo)"
    HOME=$work "${run[@]}" > "$work/dosbox.log" 2>&1 || true
else
    seconds=${VGACELL_DOSBOX_SECONDS:-10}
    echo "dosbox.sh: no display: running $command_line headless (a demo waits for a key: DOSBox is stopped after $seconds s)"
    HOME=$work SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy timeout "$seconds" "${run[@]}" \
        > "$work/dosbox.log" 2>&1 || true
fi
if [ -s "$work/c/VCHOST.LOG" ]; then
    echo "VCHOST said:"
    sed 's/\r$//; s/^/  /' "$work/c/VCHOST.LOG"
fi
status=0
[ ! -s "$work/c/VCHOST.ERR" ] || { echo "dosbox.sh: VCHOST ended with an error"; status=1; }
rm -f "$work/c/VCHOST.LOG" "$work/c/VCHOST.ERR"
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
exit $status
