#!/usr/bin/env bash
# Builds the Windows zip (scripts/build-windows.sh) and runs the test programs
# under Wine, then migrates the bundled sample with the zip's
# carrowick-migrate.exe and checks that its output and databases match the
# Linux build's byte for byte.
# Environment: CARROWICK_JOBS (parallel jobs).
set -euo pipefail
cd "$(dirname "$0")/.."
jobs="${CARROWICK_JOBS:-$(nproc)}"
bash scripts/build-windows.sh

# One Wine prefix per build folder, made once; no display is needed (the
# tests use Qt's offscreen platform) and none may be used.
export WINEPREFIX="$PWD/build-windows/wine"
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="
unset DISPLAY WAYLAND_DISPLAY
if [ ! -f "$WINEPREFIX/.carrowick-ready" ]; then
    rm -rf "$WINEPREFIX"
    wineboot --init </dev/null >/dev/null 2>&1
    # A crash ends the program at once instead of waiting in Wine's debugger.
    wine reg delete 'HKLM\Software\Microsoft\Windows NT\CurrentVersion\AeDebug' /v Debugger /f </dev/null >/dev/null 2>&1 || true
    wineserver --wait
    touch "$WINEPREFIX/.carrowick-ready"
fi
# One server for the whole run, and Wine's own services (which the first
# program of a prefix starts and which inherit its standard streams) started
# here with none of our pipes: otherwise they keep the output pipe of
# whichever test came first open, and CTest waits for it until the time-out.
# All of it is ended on exit, whatever happens.
trap 'wineserver --kill >/dev/null 2>&1 || true' EXIT
wineserver --persistent </dev/null >/dev/null 2>&1
wine cmd /c exit </dev/null >/dev/null 2>&1

ctest --preset windows -j "$jobs"

# The sample, migrated by the zip's program and by the Linux build's.
bash scripts/build.sh >/dev/null
version="$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' build-windows/CMakeCache.txt)"
work="$(mktemp -d "${TMPDIR:-/tmp}/carrowick-windows.XXXXXX")"
trap 'rm -rf "$work"; wineserver --kill >/dev/null 2>&1 || true' EXIT
unzip -q "build-windows/carrowick-$version-win64.zip" -d "$work/zip"
for side in linux windows; do
    mkdir -p "$work/$side"
    build/bin/carrowick-make-sample "$work/$side" >/dev/null
done
status=0
(cd "$work/linux" && "$OLDPWD/build/bin/carrowick-migrate" --source gsp_export.gdb --target database --config config.ini \
    --log-dir log >out.txt 2>err.txt) || status=$?
wstatus=0
(cd "$work/windows" && timeout 600 wine "$work/zip/carrowick-$version-win64/carrowick-migrate.exe" \
    --source gsp_export.gdb --target database --config config.ini --log-dir log >out.txt 2>err.txt) || wstatus=$?
failed=0
[ "$status" = "$wstatus" ] || { echo "exit status: Linux $status, Windows $wstatus"; failed=1; }
for stream in out.txt err.txt; do
    cmp -s "$work/linux/$stream" "$work/windows/$stream" || { echo "the two builds' $stream differ"; failed=1; }
done
# The databases' contents, as the Linux build reads them.
for side in linux windows; do
    build/bin/carrowick-make-sample --summary "$work/$side" >"$work/$side.summary"
done
cmp -s "$work/linux.summary" "$work/windows.summary" || { echo "the migrated databases differ"; failed=1; }
if [ "$failed" -ne 0 ]; then
    echo "Sample migration under Wine: FAILED"
    exit 1
fi
echo "Sample migration under Wine: carrowick-migrate.exe from the zip matches the Linux build (exit status $wstatus)"
