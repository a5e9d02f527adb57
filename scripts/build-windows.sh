#!/usr/bin/env bash
# Cross-builds Carrowick for 64-bit Windows into build-windows/ and writes
# build-windows/carrowick-<version>-win64.zip (both programs, the DLLs they
# need, the default config.ini, Qt's Chinese texts, a README.txt, the
# licences of what it ships and its bill of materials) and the installer
# build-windows/carrowick-<version>-win64.msi with the same files, each with
# its bill of materials beside it (*.cdx.json).
# Installs what is missing (scripts/setup.sh --windows), and builds Qt and
# GoogleTest for Windows once into a cache outside the clone
# (${XDG_CACHE_HOME:-~/.cache}/carrowick, or CARROWICK_CACHE).
# Environment: CARROWICK_JOBS (parallel jobs).
set -euo pipefail
cd "$(dirname "$0")/.."
jobs="${CARROWICK_JOBS:-$(nproc)}"

bash scripts/setup.sh --windows

CARROWICK_QT_WINDOWS="$(bash scripts/build-windows-qt.sh | tail -n1)"
export CARROWICK_QT_WINDOWS

# GoogleTest from the sources Debian's googletest package installs, built
# with the same compiler; cached beside Qt.
home="${HOME:-$(getent passwd "$(id -u)" | cut -d: -f6)}"
cache="${CARROWICK_CACHE:-${XDG_CACHE_HOME:-$home/.cache}/carrowick}"
toolchain="$PWD/cmake/mingw-w64-x86_64.cmake"
gtest_version="$(dpkg-query -W -f='${Version}' googletest)"
compiler="$(dpkg-query -W -f='${Version}' g++-mingw-w64-x86-64-posix)"
gtest_key="$( (echo "$gtest_version $compiler"; grep -v '^ *#' "$toolchain") | sha256sum | cut -c1-12)"
CARROWICK_GTEST_WINDOWS="$cache/googletest-${gtest_version%%-*}-win64-$gtest_key"
export CARROWICK_GTEST_WINDOWS
if [ ! -f "$CARROWICK_GTEST_WINDOWS/.complete" ]; then
    echo "[windows] building GoogleTest $gtest_version for Windows"
    work="$CARROWICK_GTEST_WINDOWS.work"
    rm -rf "$work" "$CARROWICK_GTEST_WINDOWS"
    mkdir -p "$CARROWICK_GTEST_WINDOWS"
    cp "$toolchain" "$CARROWICK_GTEST_WINDOWS/mingw-w64-x86_64.cmake"
    cmake -G Ninja -S /usr/src/googletest -B "$work" \
        -DCMAKE_TOOLCHAIN_FILE="$CARROWICK_GTEST_WINDOWS/mingw-w64-x86_64.cmake" \
        -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$CARROWICK_GTEST_WINDOWS" \
        -DBUILD_GMOCK=ON -Dgtest_disable_pthreads=OFF >"$work.log" 2>&1 || { tail -n 40 "$work.log"; exit 1; }
    cmake --build "$work" -j "$jobs" >>"$work.log" 2>&1 || { tail -n 40 "$work.log"; exit 1; }
    cmake --install "$work" >>"$work.log" 2>&1 || { tail -n 40 "$work.log"; exit 1; }
    touch "$CARROWICK_GTEST_WINDOWS/.complete"
    rm -rf "$work" "$work.log"
fi

cmake --preset windows >/dev/null
cmake --build --preset windows -j "$jobs"

# The zip: what a Windows PC needs beside the two programs, stripped.
version="$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' build-windows/CMakeCache.txt)"
name="carrowick-$version-win64"
stage="build-windows/package/$name"
rm -rf build-windows/package "build-windows/$name".{zip,msi,zip.cdx.json,msi.cdx.json}
mkdir -p "$stage/platforms" "$stage/styles" "$stage/translations"
strip=x86_64-w64-mingw32-strip
cp build-windows/bin/carrowick.exe build-windows/bin/carrowick-migrate.exe "$stage/"
cp "$CARROWICK_QT_WINDOWS"/bin/Qt6{Core,Gui,Widgets}.dll "$stage/"
cp "$CARROWICK_QT_WINDOWS/plugins/platforms/qwindows.dll" "$stage/platforms/"
cp "$CARROWICK_QT_WINDOWS/plugins/styles/qwindowsvistastyle.dll" "$stage/styles/"
for dll in libstdc++-6.dll libgcc_s_seh-1.dll libwinpthread-1.dll; do
    cp "$(x86_64-w64-mingw32-g++-posix -print-file-name="$dll")" "$stage/"
done
find "$stage" \( -name '*.exe' -o -name '*.dll' \) -exec "$strip" --strip-unneeded {} +
cp build-windows/bin/translations/qtbase_zh_CN.qm "$stage/translations/"
# Files a user opens by hand in Notepad, which on older Windows wants CR LF
# and, to take the text as UTF-8, a byte-order mark.
sed 's/$/\r/' data/config.ini >"$stage/config.ini"
{ printf '\xef\xbb\xbf'; sed 's/$/\r/' data/README-windows.txt; } >"$stage/README.txt"
ship=(python3 packaging/ship.py --project-version "$version" --sqlite3mc build-windows/_deps/sqlite3mc)
"${ship[@]}" licenses "$stage/licenses"
"${ship[@]}" sbom windows "$stage" "$stage/carrowick.cdx.json"
cp "$stage/carrowick.cdx.json" "build-windows/$name.zip.cdx.json"
(cd build-windows/package && zip -qr9 "../$name.zip" "$name")
echo "Wrote build-windows/$name.zip ($(du -h "build-windows/$name.zip" | cut -f1))"

# The installer: the zip's files, with the default settings in defaults\
# where an installed copy reads them (an installed copy has no config.ini
# beside its programs and so never writes into Program Files).
tree="build-windows/package/msi/Carrowick"
mkdir -p "$(dirname "$tree")"
cp -r "$stage" "$tree"
mkdir "$tree/defaults"
mv "$tree/config.ini" "$tree/defaults/config.ini"
"${ship[@]}" sbom windows "$tree" "$tree/carrowick.cdx.json"
cp "$tree/carrowick.cdx.json" "build-windows/$name.msi.cdx.json"
bash scripts/build-msi.sh "$tree" "$version" "build-windows/$name.msi"
echo "Wrote build-windows/$name.msi ($(du -h "build-windows/$name.msi" | cut -f1))"
