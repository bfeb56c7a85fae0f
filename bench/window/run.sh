#!/usr/bin/env bash
# Runs the window latency benchmark in its own Xvfb (1920 x 1080 unless SCREEN says).
# Usage: bench/window/run.sh BUILD_DIR [ATOMS [REPEATS [CASE]]]; CASE, a part of the case names,
# runs only those; SCREEN=2560x1440x24 for another size
set -eu
build=${1:?usage: run.sh BUILD_DIR [ATOMS [REPEATS]]}
shift
work=$(mktemp -d)
trap 'kill $xvfb 2>/dev/null; rm -rf "$work"' EXIT
exec 3>"$work/displayfd"
Xvfb -displayfd 3 -screen 0 "${SCREEN:-1920x1080x24}" -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
exec 3>&-
for _ in $(seq 100); do [ -s "$work/displayfd" ] && break; sleep 0.1; done
export DISPLAY=":$(head -n1 "$work/displayfd")"
export DBUS_SESSION_BUS_ADDRESS=disabled: SDL_RENDER_DRIVER=software SDL_AUDIODRIVER=dummy
"$build/bench/resview_window_bench" "$@"
