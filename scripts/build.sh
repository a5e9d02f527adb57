#!/usr/bin/env bash
# Configures and builds Carrowick into build/ (executables in build/bin/).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
cmake --preset default >/dev/null
cmake --build --preset default -j "${CARROWICK_JOBS:-$(nproc)}"
