#!/usr/bin/env bash
# Installs what is missing, builds, and migrates the bundled sample: an old
# edition's export and a 2021 edition's database folder, made afresh in a
# temporary folder, migrated through carrowick-migrate with a backup.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/build.sh
bin="$PWD/build/bin"

work="$(mktemp -d "${TMPDIR:-/tmp}/carrowick-sample.XXXXXX")"
echo
"$bin/carrowick-make-sample" "$work"
mkdir "$work/backup"

echo
echo "carrowick-migrate --source gsp_export.gdb --target database --backup backup --config config.ini"
status=0
"$bin/carrowick-migrate" --source "$work/gsp_export.gdb" --target "$work/database" --backup "$work/backup" \
    --config "$work/config.ini" --log-dir "$work/log" || status=$?
echo "(exit status $status)"

echo
echo "What the 2021 edition's database folder holds now (rows per table):"
"$bin/carrowick-make-sample" --summary "$work"
echo
echo "Backup: $(cd "$work/backup" && ls -d KVX2020_*)  Run log: $(ls "$work"/log/*.log)"
exit "$status"
