#!/usr/bin/env bash
# Installs what building Carrowick needs from Debian's packages: run as root it
# installs what is missing, otherwise it prints the command to run.
set -euo pipefail

packages=(build-essential cmake ninja-build pkg-config git
          qt6-base-dev qt6-translations-l10n libgtest-dev libgmock-dev
          unicode-data fonts-wqy-zenhei xvfb xauth
          openbox xdotool x11-utils
          sqlcipher)

missing=()
for package in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$package")
    fi
done

# npm comes with Debian's nodejs package (which also carries it on machines
# where Node.js was installed from elsewhere).
command -v npm >/dev/null 2>&1 || missing+=(nodejs npm)

if [ ${#missing[@]} -eq 0 ]; then
    exit 0
fi

if [ "$(id -u)" -eq 0 ]; then
    echo "Installing: ${missing[*]}"
    export DEBIAN_FRONTEND=noninteractive
    apt-get update -qq
    apt-get install -y -qq --no-install-recommends "${missing[@]}"
else
    echo "Missing packages: ${missing[*]}" >&2
    echo "Run: sudo apt-get install -y ${missing[*]}" >&2
    exit 1
fi
