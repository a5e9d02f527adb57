#!/usr/bin/env bash
# Builds Qt for 64-bit Windows from Debian's own qt6-base source package, once,
# into a cache outside the clone, and prints the install folder on its last
# line. The cache is keyed by the Qt version, the compiler and this recipe:
# a second run takes a moment, a changed recipe builds a new Qt.
# Needs what `scripts/setup.sh --windows` installs.
# Environment: CARROWICK_JOBS (parallel jobs), CARROWICK_CACHE (cache folder,
# default ${XDG_CACHE_HOME:-~/.cache}/carrowick).
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
toolchain="$here/cmake/mingw-w64-x86_64.cmake"
jobs="${CARROWICK_JOBS:-$(nproc)}"

home="${HOME:-$(getent passwd "$(id -u)" | cut -d: -f6)}"
cache="${CARROWICK_CACHE:-${XDG_CACHE_HOME:-$home/.cache}/carrowick}"

# The host tools (moc, rcc, uic) come from Debian's Linux Qt, so the Windows
# Qt must be the very same version.
qt_version="$(dpkg-query -W -f='${Version}' qt6-base-dev)"
compiler="$(dpkg-query -W -f='${Version}' g++-mingw-w64-x86-64-posix)"

# Off: what Carrowick does not use (it needs Core, Gui and Widgets only).
# Bundled: the libraries Windows does not have. Two traps of Debian's tarball:
# it leaves out src/3rdparty/wintab, so tablet events must go; and the Windows
# platform plugin does not build with OpenGL off, so OpenGL keeps its default.
qt_options=(
    -DCMAKE_BUILD_TYPE=Release
    -DQT_HOST_PATH=/usr
    -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake
    -DBUILD_SHARED_LIBS=ON
    -DQT_BUILD_TESTS=OFF -DQT_BUILD_EXAMPLES=OFF -DQT_BUILD_BENCHMARKS=OFF
    -DFEATURE_dbus=OFF -DFEATURE_sql=OFF -DFEATURE_network=OFF
    -DFEATURE_printsupport=OFF -DFEATURE_concurrent=OFF -DFEATURE_xml=OFF
    -DFEATURE_testlib=OFF -DFEATURE_vulkan=OFF -DFEATURE_zstd=OFF -DFEATURE_icu=OFF
    -DFEATURE_tabletevent=OFF
    -DFEATURE_system_zlib=OFF -DFEATURE_system_pcre2=OFF -DFEATURE_system_harfbuzz=OFF
    -DFEATURE_system_freetype=OFF -DFEATURE_system_doubleconversion=OFF
    -DFEATURE_system_png=OFF -DFEATURE_system_jpeg=OFF
)
# The recipe is the options and the toolchain's settings: comments and
# messages can change without a rebuild.
recipe="$( (printf '%s\n' "${qt_options[@]}"; grep -v '^ *#' "$toolchain") | sha256sum | cut -c1-12)"
key="qt-${qt_version%%+*}-win64-$(echo "$qt_version $compiler $recipe" | sha256sum | cut -c1-12)"
prefix="$cache/$key"

log() { echo "[windows-qt] $*" >&2; }

mkdir -p "$cache"
# One build at a time per cache: a second run waits and then finds it done.
exec 9>"$cache/$key.lock"
flock 9

if [ -f "$prefix/.complete" ]; then
    log "cached: $prefix"
    echo "$prefix"
    exit 0
fi

work="$cache/$key.work"
# A build that stopped half way left no .complete mark: start it again.
rm -rf "$work" "$prefix"
mkdir -p "$work"
start=$SECONDS

log "fetching Debian's qt6-base $qt_version source"
(cd "$work" && apt-get source -qq "qt6-base=$qt_version" >"$work/source.log" 2>&1) || {
    cat "$work/source.log" >&2
    exit 1
}
src="$(find "$work" -mindepth 1 -maxdepth 1 -type d -name 'qt6-base-*' | head -n1)"
# The toolchain is copied into the install folder so that Qt's installed files
# never point into a clone that may be gone by the next run.
mkdir -p "$prefix"
cp "$toolchain" "$prefix/mingw-w64-x86_64.cmake"

log "configuring (log: $work/configure.log)"
cmake -G Ninja -S "$src" -B "$work/build" \
    -DCMAKE_TOOLCHAIN_FILE="$prefix/mingw-w64-x86_64.cmake" \
    -DCMAKE_INSTALL_PREFIX="$prefix" "${qt_options[@]}" \
    >"$work/configure.log" 2>&1 || { tail -n 60 "$work/configure.log" >&2; exit 1; }
log "configured in $((SECONDS - start)) s; building with $jobs jobs (log: $work/build.log)"
cmake --build "$work/build" -j "$jobs" >"$work/build.log" 2>&1 || {
    tail -n 60 "$work/build.log" >&2
    exit 1
}
cmake --install "$work/build" >"$work/install.log" 2>&1 || {
    tail -n 60 "$work/install.log" >&2
    exit 1
}
# The offscreen platform runs the window tests without a display.
for plugin in platforms/qwindows.dll platforms/qoffscreen.dll styles/qwindowsvistastyle.dll; do
    [ -f "$prefix/plugins/$plugin" ] || { log "missing plugins/$plugin"; exit 1; }
done
touch "$prefix/.complete"
rm -rf "$work"
log "built in $((SECONDS - start)) s: $prefix"
echo "$prefix"
