#!/usr/bin/env bash
# Regenerates docs/main-window.png: starts the real program on a virtual X
# display (Xvfb) and lets it save a picture of its main window.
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
QT_QPA_PLATFORM=xcb xvfb-run -a -s "-screen 0 1280x800x24 -dpi 96" \
    "$program" --screenshot "$PWD/docs/main-window.png"
test -s docs/main-window.png
echo "Wrote docs/main-window.png"
