#!/usr/bin/env bash
# Every test: the Linux build's (scripts/test.sh), then the Windows build's
# under Wine with the sample migrated by the zip (scripts/test-windows.sh).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/test.sh
bash scripts/test-windows.sh
