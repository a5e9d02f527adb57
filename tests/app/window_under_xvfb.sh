#!/usr/bin/env bash
# Drives the real desktop program on a virtual X display with a window manager,
# as a user does, keyboard and mouse:
# - the target's own kvx2020_main.db3 picked as the source is refused in a box
#   before anything is asked or opened; after each pick the focus moves on, so
#   Enter opens the next picker and then the backup question;
# - the backup question closed with Escape and with the window manager's close
#   command (Alt+F4) starts nothing (its title is blank and it carries the
#   program icon): the files stay byte for byte as they were and no box follows;
# - a backup folder that cannot be written is refused before the run, the
#   plain export left plain (where a read-only mount can be made);
# - a close request during a run shows a notice that is gone, and the window
#   back to its size, when the result box opens;
# - at twice the scale on 1280 x 800 the window and the file picker have their
#   frames on the screen.
#
# Usage: window_under_xvfb.sh CARROWICK MAKE_SAMPLE
# DEBUG_SHOT=FILE: a picture of the screen is saved there when a step fails.
# Every wait polls for what it waits for, with a generous time-out. Exit status
# 77: skipped (another copy of the program held the guard throughout).
set -euo pipefail

# The single-instance guard is one lock file in /tmp per user and machine, so
# any other copy of the program (a person's, another test run's) would refuse
# ours. Where mount namespaces are allowed, the test runs in one of its own and
# lays a private file over the lock file; everything else stays shared.
if [ -z "${CARROWICK_PRIVATE_GUARD:-}" ] && command -v unshare >/dev/null &&
    unshare --mount --propagation private true 2>/dev/null; then
    exec env CARROWICK_PRIVATE_GUARD=1 unshare --mount --propagation private bash "$0" "$@"
fi
guard_mount=
if [ -n "${CARROWICK_PRIVATE_GUARD:-}" ]; then
    # The lock file's name: the code units of the guard's name in hex, each
    # unit two bytes of this text read low byte first (the text's terminating
    # zero completes the last one), and the user id.
    ascii="0x39bcc6bc, 0x3598, 0x45e8, 0x83, 0x7b, 0x29, 0xf8, 0x86, 0x3, 0xdd, 0xdc"
    name=
    for ((i = 0; i < ${#ascii}; i += 2)); do
        printf -v unit '%02x%02x' "'${ascii:i+1:1}" "'${ascii:i:1}"
        name+=$unit
    done
    guard_mount="/tmp/$name-$(id -u)"
    (umask 077 && [ -e "$guard_mount" ] || : >"$guard_mount")
    private_guard=$(mktemp)
    mount --bind "$private_guard" "$guard_mount"
fi

program=$1
make_sample=$2
# frame_of, add_history_rows
source "$(dirname "$0")/../../scripts/window-helpers.sh"
for tool in Xvfb openbox xdotool xprop xwininfo sqlcipher sha256sum; do
    command -v "$tool" >/dev/null || { echo "FAIL: $tool is missing: run scripts/setup.sh" >&2; exit 1; }
done
work=$(mktemp -d)
pids=()
cleanup() {
    for pid in "${pids[@]}"; do
        kill "$pid" 2>/dev/null || true
    done
    [ -z "${read_only_mount:-}" ] || umount "$read_only_mount" 2>/dev/null || true
    rm -rf "$work"
    if [ -n "$guard_mount" ]; then
        umount "$guard_mount" 2>/dev/null || true
        rm -f "$private_guard"
    fi
}
trap cleanup EXIT

fail() {
    [ -z "${DEBUG_SHOT:-}" ] || QT_QPA_PLATFORM=xcb "$(dirname "$program")/carrowick-grab-screen" "$DEBUG_SHOT" 2>/dev/null
    echo "FAIL: $*" >&2
    exit 1
}

# poll SECONDS COMMAND...: runs COMMAND every tenth of a second until it
# succeeds; fails after SECONDS.
poll() {
    local seconds=$1
    shift
    local tries=$((seconds * 10))
    while ! "$@"; do
        tries=$((tries - 1))
        [ "$tries" -gt 0 ] || return 1
        sleep 0.1
    done
}

# Xvfb picks a free display itself and tells which.
Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
pids+=($!)
poll 60 test -s "$work/display" || fail "Xvfb did not start"
export DISPLAY=":$(sed -n 1p "$work/display")"

# openbox runs the start-up command once it manages the screen.
openbox --startup "touch $work/wm-ready" >"$work/openbox.log" 2>&1 &
pids+=($!)
poll 60 test -e "$work/wm-ready" || fail "openbox did not start"

"$make_sample" "$work/sample" >/dev/null
source_file="$work/sample/gsp_export.gdb"
target="$work/sample/database"
# History enough for the run to last a few seconds, long enough to ask it to
# close in the middle.
add_history_rows "$source_file" 2000000 || fail "cannot make the large export"
fingerprint() { sha256sum "$source_file" "$target"/* | sha256sum; }
before=$(fingerprint)

# The windows the program shows, newest last.
windows() { xdotool search --onlyvisible --pid "$app" 2>/dev/null || true; }
window_count_is() { [ "$(windows | wc -l)" -eq "$1" ]; }
focus_is() { [ "$(xdotool getwindowfocus 2>/dev/null)" = "$1" ]; }
# has_property NAME PATTERN: the dialog's property NAME matches PATTERN. The
# output is taken whole first: grep -q would stop reading early, and xprop,
# cut off in the middle of an icon, would fail the pipe.
has_property() {
    local value
    value=$(xprop -id "$dialog" "$1" 2>/dev/null) || return 1
    grep -q "$2" <<<"$value"
}

# Another copy of the program on this machine (another test) holds the guard:
# the new copy then says so in a box and ends. Try again until it is ours.
start_program() {
    local attempt
    for attempt in 1 2 3; do
        HOME="$work" QT_QPA_PLATFORM=xcb "$program" >"$work/program.log" 2>&1 &
        app=$!
        pids+=("$app")
        poll 60 window_count_is 1 || fail "no window appeared"
        main=$(windows | sed -n 1p)
        [ "$(xdotool getwindowname "$main")" = "数据迁移工具" ] && return 0
        xdotool windowactivate --sync "$main" key Return
        poll 60 sh -c "! kill -0 $app 2>/dev/null" || fail "the refused copy did not end"
    done
    echo "SKIPPED: another copy of the program kept the guard" >&2
    exit 77
}

# click_control X Y: clicks the main window at the point (X, Y) in dialog
# units; the window is 383 x 186 of them (the run's progress bar and status
# line below the start button), whatever the font makes of a unit.
click_control() {
    local WIDTH HEIGHT
    eval "$(xdotool getwindowgeometry --shell "$main" | grep -E '^(WIDTH|HEIGHT)=')"
    xdotool windowactivate --sync "$main"
    xdotool mousemove --window "$main" $(($1 * WIDTH / 383)) $(($2 * HEIGHT / 186)) click 1
}

# open_dialog X Y: clicks the button at (X, Y) and waits for the dialog it
# opens to take the focus; sets `dialog` to its window.
open_dialog() {
    click_control "$1" "$2"
    poll 60 window_count_is 2 || fail "no dialog opened at $1, $2"
    dialog=$(windows | tail -n1)
    poll 60 focus_is "$dialog" || xdotool windowactivate --sync "$dialog"
}

# type_into_dialog TEXT: types a path into the open dialog's name field and
# accepts it; waits until the dialog is gone.
type_into_dialog() {
    xdotool type --delay 30 "$1"
    xdotool key Return
    poll 60 window_count_is 1 || fail "the dialog stayed open after $1"
}

# key_opens_dialog KEY: presses KEY in the main window and waits for the
# dialog it opens to take the focus; sets `dialog` to its window.
key_opens_dialog() {
    xdotool windowactivate --sync "$main" key "$1"
    poll 60 window_count_is 2 || fail "no dialog opened with $1"
    dialog=$(windows | tail -n1)
    poll 60 focus_is "$dialog" || xdotool windowactivate --sync "$dialog"
}

# A refusal box: the program's name as its title; Enter closes it, and
# nothing follows it.
close_refusal() {
    [ "$(xdotool getwindowname "$dialog")" = "$(basename "$program")" ] ||
        fail "no refusal box $1 but: $(xdotool getwindowname "$dialog")"
    xdotool key Return
    poll 60 window_count_is 1 || fail "the refusal box stayed open"
    poll 60 focus_is "$main" || xdotool windowactivate --sync "$main"
    window_count_is 1 || fail "a window followed the refusal $1"
    [ "$(fingerprint)" = "$before" ] || fail "the files changed after the refusal $1"
}

# Enter answered the backup question with Yes: waits for the backup folder
# picker to take the focus; sets `dialog` to it.
backup_picker_shown() { [ "$(xdotool getwindowname "$(windows | tail -n1)")" = "选择备份文件夹" ]; }
wait_for_backup_picker() {
    poll 60 backup_picker_shown || fail "Yes opened no backup folder picker"
    dialog=$(windows | tail -n1)
    poll 60 focus_is "$dialog" || xdotool windowactivate --sync "$dialog"
}

# frame_on_screen WINDOW: its whole frame is on the 1280 x 800 screen.
frame_on_screen() {
    local x y w h
    read -r x y w h < <(frame_of "$1")
    [ "$x" -ge 0 ] && [ "$y" -ge 0 ] && [ $((x + w)) -le 1280 ] && [ $((y + h)) -le 800 ]
}
window_height() { xdotool getwindowgeometry --shell "$main" | sed -n 's/^HEIGHT=//p'; }

# The centres of the buttons "源文件", "目标路径" and "开始迁移".
start_program
height=$(window_height)
open_dialog 351 50
type_into_dialog "$target/kvx2020_main.db3"
# The focus went on to "目标路径", and after that pick to "开始迁移".
key_opens_dialog Return
[ "$(xdotool getwindowname "$dialog")" = "选择2021版本的database文件夹" ] ||
    fail "Enter after the source opened $(xdotool getwindowname "$dialog")"
type_into_dialog "$target"
key_opens_dialog Return
close_refusal "of the source"

open_dialog 351 50
type_into_dialog "$source_file"

for close in Escape alt+F4; do
    open_dialog 184 140
    [ "$(xdotool getwindowname "$dialog")" != "数据迁移工具" ] || fail "no question"
    # The question's caption is empty: the window manager gets a blank title,
    # not the program's name in its place, and the box has the program icon.
    # Qt may set the properties just after the window maps.
    poll 60 has_property _NET_WM_NAME '^_NET_WM_NAME(UTF8_STRING) = " "$' ||
        fail "the question's title is $(xprop -id "$dialog" _NET_WM_NAME)"
    poll 60 has_property _NET_WM_ICON '^_NET_WM_ICON(CARDINAL)' || fail "the question has no icon"
    xdotool key "$close"
    poll 60 window_count_is 1 || fail "the backup question stayed open after $close"
    # Nothing that a run shows may follow: the program is idle again when its
    # main window takes the focus back and no other window is shown.
    poll 60 focus_is "$main" || xdotool windowactivate --sync "$main"
    window_count_is 1 || fail "a window followed the closed question ($close)"
    [ "$(fingerprint)" = "$before" ] || fail "the files changed after $close: a run started"
done

# A backup folder that cannot be written: refused before the opens, which
# would have encrypted the plain export in place.
if [ -n "$guard_mount" ]; then
    mkdir "$work/locked"
    mount --bind "$work/locked" "$work/locked"
    mount -o remount,bind,ro "$work/locked"
    read_only_mount="$work/locked"
    open_dialog 184 140
    xdotool key Return
    wait_for_backup_picker
    picker=$dialog
    xdotool type --delay 30 "$work/locked"
    xdotool key Return
    # The box follows the picker at once.
    poll 60 sh -c "[ \"\$(xdotool search --onlyvisible --pid $app | tail -n1)\" != $picker ]" ||
        fail "the backup folder picker stayed open"
    poll 60 window_count_is 2 || fail "no box after the locked backup folder"
    dialog=$(windows | tail -n1)
    poll 60 focus_is "$dialog" || xdotool windowactivate --sync "$dialog"
    close_refusal "of the backup folder"
fi

# A run, with a close request in its middle: the notice that says it is under
# way grows the window, and is gone when the result box opens.
mkdir "$work/backups"
open_dialog 184 140
xdotool key Return
wait_for_backup_picker
type_into_dialog "$work/backups"
# Asked again until the notice shows: a key pressed while the picker was
# still letting go of the focus would be lost.
notice_shown() {
    [ "$(window_height)" -gt "$height" ] && return 0
    window_count_is 1 || fail "the run ended before the close request was seen"
    xdotool windowactivate --sync "$main" key Escape
    return 1
}
poll 60 notice_shown || fail "no notice for the close request during the run"
poll 300 window_count_is 2 || fail "no result box"
[ "$(window_height)" -eq "$height" ] || fail "the notice outlived the run"
[ "$(fingerprint)" != "$before" ] || fail "the run changed nothing"
xdotool windowactivate --sync "$(windows | tail -n1)" key Return
poll 60 window_count_is 1 || fail "the result box stayed open"

# The window closes at once: no run is under way to refuse it.
xdotool windowactivate --sync "$main"
xdotool key Escape
poll 60 sh -c "! kill -0 $app 2>/dev/null" || fail "the window did not close"
wait "$app" || fail "the program ended with status $?"
[ "$(find "$work/backups" -name 'KVX2020_*' | wc -l)" -eq 1 ] || fail "not one backup folder"

# Twice the scale on 1280 x 800: frames on the screen, the picker fits.
export QT_SCALE_FACTOR=2
start_program
poll 30 frame_on_screen "$main" || fail "the window's frame is off the screen: $(frame_of "$main")"
open_dialog 351 50
poll 30 frame_on_screen "$dialog" || fail "the file picker's frame is off the screen: $(frame_of "$dialog")"
xdotool key Escape
poll 60 window_count_is 1 || fail "the picker stayed open"
xdotool windowactivate --sync "$main" key Escape
poll 60 sh -c "! kill -0 $app 2>/dev/null" || fail "the window did not close"
echo "1 passed, 0 failed"
