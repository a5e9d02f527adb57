#!/usr/bin/env bash
# The Windows packages as a site's IT meets them, under Wine: the zip's and
# the installer's bills of materials and hand-opened files, then the
# installer in a fresh Wine prefix: a silent install, the installed
# carrowick-migrate.exe on the bundled sample (output equal to the Linux
# build's, nothing written into Program Files), the same installer again, an
# upgrade to a newer version, and a silent uninstall that leaves nothing of
# the program but its run log. Run by scripts/test-windows.sh after both
# builds; prints one line per step and exits 1 on the first failure.
set -euo pipefail
cd "$(dirname "$0")/../.."
version="$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' build-windows/CMakeCache.txt)"
name="carrowick-$version-win64"
zip="build-windows/$name.zip"
msi="build-windows/$name.msi"
work="$(mktemp -d "${TMPDIR:-/tmp}/carrowick-packages.XXXXXX")"
export WINEPREFIX="$PWD/build-windows/wine-msi"
export WINEDEBUG=-all
# No Linux menu entries for the Start-menu entry: Wine's menu builder would
# write them into the real home.
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
unset DISPLAY WAYLAND_DISPLAY
cleanup() {
    wineserver --kill >/dev/null 2>&1 || true
    rm -rf "$work"
}
trap cleanup EXIT

fail() {
    echo "Windows packages: FAILED: $*"
    exit 1
}
pass() {
    echo "Windows packages: $*"
}

schemas="$(bash tests/package/cyclonedx-schema.sh build-windows/_deps/cyclonedx-schema)"
check_sbom() {
    python3 tests/package/check_sbom.py "$1" "$2" "$schemas" >"$work/sbom.txt" || {
        cat "$work/sbom.txt"
        fail "the bill of materials $1 does not match $2"
    }
}

# The zip: its bill of materials inside and beside it, and the files a user
# opens in Notepad with a byte-order mark and CR LF.
unzip -q "$zip" -d "$work/zip"
tree="$work/zip/$name"
check_sbom "$tree/carrowick.cdx.json" "$tree"
cmp -s "$tree/carrowick.cdx.json" "$zip.cdx.json" || fail "$zip.cdx.json differs from the zip's own"
for text in README.txt config.ini licenses/README.txt licenses/qt6-base/LGPL-3.txt; do
    file="$tree/$text"
    [ -s "$file" ] || fail "the zip has no $text"
    if grep -q $'[^\r]$' "$file"; then fail "$text has a line without CR LF"; fi
done
for text in README.txt licenses/README.txt; do
    [ "$(head -c3 "$tree/$text" | od -An -tx1 | tr -d ' ')" = efbbbf ] || fail "$text has no byte-order mark"
done
for licence in qt6-base/LGPL-3.txt qt6-base/GPL-3.txt qt6-base/build-windows-qt.sh gcc-runtime/copyright.txt \
               winpthreads/copyright.txt sqlite/dedication.txt sqlite3mc/LICENSE.txt; do
    [ -s "$tree/licenses/$licence" ] || fail "the zip has no licenses/$licence"
done
grep -q "apt-get source qt6-base=" "$tree/licenses/README.txt" || fail "licenses/README.txt does not say where Qt's source is"
pass "the zip's bill of materials, licences and texts are in order"

# A fresh prefix, and what it holds before the installer runs.
rm -rf "$WINEPREFIX"
wineboot --init </dev/null >/dev/null 2>&1
wineserver --wait
drive="$WINEPREFIX/drive_c"
installed="$drive/Program Files/Carrowick"
snapshot() {
    (cd "$drive" && find . -path ./windows -prune -o -print | grep -v '/Temp\(/\|$\)' | sort) >"$1"
}
snapshot "$work/before.txt"
product_code() {
    msiinfo export "$1" Property | sed -n 's/^ProductCode\t//p' | tr -d '\r'
}
registered() {
    wine reg query 'HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall' </dev/null 2>/dev/null | tr -d '\r' |
        grep -c -F "$1" || true
}
msiexec_run() {
    timeout 600 wine msiexec "$@" /qn </dev/null >/dev/null 2>&1
}
start_menu_entry() {
    find "$drive/ProgramData/Microsoft/Windows/Start Menu/Programs" \
         "$drive/users/$wine_user/AppData/Roaming/Microsoft/Windows/Start Menu/Programs" \
         -maxdepth 1 -name '数据迁移工具.lnk' 2>/dev/null | head -n1
}
wine_user="$(wine cmd /c echo %USERNAME% </dev/null 2>/dev/null | tr -d '\r')"

check_installed() {
    for file in carrowick.exe carrowick-migrate.exe defaults/config.ini Qt6Core.dll platforms/qwindows.dll \
                licenses/README.txt carrowick.cdx.json; do
        [ -f "$installed/$file" ] || fail "$1: no $file in Program Files\\Carrowick"
    done
    [ ! -e "$installed/config.ini" ] || fail "$1: config.ini beside the programs would make a portable copy"
    [ -n "$(start_menu_entry)" ] || fail "$1: no Start-menu entry 数据迁移工具"
    check_sbom "$installed/carrowick.cdx.json" "$installed"
}

msiexec_run /i "$msi" || fail "msiexec /i $msi /qn failed"
check_installed "install"
first_code="$(product_code "$msi")"
[ "$(registered "$first_code")" = 1 ] || fail "install: $first_code is not registered for uninstalling"
pass "installed silently into Program Files\\Carrowick with a Start-menu entry; its bill of materials matches"

# The installed program on the sample, with the shipped settings, beside the
# Linux build's run with the same settings.
for side in linux windows; do
    mkdir -p "$work/$side"
    build/bin/carrowick-make-sample "$work/$side" >/dev/null
    rm -f "$work/$side/config.ini"
done
snapshot "$work/installed.txt"
status=0
(cd "$work/linux" && "$OLDPWD/build/bin/carrowick-migrate" --source gsp_export.gdb --target database \
    --config "$OLDPWD/data/config.ini" --log-dir log >out.txt 2>err.txt) || status=$?
wstatus=0
(cd "$work/windows" && timeout 600 wine "$installed/carrowick-migrate.exe" --source gsp_export.gdb \
    --target database >out.txt 2>err.txt) || wstatus=$?
[ "$status" = "$wstatus" ] || fail "the installed program's exit status $wstatus, the Linux build's $status"
for stream in out.txt err.txt; do
    cmp -s "$work/linux/$stream" "$work/windows/$stream" || fail "the installed program's $stream differs from Linux"
done
for side in linux windows; do
    build/bin/carrowick-make-sample --summary "$work/$side" >"$work/$side.summary"
done
cmp -s "$work/linux.summary" "$work/windows.summary" || fail "the installed program's databases differ from Linux"
logs="$drive/users/$wine_user/AppData/Local/carrowick/log"
ls "$logs"/Carrowick_*.log >/dev/null 2>&1 || fail "no run log in %LOCALAPPDATA%\\carrowick\\log"
snapshot "$work/ran.txt"
wrote="$(comm -13 "$work/installed.txt" "$work/ran.txt" | grep -v "^./users/$wine_user/AppData/Local/carrowick" || true)"
[ -z "$wrote" ] || fail "the installed program wrote outside the user's data folder: $wrote"
pass "the installed carrowick-migrate.exe migrates the sample as the Linux build does (exit status $wstatus), logging into %LOCALAPPDATA%\\carrowick\\log"

# The same installer over itself, then a newer version over it.
msiexec_run /i "$msi" || fail "msiexec /i $msi /qn over itself failed"
check_installed "reinstall"
newer="$work/carrowick-9.9.9-win64.msi"
bash scripts/build-msi.sh build-windows/package/msi/Carrowick 9.9.9 "$newer"
msiexec_run /i "$newer" || fail "msiexec /i of version 9.9.9 failed"
check_installed "upgrade"
newer_code="$(product_code "$newer")"
[ "$(registered "$first_code")" = 0 ] || fail "upgrade: version $version is still registered beside 9.9.9"
[ "$(registered "$newer_code")" = 1 ] || fail "upgrade: version 9.9.9 is not registered"
pass "the installer runs over itself, and a newer one replaces it"

# Uninstalling leaves what the prefix had, the run log and its folder.
msiexec_run /x "$newer" || fail "msiexec /x /qn failed"
[ "$(registered "$newer_code")" = 0 ] || fail "uninstall: still registered"
[ -z "$(start_menu_entry)" ] || fail "uninstall: the Start-menu entry stays"
if wine reg query 'HKLM\Software\Carrowick' </dev/null >/dev/null 2>&1; then
    fail "uninstall: HKLM\\Software\\Carrowick stays"
fi
snapshot "$work/after.txt"
left="$(comm -13 "$work/before.txt" "$work/after.txt" | grep -v "^./users/$wine_user/AppData/Local/carrowick" || true)"
[ -z "$left" ] || fail "uninstall left: $left"
ls "$logs"/Carrowick_*.log >/dev/null 2>&1 || fail "uninstall removed the run log"
pass "uninstalled silently: nothing of the program stays, the run log does"
