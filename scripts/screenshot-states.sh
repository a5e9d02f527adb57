#!/usr/bin/env bash
# Regenerates the documentation's pictures of the window in states a picture
# of the idle window does not show, on a virtual X display (Xvfb, 1280 x 800)
# with a window manager:
#   docs/window-opening.png   a run on a large plain export in its opening
#                             steps (the status line under the start button)
#   docs/window-refusal.png   the box that refuses the target's own database
#                             picked as the source
#   docs/window-scaled-2x.png the window at twice the scale, its frame on the
#                             screen
#   docs/picker-scaled-2x.png the file picker at twice the scale, fitted
# Usage: scripts/screenshot-states.sh [OPENING_DELAY]   (seconds after the
# start before the opening picture, default 0.4; builds first)
set -euo pipefail
cd "$(dirname "$0")/.."
delay=${1:-0.4}
bash scripts/build.sh
bin="$PWD/build/bin"
# frame_of, add_history_rows
source scripts/window-helpers.sh
work=$(mktemp -d)
pids=()
cleanup() {
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    rm -rf "$work"
}
trap cleanup EXIT

Xvfb -displayfd 3 -screen 0 1280x800x24 -dpi 96 -nolisten tcp 3>"$work/display" 2>/dev/null &
pids+=($!)
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
export DISPLAY=":$(sed -n 1p "$work/display")"
openbox --startup "touch $work/wm-ready" >/dev/null 2>&1 &
pids+=($!)
for _ in $(seq 100); do [ -e "$work/wm-ready" ] && break; sleep 0.1; done

"$bin/carrowick-make-sample" "$work/sample" >/dev/null
source_file="$work/sample/gsp_export.gdb"
target="$work/sample/database"
# About 300 MB of history, so that the opening steps last a moment.
add_history_rows "$source_file" 3500000
mkdir -p "$work/backups" docs

grab() { QT_QPA_PLATFORM=xcb "$bin/carrowick-grab-screen" "$@" 2>/dev/null; }
windows() { xdotool search --onlyvisible --pid "$app" 2>/dev/null || true; }
wait_windows() { for _ in $(seq 100); do [ "$(windows | wc -l)" -eq "$1" ] && return 0; sleep 0.1; done; return 1; }
start() {
    HOME="$work" QT_QPA_PLATFORM=xcb "$bin/carrowick" >/dev/null 2>&1 &
    app=$!
    pids+=("$app")
    wait_windows 1
    main=$(windows | head -n1)
    sleep 0.5
}
# click X Y: the main window at (X, Y) in dialog units (383 x 186).
click() {
    local WIDTH HEIGHT
    eval "$(xdotool getwindowgeometry --shell "$main" | grep -E '^(WIDTH|HEIGHT)=')"
    xdotool windowactivate --sync "$main" mousemove --window "$main" $(($1 * WIDTH / 383)) $(($2 * HEIGHT / 186)) click 1
}
pick() {
    wait_windows 2
    sleep 0.3
    xdotool type --delay 20 "$1"
    xdotool key Return
    wait_windows 1
}

start
# The refusal: the target's own configuration database as the source.
click 351 50
pick "$target/kvx2020_main.db3"
click 351 97
pick "$target"
click 184 140
wait_windows 2
sleep 0.5
grab docs/window-refusal.png $(frame_of "$main")
xdotool key Return
wait_windows 1

# A run on the large export, with a backup, in its opening steps.
click 351 50
pick "$source_file"
click 184 140
wait_windows 2
sleep 0.3
xdotool key Return
pick "$work/backups"
sleep "$delay"
grab docs/window-opening.png $(frame_of "$main")
for _ in $(seq 600); do [ "$(windows | wc -l)" -eq 2 ] && break; sleep 0.1; done
xdotool key Return
wait_windows 1
xdotool windowactivate --sync "$main" key Escape
wait "$app" || true

# Twice the scale: the whole screen, with the window, then with the picker.
export QT_SCALE_FACTOR=2
start
sleep 0.5
grab docs/window-scaled-2x.png
click 351 50
wait_windows 2
sleep 0.8
grab docs/picker-scaled-2x.png
xdotool key Escape
wait_windows 1
xdotool windowactivate --sync "$main" key Escape
wait "$app" || true
echo "Wrote docs/window-opening.png docs/window-refusal.png docs/window-scaled-2x.png docs/picker-scaled-2x.png"
