#!/usr/bin/env bash
# The Debian package as its ecosystem judges it: built from BUILD_DIR into a
# temporary folder, it must pass lintian with no error and no warning, carry
# a bill of materials that matches its files (inside and beside it), a
# machine-readable copyright file, a changelog, manual pages and AppStream
# metadata of its version, metadata that appstreamcli accepts and a desktop
# entry that desktop-file-validate accepts.
# Usage: tests/package/check-deb.sh BUILD_DIR
# Exits 77 (skipped) where the machine lacks the checkers.
set -euo pipefail
build="$1"
here="$(cd "$(dirname "$0")" && pwd)"
for tool in lintian appstreamcli desktop-file-validate dpkg-deb npm; do
    command -v "$tool" >/dev/null || { echo "no $tool here (scripts/setup.sh installs it)"; exit 77; }
done
work="$(mktemp -d "${TMPDIR:-/tmp}/carrowick-deb.XXXXXX")"
trap 'rm -rf "$work"' EXIT
failed=0
problem() {
    echo "FAILED: $*"
    failed=1
}

cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work/out" >"$work/cpack.log" 2>&1 || {
    cat "$work/cpack.log"
    exit 1
}
deb="$(ls "$work"/out/*.deb)"
echo "built $(basename "$deb")"

lintian --fail-on error,warning --tag-display-limit 0 "$deb" 2>&1 | grep -v 'running with root privileges' \
    | tee "$work/lintian.txt" || true
if grep -q '^[EW]: ' "$work/lintian.txt"; then problem "lintian reports errors or warnings"; fi

root="$work/root"
dpkg-deb -x "$deb" "$root"
doc="$root/usr/share/doc/carrowick"
schemas="$(bash "$here/cyclonedx-schema.sh" "$build/_deps/cyclonedx-schema")"
python3 "$here/check_sbom.py" "$doc/carrowick.cdx.json" "$root" "$schemas" || problem "the bill of materials"
cmp -s "$doc/carrowick.cdx.json" "$deb.cdx.json" || problem "the bill of materials beside the package differs"

head -n1 "$doc/copyright" | grep -qx 'Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' ||
    problem "the copyright file is not in Debian's machine-readable format"
for named in "SQLite 3" "SQLite3 Multiple Ciphers" "May you do good and not evil" "Permission is hereby granted" \
             "has not chosen a licence"; do
    grep -qF "$named" "$doc/copyright" || problem "the copyright file does not name '$named'"
done

# What carries the version by hand names the package's (CMake's) version.
version="$(dpkg-deb -f "$deb" Version)"
[ "$(zcat "$doc/changelog.gz" | sed -n '1s/^carrowick (\([^)]*\)).*/\1/p')" = "$version" ] ||
    problem "the changelog's latest entry is not version $version"
for page in "$root"/usr/share/man/man1/*.1.gz; do
    zcat "$page" | grep -q "^\.TH .*\"Carrowick $version\"" || problem "$(basename "$page") is not of version $version"
done
grep -q "<release version=\"$version\"" "$root"/usr/share/metainfo/*.metainfo.xml ||
    problem "the AppStream metadata names no release $version"

for metainfo in "$root"/usr/share/metainfo/*.metainfo.xml; do
    appstreamcli validate --no-net "$metainfo" || problem "appstreamcli rejects $(basename "$metainfo")"
done
desktop-file-validate "$root/usr/share/applications/carrowick.desktop" || problem "desktop-file-validate"

[ "$failed" -eq 0 ] || exit 1
echo "the Debian package is lintian clean, its bill of materials, copyright file and desktop metadata are valid"
