#!/usr/bin/env bash
# Regenerates docs/main-window.png: starts the real program on a virtual X
# display (Xvfb) with a window manager and lets it save a picture of its main
# window in its frame.
# Usage: scripts/screenshot.sh [PROGRAM]   (default: build/bin/carrowick, built first)
set -euo pipefail
cd "$(dirname "$0")/.."

program=${1:-}
if [ -z "$program" ]; then
    bash scripts/build.sh
    program=build/bin/carrowick
fi

mkdir -p docs
rm -f docs/main-window.png
# openbox frames the window as a desktop does; it runs the command given with
# --startup once it manages the screen.
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cat >"$work/run.sh" <<EOF
openbox --startup "touch $work/wm-ready" >/dev/null 2>&1 &
for i in \$(seq 1 600); do [ -e "$work/wm-ready" ] && break; sleep 0.1; done
HOME="$work" QT_QPA_PLATFORM=xcb "$program" --screenshot "$PWD/docs/main-window.png"
EOF
xvfb-run -a -s "-screen 0 1280x800x24 -dpi 96" bash "$work/run.sh"
test -s docs/main-window.png
echo "Wrote docs/main-window.png"
