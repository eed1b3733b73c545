# shellcheck shell=bash
# VCHOST's ways out on an adapter, shared by run-dosbox.sh and boot/ci/run-emulator.sh: the
# reading of a case table (CODE | ARGUMENTS | EXPECTED a line, # for a comment) and the check
# of what a run did against its line.

trim() {
    local text=$1
    text=${text#"${text%%[![:space:]]*}"}
    printf '%s' "${text%"${text##*[![:space:]]}"}"
}

# The cases of FILE as "CODE|ARGUMENTS|EXPECTED" lines, code and arguments trimmed, without
# comments and blank lines. A comment "#only RUNNER: WHY" keeps the case after it to that
# runner (dosbox, qemu, bochs): given another RUNNER, the case is left out with WHY on stderr.
# Without RUNNER every case is read.
read_cases() { # FILE [RUNNER]
    local code arguments expected only="" why=""
    while IFS='|' read -r code arguments expected; do
        code=$(trim "$code")
        if [[ $code =~ ^#only[[:space:]]+([a-z]+):[[:space:]]*(.*)$ ]]; then
            only=${BASH_REMATCH[1]} why=${BASH_REMATCH[2]}
            continue
        fi
        if [ -z "$code" ] || [ "${code:0:1}" = "#" ]; then continue; fi
        arguments=$(trim "$arguments")
        if [ -n "$only" ] && [ -n "${2:-}" ] && [ "$only" != "$2" ]; then
            echo "VCHOST $arguments: skipped on $2: $why" >&2
        else
            printf '%s|%s|%s\n' "$code" "$arguments" "$expected"
        fi
        only="" why=""
    done < "$1"
}

# One case against the run: its exit code, and EXPECTED in what it printed (LOG); a clean run
# with nothing expected prints nothing.
check_case() { # ARGUMENTS CODE EXPECTED GOT LOG
    local expected
    expected=$(trim "$3")
    if [ "$4" != "$2" ]; then
        echo "VCHOST $1: exit code $4, expected $2; it printed:"
        sed 's/\r$//; s/^/  /' "$5" 2> /dev/null || true
    elif [ -z "$expected" ] && [ "$2" = 0 ] && [ -s "$5" ]; then
        echo "VCHOST $1: a clean run printed:"
        sed 's/\r$//; s/^/  /' "$5"
    elif [ -n "$expected" ] && ! tr -d '\r' < "$5" | grep -qF -- "$expected"; then
        echo "VCHOST $1: expected '$expected' in what it printed:"
        sed 's/\r$//; s/^/  /' "$5"
    else
        echo "VCHOST $1: exit code $2${expected:+, $expected}"
        return 0
    fi
    return 1
}
