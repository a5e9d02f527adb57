#!/usr/bin/env bash
# Regenerates docs/main-window-windows.png: unpacks the Windows zip (built
# first with scripts/build-windows.sh unless it is there) and starts its
# carrowick.exe under Wine on a virtual X display (Xvfb), letting it save a
# picture of its main window.
set -euo pipefail
cd "$(dirname "$0")/.."
zip="$(ls build-windows/carrowick-*-win64.zip 2>/dev/null | head -n1 || true)"
if [ -z "$zip" ]; then
    bash scripts/build-windows.sh
    zip="$(ls build-windows/carrowick-*-win64.zip | head -n1)"
fi
work="$(mktemp -d "${TMPDIR:-/tmp}/carrowick-screenshot.XXXXXX")"
export WINEPREFIX="$work/wine" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
trap 'wineserver --kill >/dev/null 2>&1 || true; rm -rf "$work"' EXIT
unzip -q "$zip" -d "$work"
program="$(ls "$work"/carrowick-*-win64/carrowick.exe)"
mkdir -p docs
rm -f docs/main-window-windows.png
# Wine has no 宋体, and its GDI draws the fallback WenQuanYi Zen Hei from the
# font's coarse embedded bitmaps at dialog sizes; Qt's own FreeType engine
# draws the outlines, as Windows draws 宋体.
xvfb-run -a -s "-screen 0 1280x800x24 -dpi 96" \
    bash -c 'wineboot --init >/dev/null 2>&1; wine "$0" -platform windows:fontengine=freetype --screenshot "$1" </dev/null >/dev/null 2>&1' \
    "$program" "$PWD/docs/main-window-windows.png"
test -s docs/main-window-windows.png
echo "Wrote docs/main-window-windows.png"
