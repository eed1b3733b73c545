#!/usr/bin/env bash
# Runs the DOS folder's HELLO.EXE in DOSBox, headless, on each case of the table below: its
# exit code and the line it prints.
#
#   run-dosbox.sh BUILD
#
# Exit 0: every case as expected; 1: a difference; 77: DOSBox is not installed (CTest
# reports the test as skipped).
set -euo pipefail
# shellcheck source=dos/ci/dosbox-machine.sh
. "$(dirname "$0")/../../dos/ci/dosbox-machine.sh"

# Command line | exit code | what the output holds.
CASES=(
    "HELLO /NOWAIT|0|HELLO: 80 x 25 cells; the rectangle drew with result 0 and shows colour 4"
    "HELLO /nowait V480C.RES|0|HELLO: 80 x 30 cells; the rectangle drew with result 0 and shows colour 4"
    "HELLO /NOWAIT V200.RES|0|HELLO: 80 x 25 cells; the rectangle drew with result 0 and shows colour 4"
    "HELLO /NOWAIT NONE.RES|1|HELLO: cannot read the configuration"
    "HELLO /NOWAIT FONTLESS.RES|1|HELLO: the driver did not open, status 1"
    "HELLO /WAIT|2|usage: HELLO [/NOWAIT] [CONFIG.RES]"
)

[ $# -eq 1 ] || { sed -n '3,8p' "$0" | sed 's/^# \{0,1\}//' >&2; exit 2; }
dist=$(cd "$1" && pwd)/dos
if ! command -v dosbox > /dev/null; then
    echo "run-dosbox: skipped: dosbox is not installed (scripts/install-deps.sh installs it)"
    exit 77
fi
[ -f "$dist/HELLO.EXE" ] || { echo "run-dosbox: $dist/HELLO.EXE is missing: build first" >&2; exit 1; }

work=$(mktemp -d "${TMPDIR:-/tmp}/vgacell-hello.XXXXXX")
trap 'rm -rf "$work"' EXIT
cp -r "$dist" "$work/c"
# A configuration whose font is not there: the open fails with status 1.
cp "$work/c/V350C.RES" "$work/c/FONTLESS.RES"
sed -i 's/TERM8X14\.FNT/NOFONT00.FNT/' "$work/c/FONTLESS.RES"
{
    dosbox_conf "$work/c"
    for i in "${!CASES[@]}"; do
        IFS='|' read -r command _ _ <<< "${CASES[$i]}"
        # Redirection opens the file whether the IF holds or not; >> adds only where it does.
        printf '%s > OUT%d.TXT\n' "$command" "$i"
        for code in 1 2 3; do printf 'if errorlevel %d echo %d >> CODE%d.TXT\n' "$code" "$code" "$i"; done
    done
    echo exit
} > "$work/dosbox.conf"
HOME=$work SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy timeout 120 dosbox -conf "$work/dosbox.conf" \
    -noconsole > "$work/dosbox.log" 2>&1 || { tail -20 "$work/dosbox.log" >&2; exit 1; }

status=0
for i in "${!CASES[@]}"; do
    IFS='|' read -r command expected_code expected_text <<< "${CASES[$i]}"
    code=$(tail -1 "$work/c/CODE$i.TXT" 2> /dev/null | tr -d '\r ' || true)
    text=$(tr -d '\r' < "$work/c/OUT$i.TXT" 2> /dev/null || true)
    if [ "${code:-0}" != "$expected_code" ] || [[ "$text" != *"$expected_text"* ]]; then
        echo "FAIL $command: exit code ${code:-0} (expected $expected_code), said: $text"
        status=1
    else
        echo "ok   $command: $text"
    fi
done
exit $status
