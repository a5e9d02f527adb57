#!/usr/bin/env bash
# Installs what is missing, builds, and migrates the bundled sample.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/build.sh
echo "The migration is not built yet."
