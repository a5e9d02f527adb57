#!/usr/bin/env bash
# The Windows packages as a site's IT meets them: the zip's bill of
# materials, licences and hand-opened files. Run by scripts/test-windows.sh
# after both builds; prints one line per step and exits 1 on the first
# failure.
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
