#!/usr/bin/env bash
# Installs what building Carrowick needs from Debian's packages: run as root it
# installs what is missing, otherwise it prints the command to run.
# Usage: scripts/setup.sh [--windows | --docs]
#   --windows  also what the Windows cross-build needs: MinGW-w64, Wine, zip,
#              wixl and msitools for the installer, and the tools and source
#              entry that fetch Debian's Qt source.
#   --docs     also what regenerating the documentation's pictures needs: a
#              headless browser for the report's page; builds and tests do not.
set -euo pipefail

windows=0
docs=0
case "${1:-}" in
    "") ;;
    --windows) windows=1 ;;
    --docs) docs=1 ;;
    *) echo "Usage: scripts/setup.sh [--windows | --docs]" >&2; exit 2 ;;
esac

packages=(build-essential cmake ninja-build pkg-config git clang-format
          qt6-base-dev qt6-translations-l10n libgtest-dev libgmock-dev
          unicode-data fonts-wqy-zenhei xvfb xauth
          openbox xdotool x11-utils
          sqlcipher
          python3 python3-jsonschema lintian desktop-file-utils appstream)
if [ "$windows" -eq 1 ]; then
    # The posix thread model, so that std::thread and std::mutex exist; Qt's
    # host tools (moc, rcc, uic) and its Chinese translations come from the
    # Linux packages; googletest ships the sources the test programs are
    # cross-built from.
    packages+=(g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix
               mingw-w64-x86-64-dev wine wine64
               qt6-base-dev-tools qt6-translations-l10n googletest
               dpkg-dev xz-utils zip unzip perl python3 wixl msitools)
fi
if [ "$docs" -eq 1 ]; then
    packages+=(chromium)
fi

missing=()
for package in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$package")
    fi
done

# npm comes with Debian's nodejs package (which also carries it on machines
# where Node.js was installed from elsewhere).
command -v npm >/dev/null 2>&1 || missing+=(nodejs npm)

# `apt-get source qt6-base` needs a source entry for the suites the machine
# already installs from; one is added beside Debian's own list.
src_list=/etc/apt/sources.list.d/carrowick-deb-src.sources
need_src=0
if [ "$windows" -eq 1 ] && [ ! -e "$src_list" ] \
   && ! grep -rqsE '^(Types:.*deb-src|deb-src )' /etc/apt/sources.list /etc/apt/sources.list.d/; then
    need_src=1
fi

if [ ${#missing[@]} -eq 0 ] && [ "$need_src" -eq 0 ]; then
    exit 0
fi

if [ "$(id -u)" -ne 0 ]; then
    [ ${#missing[@]} -eq 0 ] || {
        echo "Missing packages: ${missing[*]}" >&2
        echo "Run: sudo apt-get install -y ${missing[*]}" >&2
    }
    [ "$need_src" -eq 0 ] || echo "Add a deb-src entry for Debian's suites (needed by apt-get source qt6-base)" >&2
    exit 1
fi

if [ "$need_src" -eq 1 ]; then
    if [ -e /etc/apt/sources.list.d/debian.sources ]; then
        sed -n '/^Types:/s/.*/Types: deb-src/;p' /etc/apt/sources.list.d/debian.sources >"$src_list"
    else
        sed -n 's/^deb \(.*\)/deb-src \1/p' /etc/apt/sources.list >"${src_list%.sources}.list"
    fi
    echo "Added Debian source entries: $src_list"
fi

export DEBIAN_FRONTEND=noninteractive
# Other apt runs on the machine (unattended upgrades, a parallel build) hold
# the lock for a while: wait for it instead of failing.
apt_opts=(-o DPkg::Lock::Timeout=600)
apt-get "${apt_opts[@]}" update -qq
if [ ${#missing[@]} -gt 0 ]; then
    echo "Installing: ${missing[*]}"
    apt-get "${apt_opts[@]}" install -y -qq --no-install-recommends "${missing[@]}"
fi
