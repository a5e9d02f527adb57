#!/usr/bin/env bash
# Builds the Windows zip and installer (scripts/build-windows.sh) and runs
# the test programs under Wine, then migrates the bundled sample with the
# zip's carrowick-migrate.exe and checks that its output and databases match
# the Linux build's byte for byte and that --verify finds nothing different
# in either; then checks both packages
# (tests/package/windows-packages.sh: their bills of materials and licences,
# and the installer installed, run, upgraded and removed under Wine).
# Environment: CARROWICK_JOBS (parallel jobs).
set -euo pipefail
cd "$(dirname "$0")/.."
jobs="${CARROWICK_JOBS:-$(nproc)}"
bash scripts/build-windows.sh

# Wine prefixes of the build folder's own, made once: one for the tests
# without a display (Qt's offscreen platform) and one for the window tests.
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="
unset DISPLAY WAYLAND_DISPLAY
console_prefix="$PWD/build-windows/wine"
window_prefix="$PWD/build-windows/wine-window"
prepare_prefix() {
    [ -f "$1/.carrowick-ready" ] && return
    rm -rf "$1"
    WINEPREFIX="$1" wineboot --init </dev/null >/dev/null 2>&1
    # A crash ends the program at once instead of waiting in Wine's debugger.
    WINEPREFIX="$1" wine reg delete 'HKLM\Software\Microsoft\Windows NT\CurrentVersion\AeDebug' /v Debugger /f \
        </dev/null >/dev/null 2>&1 || true
    WINEPREFIX="$1" wineserver --wait
    touch "$1/.carrowick-ready"
}
prepare_prefix "$console_prefix"
prepare_prefix "$window_prefix"
end_wine() {
    WINEPREFIX="$console_prefix" wineserver --kill >/dev/null 2>&1 || true
    WINEPREFIX="$window_prefix" wineserver --kill >/dev/null 2>&1 || true
}
trap end_wine EXIT
export WINEPREFIX="$console_prefix"

# One server for the whole run, and Wine's own services (which the first
# program of a prefix starts and which inherit its standard streams) started
# here with none of our pipes: otherwise they keep the output pipe of
# whichever test came first open, and CTest waits for it until the time-out.
# A server left running by an interrupted earlier run is ended first: a second
# persistent server for the same prefix refuses to start.
start_wine='{ wineserver --kill || true; wineserver --wait || true; } >/dev/null 2>&1; wineserver --persistent </dev/null >/dev/null 2>&1; wine cmd /c exit </dev/null >/dev/null 2>&1'
eval "$start_wine"
# Now and then a program under Wine ends at once, before its first line, with
# nothing said; such a test is run once more, and a real failure fails again.
ctest --preset windows -j "$jobs" -LE window --repeat until-pass:2

# The window tests on Qt's Windows platform, on a virtual display where the
# prefix's services start too; one at a time, as they share its focus.
WINEPREFIX="$window_prefix" xvfb-run -a -s "-screen 0 1280x1024x24 -dpi 96" \
    bash -c "$start_wine; ctest --preset windows -j 1 -L window --repeat until-pass:2"

# The read-only file once more as an ordinary user, in a prefix of that
# user's own: Wine keeps a file's read-only attribute as its POSIX mode,
# which root passes, so run as root the case is skipped. (A folder's access
# list Wine keeps without applying it for anyone: that case needs Windows.)
if [ "$(id -u)" = 0 ] && command -v setpriv >/dev/null; then
    user_dir="$(mktemp -d "${TMPDIR:-/tmp}/carrowick-user.XXXXXX")"
    qt_bin="$(sed -n 's/^CMAKE_PREFIX_PATH:UNINITIALIZED=//p' build-windows/CMakeCache.txt)/bin"
    cp build-windows/bin/test_open_database.exe "$qt_bin/Qt6Core.dll" "$user_dir/"
    for dll in libstdc++-6.dll libgcc_s_seh-1.dll libwinpthread-1.dll; do
        cp "$(x86_64-w64-mingw32-g++-posix -print-file-name="$dll")" "$user_dir/"
    done
    chmod 755 "$user_dir"
    chown -R 65534:65534 "$user_dir"
    user_status=0
    (cd "$user_dir" && setpriv --reuid=65534 --regid=65534 --clear-groups env -i PATH="$PATH" HOME="$user_dir" \
        WINEPREFIX="$user_dir/prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" QT_QPA_PLATFORM=offscreen \
        timeout 300 wine test_open_database.exe --gtest_filter=OpenDatabaseTest.RefusesReadOnlyPlainFile \
        </dev/null >"$user_dir/out.txt" 2>&1) || user_status=$?
    WINEPREFIX="$user_dir/prefix" setpriv --reuid=65534 --regid=65534 --clear-groups env HOME="$user_dir" \
        wineserver --kill >/dev/null 2>&1 || true
    if [ "$user_status" -ne 0 ] || ! grep -q '^\[  PASSED  \] 1 test' "$user_dir/out.txt" ||
        grep -q SKIPPED "$user_dir/out.txt"; then
        cat "$user_dir/out.txt"
        echo "The read-only file as an ordinary user under Wine: FAILED"
        rm -rf "$user_dir"
        exit 1
    fi
    rm -rf "$user_dir"
    echo "The read-only file as an ordinary user under Wine: passed"
fi

# The sample, migrated by the zip's program and by the Linux build's.
bash scripts/build.sh >/dev/null
version="$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' build-windows/CMakeCache.txt)"
work="$(mktemp -d "${TMPDIR:-/tmp}/carrowick-windows.XXXXXX")"
trap 'rm -rf "$work"; end_wine' EXIT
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
# The check of what each build migrated, by the Windows build: nothing differs.
for side in linux windows; do
    vstatus=0
    (cd "$work/$side" && timeout 600 wine "$work/zip/carrowick-$version-win64/carrowick-migrate.exe" --verify \
        --source gsp_export.gdb --target database --config config.ini >verify.txt 2>&1) || vstatus=$?
    [ "$vstatus" = 0 ] || { echo "--verify of the $side side under Wine: exit status $vstatus"; cat "$work/$side/verify.txt"; failed=1; }
done
if [ "$failed" -ne 0 ]; then
    echo "Sample migration under Wine: FAILED"
    exit 1
fi
echo "Sample migration under Wine: carrowick-migrate.exe from the zip matches the Linux build (exit status $wstatus) and verifies it"

# The zip and the installer as a site's IT meets them.
bash tests/package/windows-packages.sh
