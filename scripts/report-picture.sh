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
site="$work/site"
mkdir "$site"
"$bin/carrowick-make-sample" "$site" >/dev/null
"$bin/carrowick-migrate" --source "$site/gsp_export.gdb" --target "$site/database" \
    --config "$site/config.ini" --log-dir "$site/log" --report "$work/report.json" >/dev/null
# The page names the files where the run found them: it shows them in a
# site's folder, /srv/site, not under the temporary folder's random name.
sed -i "s|$work/site|/srv/site|g" "$work/report.html"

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
