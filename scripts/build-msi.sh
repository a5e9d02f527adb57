#!/usr/bin/env bash
# Builds the Windows installer from an installed tree (what lands in
# "Program Files\Carrowick"): scripts/build-windows.sh calls it, and the
# Windows tests call it for a second version to upgrade to.
# Usage: scripts/build-msi.sh TREE VERSION OUT.msi
# Needs Debian's wixl and msitools (scripts/setup.sh --windows).
set -euo pipefail
[ $# -eq 3 ] || { echo "Usage: scripts/build-msi.sh TREE VERSION OUT.msi" >&2; exit 2; }
here="$(cd "$(dirname "$0")/.." && pwd)"
tree="$(cd "$1" && pwd)"
version="$2"
out="$(cd "$(dirname "$3")" && pwd)/$(basename "$3")"
work="$(mktemp -d "${TMPDIR:-/tmp}/carrowick-msi.XXXXXX")"
trap 'rm -rf "$work"' EXIT

python3 "$here/packaging/msi_source.py" "$tree" "$version" >"$work/carrowick.wxs"
rm -f "$out"
# wixl takes the files' paths relative to the folder it runs in.
(cd "$tree" && wixl -a x64 -o "$out" "$work/carrowick.wxs") >"$work/wixl.log" 2>&1 || {
    cat "$work/wixl.log" >&2
    exit 1
}
# The Chinese names, which wixl cannot write: the database's code page first
# (Simplified Chinese), then the texts.
printf '\r\n\r\n936\t_ForceCodepage\r\n' >"$work/_ForceCodepage.idt"
msibuild "$out" -i "$work/_ForceCodepage.idt"
msibuild "$out" -q "UPDATE \`Shortcut\` SET \`Name\` = 'CARROW~1|数据迁移工具' WHERE \`Shortcut\` = 'ProgramShortcut'"
msibuild "$out" -q "UPDATE \`Property\` SET \`Value\` = 'Carrowick 数据迁移工具' WHERE \`Property\` = 'ProductName'"
