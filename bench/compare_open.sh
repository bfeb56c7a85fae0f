#!/usr/bin/env bash
# Whole-process timings of opening one generated structure file, resview against OpenBabel
# on the same file, with the ratios: what a user waits for from the command to the picture.
#   bench/compare_open.sh BUILD_DIR [ATOMS ...]     (default 10000 100000 300000)
# BUILD_DIR holds a Release build with the targets resview and make_structure. Each figure
# is the median of 5 runs: wall seconds, peak resident memory (MiB) and that memory per
# atom; a peer run longer than PEER_TIMEOUT seconds (default 120) shows as ">120". The peer
# is OpenBabel reading the file without bonds (-ab) and with bonds but no bond orders (-as);
# it is left out when obabel is not installed. CORES=0,1 runs everything under taskset on
# those cores.
set -euo pipefail
build=${1:?usage: compare_open.sh BUILD_DIR [ATOMS ...]}
shift
sizes=("$@")
((${#sizes[@]})) || sizes=(10000 100000 300000)
for tool in "$build/resview" "$build/bench/make_structure"; do
    [ -x "$tool" ] || { echo "compare_open.sh: no $tool; build resview and make_structure" >&2; exit 1; }
done
have_obabel=1
command -v obabel >/dev/null || { have_obabel=0; echo "(obabel not installed: no peer figures)"; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
printf 'quit-after 1\n' >"$work/open.script"  # load, first picture, then shut down

pin=()
[ -n "${CORES:-}" ] && pin=(taskset -c "$CORES")

# median wall time and peak memory of 5 runs of "$@", as "SECONDS MIB"
measure() {
    for _ in 1 2 3 4 5; do
        /usr/bin/time -f "%e %M" -o "$work/time" "${pin[@]}" "$@" >/dev/null 2>&1 || true
        tail -n 1 "$work/time"
    done | sort -n | sed -n 3p | awk '{printf "%.3f %.0f", $1, $2 / 1024}'
}

# the peer, each run cut at PEER_TIMEOUT seconds (default 120): ">T -" once one is cut
peer_timeout=${PEER_TIMEOUT:-120}
measure_peer() {
    local status=0
    timeout "$peer_timeout" "${pin[@]}" "$@" >/dev/null 2>&1 || status=$?
    if ((status == 124)); then
        printf '>%s -' "$peer_timeout"
    else
        measure "$@"
    fi
}

echo "machine: $(nproc) cores${CORES:+ (run on cores $CORES)}, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ //'), load $(cut -d' ' -f1-3 /proc/loadavg)"
printf '%-8s %-34s %9s %8s %7s %9s\n' atoms run seconds MiB B/atom "vs open"
for n in "${sizes[@]}"; do
    file="$work/grid$n.res"
    "$build/bench/make_structure" "$n" >"$file"
    read -r lines_s _ <<<"$(measure wc -l "$file")"
    read -r open_s open_m <<<"$(measure "$build/resview" --script "$work/open.script" "$file")"
    read -r report_s report_m <<<"$(measure "$build/resview" --report "$file")"
    perAtom() { [ -n "$1" ] && [ "$1" != - ] && awk -v m="$1" -v n="$n" 'BEGIN { printf "%.0f", m * 1048576 / n }'; }
    row() { printf '%-8s %-34s %9s %8s %7s %9s\n' "$n" "$1" "$2" "$3" "$(perAtom "$3")" "$4"; }
    ratio() { awk -v a="$1" -v b="$2" 'BEGIN { s = a ~ /^>/ ? ">" : ""; sub(/^>/, "", a)
        printf (b > 0 ? "%s%.1fx" : "-"), s, a / b }'; }
    row "line count (wc -l)" "$lines_s" "" "$(ratio "$lines_s" "$open_s")"
    row "resview open (script, picture)" "$open_s" "$open_m" "1.0x"
    row "resview --report" "$report_s" "$report_m" "$(ratio "$report_s" "$open_s")"
    if ((have_obabel)); then
        read -r ob_s ob_m <<<"$(measure_peer obabel -ires "$file" -ab -onul)"
        read -r obb_s obb_m <<<"$(measure_peer obabel -ires "$file" -as -onul)"
        row "obabel read (-ab)" "$ob_s" "$ob_m" "$(ratio "$ob_s" "$open_s")"
        row "obabel read + bonds (-as)" "$obb_s" "$obb_m" "$(ratio "$obb_s" "$open_s")"
    fi
done
