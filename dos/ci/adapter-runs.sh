# shellcheck shell=bash
# The runs of VCHOST on an adapter and on the bench, shared by run-dosbox.sh and
# boot/ci/run-emulator.sh: the session list, the bench's runs of each session, the
# comparison of a run's dump with them, and the operation streams. Source bankless-compare.sh first; the sourcing script
# also sets $build, $dist (the DOS folder: configurations, fonts, VGACELL.DRV), $vgacell, and
# $flip_offset (a byte to change in the first dump compared, or empty), and may set
# $bench_pictures=1 for a picture of each bench run ($bench.png).

# Reads [--sessions DIR]... [--demo DEMO_SESSION] NAME.RES... into the arrays hosts (each
# session's file here) and doses (its name on the DOS drive, SESS\Dn\NAME.TXT), demo and the
# array configs.
read_session_list() {
    local folder=0 session base
    hosts=()
    doses=()
    demo=""
    while [ "${1:-}" = --sessions ]; do
        folder=$((folder + 1))
        for session in "$2"/*.txt; do
            base=$(basename "$session" .txt)
            base=${base^^}
            [ ${#base} -le 8 ] || fail "$session: a DOS file name has at most 8 characters"
            hosts+=("$session")
            doses+=("SESS\\D$folder\\$base.TXT")
        done
        shift 2
    done
    if [ "${1:-}" = --demo ]; then
        demo=$2
        shift 2
    fi
    configs=("$@")
    local res
    for res in "${configs[@]}"; do
        [ -f "$dist/$res" ] || fail "$res is not in $dist"
    done
}

# How a run is named in messages: the session's folder and file, and the configuration.
session_name() { # SESSION NAME.RES
    echo "$(basename "$(dirname "$1")")/$(basename "$1") on $2"
}

# Runs FUNCTION on each line of its input (the line's words its arguments), LIMIT at a time.
in_parallel() { # LIMIT FUNCTION
    local line jobs=0
    while read -r line; do
        # shellcheck disable=SC2086
        "$2" $line &
        jobs=$((jobs + 1))
        if [ $jobs -ge "$1" ]; then
            wait -n || true
            jobs=$((jobs - 1))
        fi
    done
    wait
}

# A service log with its far pointers and file paths left out: where DOS and the bench put
# memory, and the folder a font is found in, differ; the calls, sizes and results may not.
service_form() {
    sed -E 's/\r$//; s/[0-9A-F]{4}:[0-9A-F]{4}/SEG:OFF/g; s/"[^"]*[\\/][^"]*"/"PATH"/g'
}

# One session on the native build (.n.*) and on the image (.i.*), and its service log from
# --trace, as $work/bench/TAG.*; a failure leaves TAG.failed.
bench_session() { # TAG NAME.RES SESSION
    local bench=$work/bench/$1 picture=()
    [ -z "${bench_pictures:-}" ] || picture=(--png "$bench.png")
    "$vgacell" run --config "$dist/$2" --font-dir "$dist" "$3" \
        --planes "$bench.n.planes" --cells "$bench.n.cells" "${picture[@]}" > "$bench.n.out" ||
        { echo "$3 on $2: vgacell run failed" | tee "$bench.failed" >&2; }
    "$vgacell" run --image "$dist/VGACELL.DRV" --config "$dist/$2" --font-dir "$dist" "$3" \
        --planes "$bench.i.planes" --cells "$bench.i.cells" > "$bench.i.out" ||
        { echo "$3 on $2: vgacell run --image failed" | tee "$bench.failed" >&2; }
    "$vgacell" run --config "$dist/$2" --font-dir "$dist" "$3" --trace > "$bench.trace" ||
        { echo "$3 on $2: vgacell run --trace failed" | tee "$bench.failed" >&2; }
    grep '^  Host' "$bench.trace" | sed 's/^  //' | service_form > "$bench.services" || true
    bankless_view "$bench.n.planes"
    bankless_view "$bench.i.planes"
}

# bench_session for each "TAG NAME.RES SESSION" line of the input, LIMIT at a time; fails
# when any of them did.
bench_sessions() { # LIMIT
    mkdir -p "$work/bench"
    in_parallel "$1" bench_session
    ! ls "$work"/bench/*.failed > /dev/null 2>&1
}

# Changes the byte $flip_offset names in FILE, the first time only: the run it lands in must
# then fail.
plant_flip() { # FILE
    [ -n "${flip_offset:-}" ] && [ ! -f "$work/flipped" ] || return 0
    flip_byte "$1" "$flip_offset"
    touch "$work/flipped"
}

# A run's dump (DUMP/PLANES.BIN, CELLS.BIN, RESULTS.TXT, SERVICES.TXT) against the bench's
# runs of it (BENCH.*, from bench_session): the planes, cells and results of both builds,
# then COMMAND (a further check, when given), then the services called. The first equal run
# also shows that a single changed byte would have been seen.
compare_session() { # NAME DUMP BENCH [COMMAND...]
    local name=$1 dump=$2 bench=$3 status=0 planes cells build_tag label
    planes=$(dos_file "$dump" PLANES.BIN)
    cells=$(dos_file "$dump" CELLS.BIN)
    plant_flip "$planes"
    shift 3
    for build_tag in n i; do
        label="$name, $([ $build_tag = n ] && echo native || echo image)"
        compare_planes "$label" "$planes" "$bench.$build_tag.planes" || status=1
        compare_files "$label" cells "$cells" "$bench.$build_tag.cells" || status=1
        compare_files "$label" results "$(dos_file "$dump" RESULTS.TXT)" "$bench.$build_tag.out" ||
            status=1
    done
    [ $# -eq 0 ] || "$@" || status=1
    service_form < "$(dos_file "$dump" SERVICES.TXT)" > "$bench.adapter-services"
    if ! cmp -s "$bench.adapter-services" "$bench.services"; then
        echo "$name: the host services called differ from run --trace (< $adapter, > bench):"
        diff "$bench.adapter-services" "$bench.services" | head -6
        status=1
    fi
    [ $status -eq 0 ] || return 1
    echo "$name: equal"
    if [ ! -f "$work/flip-checked" ]; then
        touch "$work/flip-checked"
        check_a_flipped_byte_fails "$name" "$planes" "$bench.n.planes" "$cells" "$bench.n.cells"
    fi
}

# A file an adapter wrote, whatever case the DOS side gave its name.
dos_file() { # FOLDER NAME
    local found
    found=$(find "$1" -maxdepth 1 -iname "$2" -print -quit 2> /dev/null || true)
    [ -n "$found" ] || found=$1/$2
    echo "$found"
}

# The streams SEED:COUNT... of vgacell_vga_stream as DIR/TAG.TXT (V001, V002, ...), and a
# line "TAG SEED COUNT" each in $work/runs.
write_streams() { # DIR SEED:COUNT...
    local folder=$1 stream=$build/vgacell_vga_stream pair run=0 tag
    [ -x "$stream" ] || fail "$stream is missing: build the tree first"
    shift
    : > "$work/runs"
    for pair in "$@"; do
        run=$((run + 1))
        tag=$(printf 'V%03d' $run)
        "$stream" "${pair%%:*}" "${pair#*:}" > "$folder/$tag.TXT"
        echo "$tag ${pair%%:*} ${pair#*:}" >> "$work/runs"
    done
}
