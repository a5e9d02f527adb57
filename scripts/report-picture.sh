#!/usr/bin/env bash
# Regenerates docs/migration-report.png: migrates the bundled sample with
# carrowick-migrate --report and renders the report's HTML page in headless
# Chromium (installed by scripts/setup.sh --docs).
# Usage: scripts/report-picture.sh
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh --docs
bash scripts/build.sh
bin="$PWD/build/bin"

work="$(mktemp -d "${TMPDIR:-/tmp}/carrowick-report.XXXXXX")"
trap 'rm -rf "$work"' EXIT
"$bin/carrowick-make-sample" "$work" >/dev/null
"$bin/carrowick-migrate" --source "$work/gsp_export.gdb" --target "$work/database" \
    --config "$work/config.ini" --log-dir "$work/log" --report "$work/report.json" >/dev/null

# A fresh profile, and nothing that reaches out: the page is self-contained.
flags=(--headless --disable-gpu --no-first-run --disable-background-networking
       --disable-component-update --disable-sync --hide-scrollbars
       "--user-data-dir=$work/profile" --window-size=820,1800)
# Chromium's sandbox refuses to start as root; anyone else keeps it.
if [ "$(id -u)" -eq 0 ]; then
    flags+=(--no-sandbox)
fi
mkdir -p docs
rm -f docs/migration-report.png
chromium "${flags[@]}" "--screenshot=$PWD/docs/migration-report.png" "file://$work/report.html" 2>/dev/null
test -s docs/migration-report.png
echo "Wrote docs/migration-report.png"
