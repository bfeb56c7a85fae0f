#!/usr/bin/env bash
# The real program in a real window: our own Xvfb, keys and clicks from xdotool, a screenshot.
# Usage: window_test.sh RESVIEW_BINARY EXAMPLE.res [DROPPED.res DROP_TOOL]   (exit 77: skipped)
# The drop is left out without a drop tool (xdnd_drop, built with the window backend).
set -u
binary=$1
example=$2
dropFile=${3:-}
dropTool=${4:-}
skip() { echo "SKIPPED: $*"; exit 77; }
fail() { echo "FAILED: $*"; exit 1; }

for tool in Xvfb xdotool import convert; do
    command -v "$tool" >/dev/null || skip "$tool is not installed"
done
work=$(mktemp -d)
trap 'kill $app $xvfb 2>/dev/null; wait 2>/dev/null; rm -rf "$work"' EXIT
app=""
exec 3>"$work/displayfd"
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
exec 3>&-
for _ in $(seq 100); do [ -s "$work/displayfd" ] && break; sleep 0.1; done
[ -s "$work/displayfd" ] || skip "Xvfb did not start"
export DISPLAY=":$(head -n1 "$work/displayfd")"
# keep SDL away from the session bus and the GL drivers: neither exists here
export DBUS_SESSION_BUS_ADDRESS=disabled: SDL_RENDER_DRIVER=software SDL_AUDIODRIVER=dummy

cp "$example" "$work/example.res"
# LeakSanitizer's thread tracer can crash on the thread-local storage of the display
# libraries SDL loads ("Tracer caught signal 11"); every headless test checks leaks instead
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"
(cd "$work" && exec "$binary" example.res) >"$work/out.txt" 2>&1 &
app=$!
window=$(timeout 20 xdotool search --sync --onlyvisible --name '^resview' 2>/dev/null | head -n1)
[ -n "$window" ] || fail "no resview window appeared: $(cat "$work/out.txt")"
# the window opens before the file is read; the title names the file once it is loaded
for _ in $(seq 100); do
    title=$(xdotool getwindowname "$window")
    [[ $title == *example.res* ]] && break
    sleep 0.1
done
[[ $title == *example.res* ]] || fail "window title '$title' does not name the file"
eval "$(xdotool getwindowgeometry --shell "$window")"  # WIDTH HEIGHT
# device pixel -> window pixel (the picture fills the window at a whole scale)
at() { echo $(($1 * WIDTH / 640)) $(($2 * HEIGHT / 480)); }

# the structure area of the window (device pixels 2..477), without the panel and pointer
area="$((476 * WIDTH / 640))x$((476 * HEIGHT / 480))+$((X + 2 * WIDTH / 640))+$((Y + 2 * HEIGHT / 480))"
shot() { import -window root -crop "$area" "$work/$1.png" || fail "no screenshot"; }

# Runs the command until it succeeds, for up to $1 tenths of a second.
waitFor() {
    local tries=$1
    shift
    for _ in $(seq "$tries"); do "$@" && return 0; sleep 0.1; done
    return 1
}
litPixels() { convert "$work/$1.png" -threshold 10% -format '%[fx:mean*w*h]' info:; }
litWidth() { convert "$work/$1.png" -threshold 10% -trim -format '%w' info:; }
changed() { compare -metric AE "$work/$1.png" "$work/$2.png" null: 2>&1 | cut -d' ' -f1; }
# the picture drawn and no longer changing: two shots in a row alike
steady() {
    shot "$1"
    sleep 0.2
    shot steady_check
    [ "$(changed "$1" steady_check)" = 0 ]
}
drawn() { steady "$1" && [ "$(litPixels "$1" | cut -d. -f1)" -gt 200 ]; }
# a new shot named $1 that differs from $2 in more than 100 pixels, and has settled
differsFrom() { steady "$1" && [ "$(changed "$2" "$1" | cut -d. -f1)" -gt 100 ]; }

waitFor 100 drawn before || fail "the structure was not drawn ($(litPixels before) lit pixels)"
xdotool windowfocus --sync "$window" 2>/dev/null || true
for key in Right Right Up Up Prior plus plus; do xdotool key "$key"; sleep 0.1; done
waitFor 100 differsFrom after before || fail "the view keys did not change the picture"
lit=$(litPixels after)
diff=$(changed before after)

# the real pointer is held in the main menu's panel (device x 482..639): a move far to the
# left ends at the panel's edge
panelLeft=$((480 * WIDTH / 640))
pointerInPanel() {
    xdotool mousemove --window "$window" 5 $((HEIGHT / 2))
    eval "$(xdotool getmouselocation --shell | sed 's/^/mouse/')"  # mouseX mouseY
    relX=$((mouseX - X))
    [ "$relX" -ge "$panelLeft" ] && [ "$relX" -lt "$WIDTH" ]
}
waitFor 50 pointerInPanel ||
    fail "the pointer left the panel: window x $relX, the panel starts at $panelLeft"

# the lit width of the structure area: a wheel notch up scales the picture up
waitFor 50 steady wheel0 || fail "the picture does not settle"
wider() { steady wheel1 && [ "$(litWidth wheel1)" -gt "$(litWidth wheel0)" ]; }
xdotool click 4
waitFor 100 wider || fail "a wheel notch did not scale up ($(litWidth wheel0) -> $(litWidth wheel1))"

# a drag with the middle button turns the picture
xdotool mousedown 2
for _ in 1 2 3 4 5 6; do xdotool mousemove_relative -- -15 10; sleep 0.05; done
xdotool mouseup 2
waitFor 100 differsFrom dragged wheel1 || fail "the middle drag did not turn the picture"
turned=$(changed wheel1 dragged)

# a file dropped on the window opens: the title names it once it is loaded
dropped="none"
if [ -n "$dropTool" ]; then
    cp "$dropFile" "$work/dropped file.res"
    "$dropTool" "$window" "$work/dropped file.res" || fail "the window did not take the drop"
    titled() { [[ $(xdotool getwindowname "$window") == *"dropped file.res"* ]]; }
    waitFor 100 titled || fail "the dropped file did not open: '$(xdotool getwindowname "$window")'"
    waitFor 100 differsFrom opened dragged || fail "the dropped structure was not drawn"
    dropped="opened"
fi

# F11 with no window manager (none runs on this server): the window itself covers the screen
# with the picture centred at a whole scale, and a second F11 gives the window back
geometry() { xdotool getwindowgeometry --shell "$window" | grep -E '^(X|Y|WIDTH|HEIGHT)=' | tr '\n' ' '; }
windowed=$(geometry)
xdotool key F11
covers() { [[ $(geometry) == *"WIDTH=1280 HEIGHT=1024"* ]]; }
waitFor 50 covers || fail "F11 did not cover the screen: $(geometry)"
full() {
    import -window root "$work/full.png" || return 1
    # the 2x picture: 1280 x 960 from row 32, the panel's frame at its right edge
    [ "$(convert "$work/full.png" -crop 1280x32+0+0 -threshold 10% -format '%[fx:mean*w*h]' info: | cut -d. -f1)" -eq 0 ] &&
        [ "$(convert "$work/full.png" -crop 1280x960+0+32 -threshold 10% -format '%[fx:mean*w*h]' info: | cut -d. -f1)" -gt 2000 ]
}
waitFor 50 full || fail "the full-screen picture is not centred at 2x"
xdotool key F11
back() { [ "$(geometry)" = "$windowed" ]; }
waitFor 50 back || fail "a second F11 did not give the window back: $(geometry), was $windowed"
fullScreen="works"

# QUIT with the real pointer: world (879, 985) is device pixel (562, 7); a loaded machine may
# need a second click before the program has seen the first
for attempt in 1 2 3; do
    xdotool mousemove --window "$window" $(at 562 7)
    sleep 0.5
    xdotool mousedown 1
    sleep 0.2
    xdotool mouseup 1
    for _ in $(seq 100); do kill -0 "$app" 2>/dev/null || break; sleep 0.1; done
    kill -0 "$app" 2>/dev/null || break
done
kill -0 "$app" 2>/dev/null && fail "resview did not quit"
wait "$app"
status=$?
app=""
[ "$status" -eq 0 ] || fail "exit status $status: $(cat "$work/out.txt")"
[ ! -e "$work/DISPLAY.TMP" ] || fail "DISPLAY.TMP left behind"
echo "window test passed ($lit lit pixels, $diff changed, pointer held at x $relX, drag $turned," \
    "drop $dropped, full screen $fullScreen)"
