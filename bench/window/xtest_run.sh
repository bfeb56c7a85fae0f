#!/usr/bin/env bash
# The real window timed from outside: its own Xvfb, a generated structure of ATOMS atoms, the
# headless open (median of 5) for comparison, then RUNS fresh processes of the program, each
# timed from exec to its first picture and over KEYS view keys sent through the server
# (labels on), with `resview --report` of the same file running over and over beside it.
# Usage: bench/window/xtest_run.sh BUILD_DIR [ATOMS [KEYS [RUNS]]]; CORES=0,1 pins all of it,
# LOAD=none leaves the report out.
set -eu
build=${1:?usage: xtest_run.sh BUILD_DIR [ATOMS [KEYS [RUNS]]]}
atoms=${2:-100000}
keys=${3:-50}
runs=${4:-3}
work=$(mktemp -d)
load=
trap 'kill $xvfb 2>/dev/null; [ -n "$load" ] && kill $load 2>/dev/null; rm -rf "$work"' EXIT
pin=()
[ -n "${CORES:-}" ] && pin=(taskset -c "$CORES")
exec 3>"$work/displayfd"
Xvfb -displayfd 3 -screen 0 "${SCREEN:-1920x1080x24}" -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
exec 3>&-
for _ in $(seq 100); do [ -s "$work/displayfd" ] && break; sleep 0.1; done
export DISPLAY=":$(head -n1 "$work/displayfd")"
export DBUS_SESSION_BUS_ADDRESS=disabled: SDL_RENDER_DRIVER=software SDL_AUDIODRIVER=dummy
file="$work/grid$atoms.res"
"$build/bench/make_structure" "$atoms" >"$file"
printf 'quit-after 1\n' >"$work/open.script"
echo "machine: $(nproc) cores${CORES:+ (run on cores $CORES)}, load $(cut -d' ' -f1-3 /proc/loadavg)"
for _ in 1 2 3 4 5; do
    /usr/bin/time -f %e -o "$work/t" "${pin[@]}" "$build/resview" --script "$work/open.script" "$file" >/dev/null 2>&1 || true
    tail -n 1 "$work/t"
done | sort -n | sed -n 3p | awk '{ printf "headless open (median of 5): %.0f ms\n", $1 * 1000 }'
if [ "${LOAD:-report}" = report ]; then
    (while :; do "${pin[@]}" "$build/resview" --report "$file" >/dev/null 2>&1 || true; done) &
    load=$!
fi
for _ in $(seq "$runs"); do
    "${pin[@]}" "$build/bench/resview_xtest_bench" "$build/resview" "$file" "$keys" labels
done
